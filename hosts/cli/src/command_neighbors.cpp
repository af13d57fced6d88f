// orvandel neighbors: each object's k nearest others by the generalized
// distance, without the n x n matrix (orvandel_plan_neighbors).
#include <cstdio>
#include <memory>

#include "command_options.h"
#include "commands.h"
#include "degenerate_result.h"
#include "input_error.h"
#include "missing_values.h"
#include "neighbour_output.h"
#include "orvandel.h"
#include "output_file.h"
#include "scale_names.h"
#include "weighted_table.h"
#if ORVANDEL_CLI_THREADED
#include "orvandel_parallel.h"
#endif

namespace orvandel_cli {
namespace {

// Output path and format are plain members instead of an OutputOptions, because a neighbour list
// has its own formats (npz among them) and no condensed form.
struct NeighborsOptions {
  std::string data;
  std::string scale;
  int k = 0;
  WeightOptions weights;
  TableOptions table;
  std::string output;
  std::string format;
  bool strict = false;
  bool literal = false;
  RunOptions run;
};

// Refuses a k the table cannot give: 1 to n - 1 others for each object.
void check_k(int k, int n) {
  // Tested first, since with fewer than two objects the range in the message below would read 1..0
  // or worse.
  if (n < 2)
    throw InputError("-k " + std::to_string(k) + ": a table of " + std::to_string(n) +
                     (n == 1 ? " object has" : " objects has") + " no neighbours to list");
  // Five objects allow k from 1 to 4, as an object is not listed as its own neighbour.
  if (k < 1 || k > n - 1)
    throw InputError("-k " + std::to_string(k) + " is outside 1.." + std::to_string(n - 1) +
                     ": each of the " + std::to_string(n) + " objects has " +
                     std::to_string(n - 1) + " others");
}

// Which way the distances were computed, for the default's note.
std::string method_note(const NeighbourLists &lists) {
#if ORVANDEL_CLI_THREADED
  // The method codes come from orvandel_parallel.h, which is included only in a threaded build, so
  // the switch has to stay under the same condition. A method without a case gives an empty text,
  // which the caller takes as no note.
  switch (lists.method) {
    case ORVANDEL_METHOD_ORDINAL_SHORTCUT:
    case ORVANDEL_METHOD_METRIC_SHORTCUT:
      return "note: the table takes the exact shortcut: the distances are gdm's, bit for bit";
    case ORVANDEL_METHOD_ROUNDED:
      return "note: the table does not take the exact shortcut: the distances are the exact ones "
             "of the stored numbers rounded once (as gdm --rounded); --literal for gdm's own "
             "(m n^3 / 2 evaluations)";
    default:
      return "";
  }
#else
  (void)lists;
  return "";
#endif
}

// Reads, checks k, computes the lists, judges the distances, writes, and only then prints notes
// and warnings to standard error. A failure at an earlier step throws and leaves the later ones
// undone.
void run_neighbors(NeighborsOptions options) {
  check_output_is_no_input(options.output, {options.data, options.weights.file});
  WeightedTable input =
      read_weighted_table(options.data, options.scale, options.table, options.weights);
  const DataTable &table = input.table;
  const std::vector<double> &weights = input.weights;
  std::vector<std::string> &remarks = input.remarks;
  // k can be checked only after reading, because --na omit may have removed rows: of 10 rows with
  // 3 left out, 7 remain and k may be at most 6.
  check_k(options.k, table.n);
  const int scale = scale_code(options.scale);
  // The two flags exclude each other on the command line, so at most one is set and the order of
  // the tests does not matter. With neither, the computation is left to choose.
  const NeighbourMeasure measure = options.run.rounded ? NeighbourMeasure::rounded
                                   : options.literal   ? NeighbourMeasure::literal
                                                       : NeighbourMeasure::chosen;
  const NeighbourLists lists =
      neighbour_lists(table, scale, weights, options.run, options.k, measure);
  // Someone who gave --rounded or --literal knows how the distances were computed; only the
  // default needs the note.
  if (measure == NeighbourMeasure::chosen)
    if (std::string note = method_note(lists); !note.empty()) remarks.push_back(std::move(note));
  // Only the listed distances are classified, so an odd distance to a row outside the k nearest
  // raises no warning.
  const std::string degenerate =
      degenerate_text(classify_values(lists.distance.data(), lists.distance.size()),
                      degenerate_causes(table, scale, weights));
  // This has to come before write_output so that --strict leaves nothing written.
  if (!degenerate.empty() && options.strict) throw InputError(degenerate + " (--strict)");
  const ListEncoding encoding = list_encoding(options.format, options.output);
  const int threads = team_threads(options.run);
  // The lambda captures locals by reference and must be run before this function returns. The last
  // argument becomes true from 4,194,304 distances on: 300,000 rows with k = 14 give 4,200,000 and
  // pass it.
  write_output(
      options.output,
      [&](OutputSink &sink) {
        write_neighbour_lists(sink, table.row_labels, lists.index, lists.distance, options.k,
                              encoding, threads);
      },
      lists.distance.size() >= (std::size_t{4} << 20));
  // Standard error keeps the notes out of a result written to standard output.
  for (const std::string &remark : remarks) std::fprintf(stderr, "orvandel: %s\n", remark.c_str());
  if (!degenerate.empty()) std::fprintf(stderr, "orvandel: warning: %s\n", degenerate.c_str());
}

}  // namespace

void add_neighbors_command(CLI::App &app) {
  auto options = std::make_shared<NeighborsOptions>();
  CLI::App *command = app.add_subcommand(
      "neighbors",
      "Each row's k nearest other rows by the generalized distance, without the n x n matrix");
  command->add_option("DATA", options->data, "Table, rows objects, columns variables ('-': standard input)")
      ->required();
  command->add_option("--scale", options->scale, "Scale of every variable")
      ->required()
      ->check(CLI::IsMember(scale_choices()));
  // No range check is possible here, since the upper limit depends on the number of rows; check_k
  // applies it once the table is read.
  command->add_option("-k", options->k, "Neighbours of each row, 1 to the rows less one")
      ->required()
      ->type_name("K");
  add_weight_flags(*command, options->weights);
  add_table_flags(*command, options->table);
  add_column_flags(*command, options->table);
  add_missing_flag(*command, options->table);
  // Registered here instead of through add_output_flags, whose --format accepts npy and long but
  // not npz.
  command->add_option("-o,--output", options->output,
                      "Write to FILE (whole or not at all) instead of standard output")
      ->type_name("FILE");
  command
      ->add_option("--format", options->format,
                   "csv or tsv (object,rank,neighbor,distance, a line per object and rank) or npz "
                   "(NumPy: index, int64 rows from 0, and distance, float64, each n x k) "
                   "(default: by the name of FILE: .tsv, .tab, .npz, else csv)")
      ->type_name("FORMAT")
      ->check(CLI::IsMember({"csv", "tsv", "npz"}));
  command->add_flag("--strict", options->strict,
                    "Refuse a result with NaN, infinite or out-of-[0, 1] distances (exit 2, "
                    "nothing written) instead of warning");
  add_run_flags(*command, options->run);
  auto *rounded = command->add_flag(
      "--rounded", options->run.rounded,
      "The exact distance of the stored numbers rounded once, whatever the table (as gdm "
      "--rounded)");
  auto *literal = command->add_flag(
      "--literal", options->literal,
      "gdm's own distances (fngdm's literal order) even where they take m n^3 / 2 evaluations");
  // Giving both flags is a parse error; run_neighbors relies on this when it picks the measure.
  rounded->excludes(literal);
  command->footer(
      "Each row's list holds the k other rows nearest to it, nearest first, ties to the\n"
      "row that comes first; a row equal to it is listed at distance 0. Every distance is\n"
      "the one gdm gives for the pair with the same choice of computation. By default the\n"
      "distances are gdm's where the table takes the exact shortcut (integer data and\n"
      "weights) or is nominal, and the exact distances of the stored numbers rounded once\n"
      "(--rounded) otherwise, said in a note; --literal asks for gdm's own everywhere, which\n"
      "is told once when it will be long (--quiet: no note, no progress bar). Input, weights,\n"
      "missing values and warnings as for gdm.\n\n"
      + std::string(kTableFooter) +
      "\nExamples:\n"
      "  orvandel neighbors --scale ordinal -k 10 answers.csv\n"
      "  orvandel neighbors --scale metric -k 5 --drop Species -o nn.csv iris.csv\n"
      "  orvandel neighbors --scale ordinal -k 15 --weights 1,2,1,1 -o nn.npz answers.csv\n"
      "  orvandel neighbors --scale metric -k 3 --rounded --na omit airquality.csv\n");
  command->callback([options] { run_neighbors(*options); });
}

}  // namespace orvandel_cli
