// orvandel mismatch: the mismatch-proportion matrix of a table (fng3).
#include <memory>

#include "command_options.h"
#include "commands.h"
#include "output_file.h"

namespace orvandel_cli {
namespace {

struct MismatchOptions {
  std::string data;
  TableOptions table;
  OutputOptions output;
  RunOptions run;
};

void run_mismatch(const MismatchOptions &options) {
  const DataTable table = read_table(options.data, options.table);
  const std::vector<double> d = mismatch_matrix(table, options.run);
  write_output(options.output.path,
               matrix_text(table.row_labels, d, options.output.text_format()));
}

}  // namespace

void add_mismatch_command(CLI::App &app) {
  auto options = std::make_shared<MismatchOptions>();
  CLI::App *command = app.add_subcommand(
      "mismatch", "Share of the columns in which two rows differ, for every pair of rows");
  command->add_option("DATA", options->data, "CSV table, rows objects, columns variables ('-': stdin)")
      ->required();
  add_table_flags(*command, options->table);
  add_output_flags(*command, options->output, true);
  add_run_flags(*command, options->run);
  command->footer(
      "Cells are compared for equality; a NaN cell (empty, NA, NaN) differs from\n"
      "everything, another NaN included. The diagonal is 0.\n\n"
      "Examples:\n"
      "  orvandel mismatch answers.csv\n"
      "  orvandel mismatch --no-header -o mismatch.tsv --format tsv codes.csv\n");
  command->callback([options] { run_mismatch(*options); });
}

}  // namespace orvandel_cli
