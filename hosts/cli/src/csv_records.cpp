#include "csv_records.h"

#include <csv.h>

#include <cerrno>
#include <cstring>
#include <cstdio>
#include <memory>

#include "input_error.h"

namespace orvandel_cli {
namespace {

struct Collector {
  std::vector<CsvRecord> records;
  CsvRecord current;
  long line = 1;  // the line libcsv is reading
  bool in_record = false;
};

void on_cell(void *data, std::size_t length, void *context) {
  auto &c = *static_cast<Collector *>(context);
  if (!c.in_record) {
    c.current.line = c.line;
    c.in_record = true;
  }
  c.current.cells.emplace_back(static_cast<const char *>(data), length);
}

void on_record_end(int, void *context) {
  auto &c = *static_cast<Collector *>(context);
  if (!c.in_record) c.current.line = c.line;
  c.records.push_back(std::move(c.current));
  c.current = CsvRecord{};
  c.in_record = false;
}

// One physical line: up to and including its CR, LF or CRLF.
std::size_t line_length(std::string_view text) {
  const std::size_t end = text.find_first_of("\r\n");
  if (end == std::string_view::npos) return text.size();
  if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') return end + 2;
  return end + 1;
}

struct ParserDeleter {
  void operator()(csv_parser *p) const {
    csv_free(p);
    delete p;
  }
};

}  // namespace

std::vector<CsvRecord> parse_csv(std::string_view text, char delimiter, const std::string &source) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark)
    text.remove_prefix(kByteOrderMark.size());

  std::unique_ptr<csv_parser, ParserDeleter> parser(new csv_parser);
  if (csv_init(parser.get(), CSV_STRICT | CSV_STRICT_FINI) != 0)
    throw RunError("cannot start the CSV parser");
  csv_set_delim(parser.get(), static_cast<unsigned char>(delimiter));

  // Fed a line at a time, so that every callback knows its line.
  Collector collector;
  while (!text.empty()) {
    const std::size_t length = line_length(text);
    const std::size_t taken =
        csv_parse(parser.get(), text.data(), length, on_cell, on_record_end, &collector);
    if (taken != length) {
      throw InputError(source + ": line " + std::to_string(collector.line) + ": " +
                       csv_strerror(csv_error(parser.get())) + " (malformed quoting)");
    }
    text.remove_prefix(length);
    ++collector.line;
  }
  if (csv_fini(parser.get(), on_cell, on_record_end, &collector) != 0) {
    throw InputError(source + ": line " + std::to_string(collector.current.line) +
                     ": a quoted cell is never closed");
  }
  return std::move(collector.records);
}

std::string read_file(const std::string &path) {
  std::unique_ptr<std::FILE, int (*)(std::FILE *)> file(std::fopen(path.c_str(), "rb"),
                                                        std::fclose);
  if (!file) throw InputError("cannot read " + path + ": " + std::strerror(errno));
  std::string content;
  char buffer[1 << 16];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) content.append(buffer, got);
  if (std::ferror(file.get())) throw InputError("cannot read " + path + ": " + std::strerror(errno));
  return content;
}

}  // namespace orvandel_cli
