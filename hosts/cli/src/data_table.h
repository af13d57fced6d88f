// A table read from delimited text: rows are objects, columns variables,
// with an optional header row and an optional first column of row names.
// A column is numbers, or text when any cell in it is neither a number nor a
// missing value: its cells are then categories, held as codes that are equal
// exactly where the texts are equal (missing cells stay NaN).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvandel_cli {

enum class Presence { detect, yes, no };

struct TableOptions {
  Presence header = Presence::detect;
  Presence row_names = Presence::detect;
  char separator = 0;         // 0: from the format, else detected
  std::string format;         // "" (by the file name), "csv", "tsv" or "csv2"
  bool decimal_comma = false;
  bool text_allowed = false;  // false: a text cell is refused as no number
  std::vector<std::string> columns;  // kept, in this order (names or numbers, comma-separated)
  std::vector<std::string> drop;     // left out (as columns)
  bool omit_missing = false;  // leave out the rows with a missing value in a column kept
  // A column of numbers with an integer past 2^53 read by the ranks of its
  // exact values (for scales that only order or compare); else each number
  // is its nearest double.
  bool exact_order = false;
};

// Where a text column's first text cell stands, for messages.
struct TextCell {
  long line = 0;  // 0: the column holds numbers
  long column = 0;
  std::string message;  // "FILE: line L, column C: not a number: ..."
};

struct DataTable {
  std::string source;                       // file name for messages
  std::vector<std::string> row_labels;      // n: row names, or 1..n
  std::vector<std::string> column_labels;   // m: header cells, or V1..Vm
  std::vector<double> values;               // n*m, column by column
  std::vector<TextCell> text_cells;         // m
  std::vector<TextCell> wide_integers;      // m: a column of numbers' first integer past 2^53
  std::vector<std::string> omitted_rows;    // labels of the rows left out for a missing value
  int n = 0;
  int m = 0;

  double at(std::ptrdiff_t row, std::ptrdiff_t column) const { return values[column * n + row]; }
  bool is_text(std::ptrdiff_t column) const { return text_cells[static_cast<std::size_t>(column)].line != 0; }
};

// Throws InputError for a ragged row, an empty table, a cell that is no
// number where numbers are wanted, a bad column selection, or n*m past the
// interface's limit.
DataTable parse_table(std::string_view text, const std::string &source, const TableOptions &options);

// Reads `path` ("-" for standard input).
DataTable read_table(const std::string &path, const TableOptions &options);

// A column by its header name, else by its number counted from 1 among the
// data columns (the row-name column not counted); -1 when there is none,
// kAmbiguousColumn when several columns have that name.
inline constexpr int kAmbiguousColumn = -2;
int find_column(const std::vector<std::string> &labels, const std::string &column);

// find_column's column, or an InputError naming `source` and `flag` ("" for
// none) when there is no such column or the name is ambiguous.
int column_position(const std::vector<std::string> &labels, const std::string &column,
                    const std::string &source, const std::string &flag);

// A row by its name, else by its number from 1, as column_position.
int row_position(const DataTable &table, const std::string &row, const std::string &flag);

}  // namespace orvandel_cli
