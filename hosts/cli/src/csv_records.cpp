/*
 * Splits delimited text into records of cells, each record carrying the line it starts on for
 * later messages. parse_csv strips a byte order mark and then takes one of two routes: a
 * hand-written scanner when cells are separated by runs of blanks, or libcsv for a one-byte
 * separator. On the libcsv route the text goes in line by line, and two callbacks build the
 * records in a shared Collector. Both routes refuse malformed quoting with an InputError naming
 * source, line and cell. read_file supplies a file's raw bytes.
 */
#include "csv_records.h"

#include <csv.h>

#include <cerrno>
#include <cstring>
#include <cstdio>
#include <memory>

#include "input_error.h"
#include "separator.h"

namespace orvandel_cli {
namespace {

// State shared by parse_csv and the two libcsv callbacks, which receive it as their context
// pointer. A record_line of 0 means that no record has begun.
struct Collector {
  std::vector<CsvRecord> records;
  CsvRecord current;
  long line = 1;        // the line libcsv is reading
  long record_line = 0; // the line the record being read starts on
  bool in_record = false;
};

bool blank(std::string_view line) { return line.find_first_not_of(" \t\r\n") == std::string_view::npos; }

void on_cell(void *data, std::size_t length, void *context) {
  auto &c = *static_cast<Collector *>(context);
  c.in_record = true;
  // The cell is copied because libcsv reuses its buffer for the next one.
  c.current.cells.emplace_back(static_cast<const char *>(data), length);
}

// Closes the current record and resets record_line to 0, which lets parse_csv note the start of
// the next one.
void on_record_end(int, void *context) {
  auto &c = *static_cast<Collector *>(context);
  c.current.line = c.record_line;
  c.records.push_back(std::move(c.current));
  c.current = CsvRecord{};
  c.in_record = false;
  c.record_line = 0;
}

// One physical line: up to and including its CR, LF or CRLF.
std::size_t line_length(std::string_view text) {
  const std::size_t end = text.find_first_of("\r\n");
  if (end == std::string_view::npos) return text.size();
  // CRLF is kept together, so "a,b\r\nc" gives 5 and counts as one line. Cut between the two, the
  // LF would be counted as a line of its own.
  if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') return end + 2;
  return end + 1;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_line_end(char c) { return c == '\r' || c == '\n'; }

// cells is the number of cells already finished, so the faulty one is the next: after 2 finished
// cells the message names cell 3.
[[noreturn]] void malformed_quoting(const std::string &source, long line, std::size_t cells) {
  throw InputError(at_cell(source, line, static_cast<long>(cells) + 1,
                           "malformed quoting (a quote inside an unquoted cell, or text "
                           "after a closing quote)"));
}

// Cells separated by runs of blanks, quoted as in CSV; libcsv knows a
// separator of one byte only.
std::vector<CsvRecord> parse_blank_separated(std::string_view text, const std::string &source) {
  std::vector<CsvRecord> records;
  CsvRecord current;
  long line = 1;
  std::size_t i = 0;
  const std::size_t size = text.size();
  // Each pass starts between cells and handles one blank, one line end or one whole cell, so
  // leading, trailing and repeated blanks produce no empty cells.
  while (i < size) {
    const char c = text[i];
    if (is_blank(c)) {
      ++i;
      continue;
    }
    if (is_line_end(c)) {
      // A line without cells adds no record but still counts in line.
      if (!current.cells.empty()) records.push_back(std::move(current));
      current = CsvRecord{};
      i += c == '\r' && i + 1 < size && text[i + 1] == '\n' ? 2 : 1;
      ++line;
      continue;
    }
    // Set at the first cell, so a record whose quoted cell runs over several lines keeps the line
    // it began on.
    if (current.cells.empty()) current.line = line;
    std::string cell;
    if (c == '"') {
      bool closed = false;
      for (++i; i < size; ++i) {
        if (text[i] == '"') {
          // A doubled quote stands for one quote inside the cell: "a ""b""" in quotes reads as a
          // "b".
          if (i + 1 < size && text[i + 1] == '"') {
            cell += '"';
            ++i;
            continue;
          }
          closed = true;
          ++i;
          break;
        }
        // Line ends inside quotes belong to the cell but must be counted too. The CR of a CRLF is
        // passed over here because its LF does the counting.
        if (text[i] == '\n' || (text[i] == '\r' && !(i + 1 < size && text[i + 1] == '\n'))) ++line;
        cell += text[i];
      }
      if (!closed)
        throw InputError(at_cell(source, current.line, static_cast<long>(current.cells.size()) + 1,
                                 "a quoted cell is never closed"));
      // A closed cell must be followed by a blank, a line end or the end of the text; "a"b is
      // refused, not joined.
      if (i < size && !is_blank(text[i]) && !is_line_end(text[i]))
        malformed_quoting(source, line, current.cells.size());
    } else {
      for (; i < size && !is_blank(text[i]) && !is_line_end(text[i]); ++i) {
        if (text[i] == '"') malformed_quoting(source, line, current.cells.size());
        cell += text[i];
      }
    }
    current.cells.push_back(std::move(cell));
  }
  // The last line may lack a line end, so its record is added here.
  if (!current.cells.empty()) records.push_back(std::move(current));
  return records;
}

// csv_free releases the buffers libcsv allocated but not the struct itself, which came from new;
// both steps are needed, in this order.
struct ParserDeleter {
  void operator()(csv_parser *p) const {
    csv_free(p);
    delete p;
  }
};

}  // namespace

std::vector<CsvRecord> parse_csv(std::string_view text, char delimiter, const std::string &source) {
  // Left in place, the mark would become part of the first cell and spoil a column name or an
  // empty corner.
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark)
    text.remove_prefix(kByteOrderMark.size());
  if (delimiter == kBlanks) return parse_blank_separated(text, source);

