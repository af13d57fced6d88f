#include "data_table.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iostream>
#include <iterator>
#include <unordered_map>

#include "cell_number.h"
#include "csv_records.h"
#include "input_error.h"
#include "list_items.h"
#include "missing_values.h"
#include "separator.h"
#include "size_limits.h"
#include "text_encoding.h"
#include "wide_integers.h"

namespace orvandel_cli {
namespace {

// A number in the other decimal mark than the one the table is read with:
// "3,9" without --decimal-comma (unless the comma separates cells), "3.9"
// with it. Such a cell is no label to the detection of a header (a header
// taken from a row of data would lose that row without a word) and no text
// category; it is refused with a hint.
const char *decimal_slip(const std::string &cell, bool decimal_comma, char separator) {
  // A whole number such as 12 parses in either mark, so a hit here means a slip only for a cell
  // that has already failed to parse with the comma. CellReader is used only after such a failure.
  if (decimal_comma) return parse_cell(cell, false) ? " (a decimal point under --decimal-comma)" : nullptr;
  // Where the comma separates cells, a cell like "3,9" can only have come from quoting, and the
  // hint would be no help: --decimal-comma is refused with that separator.
  if (separator != ',' && is_decimal_comma_number(cell)) return " (a decimal comma? give --decimal-comma)";
  return nullptr;
}

// Carries the two settings the test depends on, so that restore_header_corner and parse_table
// judge a header row by the same rule.
struct LabelTest {
  bool decimal_comma;
  char separator;

