// Flags that several subcommands share: how to read a table, where and how
// to write the result, and how to run.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

#include "data_table.h"
#include "distance_runner.h"
#include "matrix_text.h"

namespace orvandel_cli {

struct OutputOptions {
  std::string path;  // "" or "-": standard output
  std::string format = "csv";

  TextFormat text_format() const { return format == "tsv" ? TextFormat::tsv : TextFormat::csv; }
};

void add_table_flags(CLI::App &command, TableOptions &options);
void add_output_flags(CLI::App &command, OutputOptions &options, bool with_format);
void add_run_flags(CLI::App &command, RunOptions &options);

}  // namespace orvandel_cli
