// orvandel mismatch: the mismatch-proportion matrix of a table (fng3).
#include <memory>

#include "command_options.h"
#include "commands.h"
#include "matrix_result.h"
#include "missing_values.h"
#include "output_file.h"

namespace orvandel_cli {
namespace {

// There is no scale and there are no weights: cells are only tested for equality, and each column
// counts the same.
struct MismatchOptions {
  std::string data;
  TableOptions table;
  OutputOptions output;
  RunOptions run;
};

void run_mismatch(MismatchOptions options) {
  check_output_is_no_input(options.output.path, {options.data});
  // parse_table replaces the texts of a column by codes in order of first appearance, so red,
  // blue, red becomes 0, 1, 0. Equal codes then mean equal text, which is all this measure needs.
  options.table.text_allowed = true;
  // Doubles cannot tell 9007199254740992 from 9007199254740993, so the two would count as a match.
  // With exact_order a column holding such integers is replaced by its ranks, which keep them
  // apart.
  options.table.exact_order = true;
  const DataTable table = read_table(options.data, options.table);
  std::vector<std::string> remarks;
  // The text is empty when no row was left out, and then no note is added.
  if (std::string omitted = omitted_rows_text(table); !omitted.empty())
    remarks.push_back("note: " + omitted);
  // Two rows that differ in one of four columns get 1/4 = 0.25.
  const Distances d = mismatch_distances(table, options.run, options.output.condensed);
  deliver_matrix(table, d, options.output, DegenerateCauses{}, remarks, team_threads(options.run));
}

}  // namespace

void add_mismatch_command(CLI::App &app) {
  auto options = std::make_shared<MismatchOptions>();
  CLI::App *command = app.add_subcommand(
      "mismatch", "Share of the columns in which two rows differ, for every pair of rows");
  command->add_option("DATA", options->data, "Table, rows objects, columns variables ('-': standard input)")
      ->required();
  add_table_flags(*command, options->table);
  add_column_flags(*command, options->table);
  add_missing_flag(*command, options->table);
  add_output_flags(*command, options->output, true);
  add_run_flags(*command, options->run);
  command->footer(
      "Cells are compared for equality; a NaN cell (empty, NA, NaN) differs from\n"
      "everything, another NaN included. A column with any word in it is text: two\n"
      "cells match when their text is equal. The diagonal is 0.\n\n"
      + std::string(kTableFooter) +
      "\nExamples:\n"
      "  orvandel mismatch answers.csv\n"
      "  orvandel mismatch --no-header -o mismatch.tsv codes.csv\n"
      "  orvandel mismatch --columns colour,size --format long survey.csv\n");
  command->callback([options] { run_mismatch(*options); });
}

}  // namespace orvandel_cli
