// A table of numbers read from CSV: rows are objects, columns variables,
// with an optional header row and an optional first column of row names.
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
};

struct DataTable {
  std::string source;                       // file name for messages
  std::vector<std::string> row_labels;      // n: row names, or 1..n
  std::vector<std::string> column_labels;   // m: header cells, or V1..Vm
  std::vector<double> values;               // n*m, column by column
  int n = 0;
  int m = 0;

  double at(std::ptrdiff_t row, std::ptrdiff_t column) const { return values[column * n + row]; }
};

// Throws InputError for a ragged row, an empty table, a cell that is no
// number, or n*m past the interface's limit.
DataTable parse_table(std::string_view text, const std::string &source, const TableOptions &options);

// Reads `path` ("-" for standard input); a .tsv or .tab file is tab-separated.
DataTable read_table(const std::string &path, const TableOptions &options);

}  // namespace orvandel_cli