  bool operator()(const std::string &cell) const {
    return is_label(cell, decimal_comma) && !decimal_slip(cell, decimal_comma, separator);
  }
};

// A header row holds labels and no numbers (missing cells allowed).
bool looks_like_header(const CsvRecord &first, const LabelTest &is_label) {
  bool any_label = false;
  for (const std::string &cell : first.cells) {
    // An empty cell is passed over without counting as a label: "", "a", "b" is a header, a row of
    // empty cells alone is not, and one number such as in "a", "3" settles it as data.
    if (!is_label(cell)) {
      if (!cell.empty()) return false;
    } else {
      any_label = true;
    }
  }
  return any_label;
}

// Row names, as R's read.csv and pandas' read_csv take them: only from a
// header whose corner cell is empty (R's write.csv and pandas' to_csv write
// it so; R's write.table writes the header one cell short, which
// restore_header_corner has made good). A first column under a named corner
// is a variable, whatever it holds: text there is a category, not a label.
bool looks_like_row_names(const std::vector<CsvRecord> &records, bool header) {
  // The header test comes first because without a header the first cell belongs to a row of data.
  // A lone column is kept as data, since taking it for names would leave no variable.
  return header && records[0].cells[0].empty() && records[0].cells.size() > 1;
}

// Row names that repeat would make two objects of the result alike in name
// only; R's read.csv refuses them too.
void check_unique_row_names(const std::vector<CsvRecord> &records, std::size_t first_data,
                            const std::string &source) {
  // The keys are views into the cells of `records`, which must therefore stay unchanged while the
  // map is in use.
  std::unordered_map<std::string_view, long> seen;
  for (std::size_t r = first_data; r < records.size(); ++r) {
    const std::string &name = records[r].cells[0];
    // emplace leaves an existing entry alone, so on a repeat `where` still holds the line of the
    // first occurrence for the message.
    const auto [where, added] = seen.emplace(name, records[r].line);
    if (!added)
      throw InputError(at_cell(source, records[r].line, 1,
                               "row name " + quoted_text(name) + " repeats (first on line " +
                                   std::to_string(where->second) +
                                   "); row names must be unique (--no-row-names reads the "
                                   "column as data)"));
  }
}

// The caller has worked out `detected` even when yes or no overrides it, so a detection passed
// here must be valid for any table that gets this far.
bool decide(Presence presence, bool detected) {
  return presence == Presence::detect ? detected : presence == Presence::yes;
}

// Later code indexes each record by the width of the first, so no cell may be read by column
// before this has passed.
void check_rectangular(const std::vector<CsvRecord> &records, const std::string &source) {
  const std::size_t width = records[0].cells.size();
  for (const CsvRecord &record : records) {
    const std::size_t cells = record.cells.size();
    if (cells == width) continue;
    // Points at the first cell that is missing or too many: against a width of 4, a row of 2 cells
    // is reported at column 3 and a row of 6 at column 5.
    const long column = static_cast<long>(std::min(cells, width)) + 1;
    throw InputError(at_cell(source, record.line, column,
                             "ragged row: " + std::to_string(cells) +
                                 (cells == 1 ? " cell" : " cells") + " where line " +
                                 std::to_string(records[0].line) + " has " +
                                 std::to_string(width)));
  }
}

// `extension` is given in lower case and without its dot; only the name's ASCII letters are
// folded. A name that is nothing but the extension, such as ".tsv", does not match: its 4
// characters are not more than 3 + 1.
bool has_extension(const std::string &name, std::string_view extension) {
  if (name.size() <= extension.size() + 1) return false;
  const std::size_t dot = name.size() - extension.size() - 1;
  if (name[dot] != '.') return false;
  for (std::size_t i = 0; i < extension.size(); ++i) {
    char c = name[dot + 1 + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != extension[i]) return false;
  }
  return true;
}

char table_separator(std::string_view text, const std::string &source, const TableOptions &options,
                     bool decimal_comma) {
  char separator = options.separator;
  // A separator given outright wins over the format, and a format over the file name. "csv" fixes
  // nothing here and goes to detection like an unnamed format.
  if (separator == 0) {
    if (options.format == "tsv" ||
        (options.format.empty() && (has_extension(source, "tsv") || has_extension(source, "tab"))))
      separator = '\t';
    else if (options.format == "csv2")
      separator = ';';
    else
      separator = detect_separator(text, source, decimal_comma);
  }
  // Tested after all the routes above, so it catches a comma that was detected as well as one that
  // was given.
  if (decimal_comma && separator == ',')
    throw InputError(source + ": a decimal comma needs a separator other than the comma");
  return separator;
}

// R's write.table writes the header of a table with row names one cell
// short; the missing corner is put back.
void restore_header_corner(std::vector<CsvRecord> &records, const TableOptions &options,
                           const LabelTest &is_label) {
  // With --no-header semantics the first record is data, and a short one must stay a ragged row
  // instead of gaining a cell.
  if (records.size() < 2 || options.header == Presence::no) return;
  const std::size_t width = records[1].cells.size();
  // Only a header exactly one cell short qualifies: "a", "b" above "r1", 1, 2 becomes "", "a",
  // "b".
  if (records[0].cells.size() + 1 != width) return;
  if (options.header == Presence::detect && !looks_like_header(records[0], is_label)) return;
  // If a later row differs in width too, the shortfall says nothing about row names; the records
  // are left as they are for check_rectangular to refuse.
  for (std::size_t r = 2; r < records.size(); ++r)
    if (records[r].cells.size() != width) return;
  // The empty corner is what looks_like_row_names looks for, so this insertion also leads to the
  // first column being detected as names.
  records[0].cells.insert(records[0].cells.begin(), std::string());
}

// The data columns the table keeps, as positions among the data columns.
std::vector<std::size_t> chosen_columns(const std::vector<std::string> &labels,
                                        const TableOptions &options, const std::string &source) {
  if (!options.columns.empty() && !options.drop.empty())
    throw InputError("--columns and --drop exclude each other");
  // column_position throws for an unknown or ambiguous item, so the cast to an unsigned position
  // does not meet a negative value.
  auto position = [&](const std::string &item, const char *flag) {
    return static_cast<std::size_t>(column_position(labels, item, source, flag));
  };
  std::vector<std::size_t> chosen;
  if (!options.columns.empty()) {
    for (const std::string &item : list_items(options.columns, "--columns", "item")) {
      const std::size_t c = position(item, "--columns");
      // Positions are compared, not the items as typed, so a column given once by name and once by
      // number counts as chosen twice.
      if (std::find(chosen.begin(), chosen.end(), c) != chosen.end())
        throw InputError(source + ": --columns: column " + quoted_text(labels[c]) +
                         " chosen twice");
      chosen.push_back(c);
    }
    return chosen;
  }
  // Marking instead of erasing keeps the positions valid while further items are looked up, lets
  // an item repeat without harm, and leaves the remaining columns in table order. With neither
  // option given, all columns stay.
  std::vector<bool> dropped(labels.size(), false);
  for (const std::string &item : list_items(options.drop, "--drop", "item"))
    dropped[position(item, "--drop")] = true;
  for (std::size_t c = 0; c < labels.size(); ++c)
    if (!dropped[c]) chosen.push_back(c);
  if (chosen.empty()) throw InputError(source + ": --drop leaves no column");
  return chosen;
}

bool is_control_byte(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

bool has_control_byte(std::string_view cell) {
  return std::any_of(cell.begin(), cell.end(), is_control_byte);
}

struct Problem {
  long line = 0;
  long column = 0;
  std::string message;

  bool before(const Problem &other) const {
    return other.line == 0 || line < other.line || (line == other.line && column < other.column);
  }
};

struct CellReader {
  const std::string &source;
  bool decimal_comma;
  char separator;

  bool decimal_comma_slip(const std::string &cell) const {
    return decimal_slip(cell, decimal_comma, separator) != nullptr;
  }

  Problem not_a_number(long line, long column, const std::string &cell) const {
    std::string what = std::string(not_a_number_reason(cell, decimal_comma)) + ": " + quoted_text(cell);
    if (const char *hint = decimal_slip(cell, decimal_comma, separator)) what += hint;
    return Problem{line, column, at_cell(source, line, column, what)};
  }

  // Where text is a category, a control byte in it is the fault, not the
  // number the cell is not.
  Problem control_byte(long line, long column, const std::string &cell) const {
    const bool nul = *std::find_if(cell.begin(), cell.end(), is_control_byte) == '\0';
    const std::string what = std::string(nul ? "a NUL byte" : "a control byte") +
                             " in a cell of text, which no category holds: " + quoted_text(cell);
    return Problem{line, column, at_cell(source, line, column, what)};
  }
};

// A column of numbers that holds an integer past 2^53: where the first one
// stands, and with exact_order the column's ranks for its numbers.
void read_wide_integers(const std::vector<CsvRecord> &records, std::size_t first_data, std::size_t c,
                        bool exact_order, const std::string &source, double *column, TextCell &first) {
  for (std::size_t r = first_data; r < records.size() && first.line == 0; ++r) {
    const std::string &cell = records[r].cells[c];
    if (!is_wide_integer(cell)) continue;
    first.line = records[r].line;
    first.column = static_cast<long>(c + 1);
    first.message = at_cell(source, first.line, first.column,
                            "the integer " + cell + " is past 2^53, where doubles no longer hold every integer");
  }
  if (first.line == 0 || !exact_order) return;
  std::vector<const std::string *> cells;
  for (std::size_t r = first_data; r < records.size(); ++r) cells.push_back(&records[r].cells[c]);
  rank_exactly(cells, column);
}

// find_column's position among columns or rows (noun), or an InputError.
int position(const std::vector<std::string> &labels, const std::string &item,
             const std::string &source, const std::string &flag, const std::string &noun) {
  const int c = find_column(labels, item);
  if (c >= 0) return c;
  const std::string prefix = source + ": " + (flag.empty() ? "" : flag + ": ");
  if (c == kAmbiguousColumn) {
    std::string numbers;
    // Lists the numbers from 1 that will resolve the ambiguity: for labels a, b, a and item a it
    // gives "1, 3".
    for (std::size_t k = 0; k < labels.size(); ++k)
      if (labels[k] == item) numbers += (numbers.empty() ? "" : ", ") + std::to_string(k + 1);
    throw InputError(prefix + noun + " name " + quoted_text(item) + " is ambiguous: " + noun +
                     "s " + numbers + " hold it (choose by number)");
  }
  throw InputError(prefix + "no " + noun + " " + quoted_text(item) + " (" +
                   std::to_string(labels.size()) + " " + noun + "s)");
}

}  // namespace

// Names go before numbers: with labels "2", "x", the item "2" finds the first column, not the
// second. A repeated name is ambiguous even when it would also read as a valid number.
int find_column(const std::vector<std::string> &labels, const std::string &column) {
  int found = -1;
  for (std::size_t c = 0; c < labels.size(); ++c) {
    if (labels[c] != column) continue;
    if (found >= 0) return kAmbiguousColumn;
    found = static_cast<int>(c);
  }
  if (found >= 0) return found;
  int number = 0;
  const char *end = column.data() + column.size();
  const auto [ptr, ec] = std::from_chars(column.data(), end, number);
  // The whole item must be a number in range: "2x" stops short of the end, "0" and "-1" are below
  // 1, and a number too large for int sets ec. "3" among five labels gives position 2.
  if (ec == std::errc() && ptr == end && number >= 1 && static_cast<std::size_t>(number) <= labels.size())
    return number - 1;
  return -1;
}

int column_position(const std::vector<std::string> &labels, const std::string &column,
                    const std::string &source, const std::string &flag) {
  return position(labels, column, source, flag, "column");
}

// Rows without names are labelled with their numbers by parse_table, so a number is matched as a
// label before it is tried as a position.
int row_position(const DataTable &table, const std::string &row, const std::string &flag) {
  return position(table.row_labels, row, table.source, flag, "row");
}

DataTable parse_table(std::string_view text, const std::string &source,
                      const TableOptions &options) {
  check_text(text, source);
  const bool decimal_comma = options.decimal_comma || options.format == "csv2";
  const char separator = table_separator(text, source, options, decimal_comma);
  std::vector<CsvRecord> records = parse_csv(text, separator, source);
  if (records.empty()) throw InputError(source + ": empty table: no rows");
  const LabelTest is_label{decimal_comma, separator};
  restore_header_corner(records, options, is_label);
  check_rectangular(records, source);

  const bool header = decide(options.header, looks_like_header(records[0], is_label));
  const std::size_t first_data = header ? 1 : 0;
  if (records.size() == first_data) throw InputError(source + ": empty table: no data rows");
  const bool row_names = decide(options.row_names, looks_like_row_names(records, header));
  if (row_names) check_unique_row_names(records, first_data, source);
  const std::size_t first_column = row_names ? 1 : 0;
  const std::size_t width = records[0].cells.size();
  if (width == first_column) throw InputError(source + ": empty table: no data columns");

  std::vector<std::string> labels;
  for (std::size_t c = first_column; c < width; ++c)
    labels.push_back(header ? records[0].cells[c] : "V" + std::to_string(c - first_column + 1));
  const std::vector<std::size_t> chosen = chosen_columns(labels, options, source);

  const std::int64_t rows = static_cast<std::int64_t>(records.size() - first_data);
  const std::int64_t columns = static_cast<std::int64_t>(chosen.size());
  check_cells(source, "too many cells", rows, columns);

  DataTable table;
  table.source = source;
  table.n = static_cast<int>(rows);
  table.m = static_cast<int>(columns);
  for (std::size_t r = first_data; r < records.size(); ++r)
    table.row_labels.push_back(row_names ? records[r].cells[0] : std::to_string(r - first_data + 1));
  for (const std::size_t c : chosen) table.column_labels.push_back(labels[c]);

  const CellReader reader{source, decimal_comma, separator};
  table.values.resize(static_cast<std::size_t>(rows * columns));
  table.text_cells.resize(chosen.size());
  table.wide_integers.resize(chosen.size());
  Problem first_problem;
  for (std::size_t j = 0; j < chosen.size(); ++j) {
    const std::size_t c = chosen[j] + first_column;
    const long file_column = static_cast<long>(c + 1);
    double *column = table.values.data() + static_cast<std::ptrdiff_t>(j) * rows;
    // Numbers where every cell is one; else text throughout.
    Problem out_of_range, text, slip, control;
    for (std::size_t r = first_data; r < records.size(); ++r) {
      const std::string &cell = records[r].cells[c];
      const auto value = parse_cell(cell, decimal_comma);
      if (value) {
        column[r - first_data] = *value;
        continue;
      }
      const long line = records[r].line;
      // A number past the range of double is an error in a column of
      // numbers, and a category like any other in a text column.
      const bool range = is_out_of_range(cell, decimal_comma);
      Problem &kind = range ? out_of_range : text;
      const bool slipped = reader.decimal_comma_slip(cell);
      if (kind.line == 0) {
        kind = reader.not_a_number(line, file_column, cell);
        // Words in a first column under a named corner are data, as R and
        // pandas read them; where the scale wants numbers, they may well
        // be names.
        if (!range && !slipped && c == 0 && options.row_names == Presence::detect)
          kind.message += " (row names? give --row-names)";
      }
      if (slip.line == 0 && slipped) slip = reader.not_a_number(line, file_column, cell);
      if (!range && !slipped) slip.line = -1;  // a word: the column is text after all
      if (control.line == 0 && has_control_byte(cell))
        control = reader.control_byte(line, file_column, cell);
    }
    Problem problem;
    if (text.line == 0) {
      problem = out_of_range;
    } else {
      TextCell &first = table.text_cells[j];
      first.line = text.line;
      first.column = file_column;
      first.message = text.message;
      if (!options.text_allowed)
        problem = out_of_range.line != 0 && out_of_range.before(text) ? out_of_range : text;
      else if (control.line != 0) problem = control;
      else if (slip.line > 0) problem = slip;
    }
    if (problem.line != 0 && problem.before(first_problem)) first_problem = problem;
    if (first_problem.line != 0) continue;
    if (text.line == 0) {
      read_wide_integers(records, first_data, c, options.exact_order, source, column, table.wide_integers[j]);
      continue;
    }

    std::unordered_map<std::string, double> codes;
    for (std::size_t r = first_data; r < records.size(); ++r) {
      const std::string &cell = records[r].cells[c];
      const auto value = parse_cell(cell, decimal_comma);
      if (value && std::isnan(*value)) {
        column[r - first_data] = *value;
        continue;
      }
      column[r - first_data] = codes.emplace(cell, static_cast<double>(codes.size())).first->second;
    }
  }
  if (first_problem.line != 0) throw InputError(first_problem.message);
  if (options.omit_missing) omit_rows_with_missing_values(table);
  return table;
}

DataTable read_table(const std::string &path, const TableOptions &options) {
  // The source name "<stdin>" has no extension, so the file-name rule for tabs does not apply to
  // piped text.
  if (path == "-") {
    std::string text(std::istreambuf_iterator<char>(std::cin), {});
    return parse_table(text, "<stdin>", options);
  }
  return parse_table(read_file(path), path, options);
}

}  // namespace orvandel_cli
