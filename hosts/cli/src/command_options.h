// Flags that several subcommands share: how to read a table and which of its
// columns to use, where and how to write the result, and how to run.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

#include "data_table.h"
#include "distance_runner.h"
#include "weighted_table.h"

namespace orvandel_cli {

struct OutputOptions {
  std::string path;    // "" or "-": standard output
  std::string format;  // "": by the output file's name
  bool condensed = false;
  bool strict = false;
};

void add_table_flags(CLI::App &command, TableOptions &options);
void add_column_flags(CLI::App &command, TableOptions &options);
// --weights and --weights-file, one or the other.
void add_weight_flags(CLI::App &command, WeightOptions &options);
// --na keep|omit
void add_missing_flag(CLI::App &command, TableOptions &options);
// with_matrix: the matrix forms (--format, --condensed) and --strict.
void add_output_flags(CLI::App &command, OutputOptions &options, bool with_matrix);
void add_run_flags(CLI::App &command, RunOptions &options);

// How the table flags' help describes the reading of a table.
extern const char *const kTableFooter;

}  // namespace orvandel_cli
