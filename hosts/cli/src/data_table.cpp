#include "data_table.h"

#include <algorithm>
#include <iostream>
#include <iterator>
#include <sstream>

#include "cell_number.h"
#include "csv_records.h"
#include "input_error.h"
#include "size_limits.h"

namespace orvandel_cli {
namespace {

// A header row holds labels and no numbers (missing cells allowed).
bool looks_like_header(const CsvRecord &first) {
  bool any_label = false;
  for (const std::string &cell : first.cells) {
    if (!is_label(cell)) {
      if (!cell.empty()) return false;
    } else {
      any_label = true;
    }
  }
  return any_label;
}

// Row names: the header's corner cell is empty (as R writes it), or the
// first column holds labels and no numbers.
bool looks_like_row_names(const std::vector<CsvRecord> &records, std::size_t first_data,
                          bool header) {
  if (header && records[0].cells[0].empty() && records[0].cells.size() > 1) return true;
  bool any_label = false;
  for (std::size_t r = first_data; r < records.size(); ++r) {
    const std::string &cell = records[r].cells[0];
    if (is_label(cell)) any_label = true;
    else if (!cell.empty()) return false;
  }
  return any_label;
}

bool decide(Presence presence, bool detected) {
  return presence == Presence::detect ? detected : presence == Presence::yes;
}

void check_rectangular(const std::vector<CsvRecord> &records, const std::string &source) {
  const std::size_t width = records[0].cells.size();
  for (const CsvRecord &record : records) {
    const std::size_t cells = record.cells.size();
    if (cells == width) continue;
    const long column = static_cast<long>(std::min(cells, width)) + 1;
    throw InputError(at_cell(source, record.line, column,
                             "ragged row: " + std::to_string(cells) +
                                 (cells == 1 ? " cell" : " cells") + " where line " +
                                 std::to_string(records[0].line) + " has " +
                                 std::to_string(width)));
  }
}

}  // namespace

DataTable parse_table(std::string_view text, const std::string &source,
                      const TableOptions &options) {
  const bool tabs = source.size() > 4 && (source.rfind(".tsv") == source.size() - 4 ||
                                          source.rfind(".tab") == source.size() - 4);
  const std::vector<CsvRecord> records = parse_csv(text, tabs ? '\t' : ',', source);
  if (records.empty()) throw InputError(source + ": empty table: no rows");
  check_rectangular(records, source);

  const bool header = decide(options.header, looks_like_header(records[0]));
  const std::size_t first_data = header ? 1 : 0;
  if (records.size() == first_data) throw InputError(source + ": empty table: no data rows");
  const bool row_names = decide(options.row_names, looks_like_row_names(records, first_data, header));
  const std::size_t first_column = row_names ? 1 : 0;
  const std::size_t width = records[0].cells.size();
  if (width == first_column) throw InputError(source + ": empty table: no data columns");

  const std::int64_t rows = static_cast<std::int64_t>(records.size() - first_data);
  const std::int64_t columns = static_cast<std::int64_t>(width - first_column);
  check_cells(source, "too many cells", rows, columns);

  DataTable table;
  table.source = source;
  table.n = static_cast<int>(rows);
  table.m = static_cast<int>(columns);
  for (std::size_t r = first_data; r < records.size(); ++r)
    table.row_labels.push_back(row_names ? records[r].cells[0] : std::to_string(r - first_data + 1));
  for (std::size_t c = first_column; c < width; ++c)
    table.column_labels.push_back(header ? records[0].cells[c] : "V" + std::to_string(c - first_column + 1));

  table.values.resize(static_cast<std::size_t>(rows * columns));
  for (std::size_t r = first_data; r < records.size(); ++r) {
    for (std::size_t c = first_column; c < width; ++c) {
      const std::string &cell = records[r].cells[c];
      const auto value = parse_cell(cell);
      if (!value)
        throw InputError(at_cell(source, records[r].line, static_cast<long>(c + 1),
                                 std::string(not_a_number_reason(cell)) + ": " + quoted_text(cell)));
      table.values[(c - first_column) * rows + (r - first_data)] = *value;
    }
  }
  return table;
}

DataTable read_table(const std::string &path, const TableOptions &options) {
  if (path == "-") {
    std::string text(std::istreambuf_iterator<char>(std::cin), {});
    return parse_table(text, "<stdin>", options);
  }
  return parse_table(read_file(path), path, options);
}

}  // namespace orvandel_cli