  std::unique_ptr<csv_parser, ParserDeleter> parser(new csv_parser);
  // CSV_STRICT makes csv_parse stop at a misplaced quote, and CSV_STRICT_FINI makes csv_fini fail
  // on an unclosed one; the two error checks below depend on these flags.
  if (csv_init(parser.get(), CSV_STRICT | CSV_STRICT_FINI) != 0)
    throw RunError("cannot start the CSV parser");
  csv_set_delim(parser.get(), static_cast<unsigned char>(delimiter));

  // Fed a line at a time, so that every callback knows its line.
  Collector collector;
  while (!text.empty()) {
    const std::size_t length = line_length(text);
    if (collector.record_line == 0 && !blank(text.substr(0, length)))
      collector.record_line = collector.line;
    const std::size_t taken =
        csv_parse(parser.get(), text.data(), length, on_cell, on_record_end, &collector);
    // Fewer bytes taken than given is how strict mode reports bad quoting.
    if (taken != length) malformed_quoting(source, collector.line, collector.current.cells.size());
    text.remove_prefix(length);
    ++collector.line;
  }
  // csv_fini also delivers a last record that has no line end, so it must run before the records
  // are returned.
  if (csv_fini(parser.get(), on_cell, on_record_end, &collector) != 0) {
    const long column = static_cast<long>(collector.current.cells.size()) + 1;
    throw InputError(at_cell(source, collector.record_line, column,
                             "a quoted cell is never closed"));
  }
  // A member of a local object is not moved on return by itself; std::move spares a copy of the
  // records.
  return std::move(collector.records);
}

// Opened in binary mode so that line ends arrive unchanged for the parsers. An empty file gives an
// empty string, not an error.
std::string read_file(const std::string &path) {
  std::unique_ptr<std::FILE, int (*)(std::FILE *)> file(std::fopen(path.c_str(), "rb"),
                                                        std::fclose);
  if (!file) throw InputError("cannot read " + path + ": " + std::strerror(errno));
  std::string content;
  char buffer[1 << 16];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) content.append(buffer, got);
  // fread returns 0 both at the end of the file and on failure; ferror tells them apart, so a
  // partial read is not taken for the whole file.
  if (std::ferror(file.get())) throw InputError("cannot read " + path + ": " + std::strerror(errno));
  return content;
}

}  // namespace orvandel_cli
