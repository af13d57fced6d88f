// orvandel gdm: the generalized distance matrix of a table (fngdm).
#include <memory>

#include "command_options.h"
#include "commands.h"
#include "input_error.h"
#include "matrix_result.h"
#include "missing_values.h"
#include "orvandel.h"
#include "output_file.h"
#include "scale_names.h"
#include "weighted_table.h"

namespace orvandel_cli {
namespace {

// The run member also carries --rounded, which add_gdm_command registers itself, so the choice of
// computation reaches gdm_distances along with the thread settings.
struct GdmOptions {
  std::string data;
  std::string scale;
  WeightOptions weights;
  TableOptions table;
  OutputOptions output;
  RunOptions run;
};

// Reads the table and its weights, computes the distances and hands them to deliver_matrix
// together with the remarks gathered while reading. The options come by value, so changes made
// during a run stay in this copy.
void run_gdm(GdmOptions options) {
  check_output_is_no_input(options.output.path, {options.data, options.weights.file});
  WeightedTable input =
      read_weighted_table(options.data, options.scale, options.table, options.weights);
  // These three are references into input, not copies, so input has to stay in scope until
  // deliver_matrix returns.
  const DataTable &table = input.table;
  const std::vector<double> &weights = input.weights;
  std::vector<std::string> &remarks = input.remarks;
  // The name is one of scale_choices(), because the check on --scale refuses others during
  // parsing.
  const int scale = scale_code(options.scale);
  // The condensed setting already shapes the computed result here, and deliver_matrix sees the
  // same setting through options.output. The two must agree, or the values would be read in the
  // wrong layout.
  const Distances d =
      gdm_distances(table, scale, weights, options.run, options.output.condensed);
  // Scale and weights go into the causes so that a warning about NaN, infinite or out-of-range
  // distances can say why they arose.
  deliver_matrix(table, d, options.output, degenerate_causes(table, scale, weights), remarks,
                 team_threads(options.run));
}

}  // namespace

void add_gdm_command(CLI::App &app) {
  auto options = std::make_shared<GdmOptions>();
  CLI::App *command = app.add_subcommand(
      "gdm", "Generalized distance matrix of the rows of a table (all columns on one scale)");
  command->add_option("DATA", options->data, "Table, rows objects, columns variables ('-': standard input)")
      ->required();
  command->add_option("--scale", options->scale, "Scale of every variable")
      ->required()
      ->check(CLI::IsMember(scale_choices()));
  add_weight_flags(*command, options->weights);
  add_table_flags(*command, options->table);
  add_column_flags(*command, options->table);
  add_missing_flag(*command, options->table);
  // Passing true adds the matrix forms and --strict to -o.
  add_output_flags(*command, options->output, true);
  add_run_flags(*command, options->run);
  // Registered here and not in add_run_flags, because mismatch shares that function and offers no
  // such choice. The literal order costs m n^3 / 2 evaluations: 10 columns and 1,000 rows already
  // make 5,000,000,000.
  command->add_flag("--rounded", options->run.rounded,
                    "The exact distance of the stored numbers rounded once; last bits may differ "
                    "from the default literal order");
  command->footer(
      "The diagonal is 0. A NaN cell (empty, NA, NaN) makes every metric distance NaN\n"
      "(--na omit leaves the objects with one out); the ordinal scale counts it as -1 in\n"
      "both directions, which can pull objects together, and the nominal scale as\n"
      "differing from everything. Under the nominal scale a column with any word in it is\n"
      "text: two cells match when their text is equal. Metric and ordinal scales take\n"
      "numbers only. Weights go with the columns used, in their order; the nominal scale\n"
      "takes none. Negative weights are warned of. After writing a result with NaN,\n"
      "infinite or out-of-[0, 1] distances, one warning line says how many and why\n"
      "(--strict: refused instead). On a terminal, a run that takes the literal order\n"
      "(m n^3 / 2 evaluations) and is estimated past about 10 s is told once, with what\n"
      "--rounded would take (--quiet: no note).\n\n"
      + std::string(kTableFooter) +
      "\nExamples:\n"
      "  orvandel gdm --scale metric data.csv\n"
      "  orvandel gdm --scale ordinal --weights 1,2,1 -o distances.csv data.csv\n"
      "  orvandel gdm --scale metric --drop Species -o distances.npy iris.csv\n"
      "  orvandel gdm --scale nominal --condensed --format npy -o d.npy answers.csv\n"
      "  orvandel gdm --scale metric --input-format csv2 mtcars.csv\n"
      "  orvandel gdm --scale metric --na omit airquality.csv\n"
      "  orvandel gdm --scale metric --rounded -o distances.npy data.csv\n");
  command->callback([options] { run_gdm(*options); });
}

}  // namespace orvandel_cli
