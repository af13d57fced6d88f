// orvandel dominance: how far the values of sample Y tend to lie above those
// of sample X (fng2), from two one-column files or two columns of one file.
#include <cmath>
#include <memory>

#include "cell_number.h"
#include "command_options.h"
#include "commands.h"
#include "input_error.h"
#include "number_text.h"
#include "orvandel.h"
#include "output_file.h"
#include "size_limits.h"

namespace orvandel_cli {
namespace {

// CLI11 writes into these members while it parses, and run_dominance reads them afterwards. An
// empty x_column or y_column means that the flag was not given; sample() relies on this.
struct DominanceOptions {
  std::vector<std::string> files;
  std::string x_column;
  std::string y_column;
  bool drop_missing = false;
  TableOptions table;
  OutputOptions output;
};

// Copies one column of a table out as doubles, in row order. An empty column name is accepted only
// for a table with a single column, which is then taken at position 0; flag serves the error text
// alone. With drop_missing the result may be shorter than table.n, or even empty.
std::vector<double> sample(const DataTable &table, const std::string &column,
                           const char *flag, bool drop_missing) {
  int c = 0;
  // A label that matches wins over a number: --x 2 takes a column named "2" if there is one, else
  // the second column, as position 1.
  if (!column.empty()) c = column_position(table.column_labels, column, table.source, "");
  else if (table.m != 1)
    throw InputError(table.source + ": " + std::to_string(table.m) +
                     " columns; choose one with " + flag);
  // Other columns may hold text; the sample must be numbers.
  if (table.is_text(c)) throw InputError(table.text_cells[static_cast<std::size_t>(c)].message);
  // The two samples are compared with each other: ranks of one column
  // would not do, and doubles no longer tell such integers apart.
  if (const TextCell &wide = table.wide_integers[static_cast<std::size_t>(c)]; wide.line != 0)
    throw InputError(wide.message + "; dominance compares doubles");
  std::vector<double> values;
  for (int r = 0; r < table.n; ++r) {
    const double value = table.at(r, c);
    // Cells 1, NA, 3 give {1, NaN, 3}, or {1, 3} with drop_missing.
    if (!(drop_missing && std::isnan(value))) values.push_back(value);
  }
  return values;
}

void run_dominance(DominanceOptions options) {
  check_output_is_no_input(options.output.path, options.files);
  // Without this parse_table would refuse the whole table for a text column that neither sample
  // uses. sample() then refuses text in the chosen column only.
  options.table.text_allowed = true;
  std::vector<double> x, y;
  std::string source;
  if (options.files.size() == 1) {
    if (options.x_column.empty() || options.y_column.empty())
      throw InputError("one file needs both --x COL and --y COL");
    const DataTable table = read_table(options.files[0], options.table);
    // NaN cells are dropped from each sample on its own: a row missing only x still gives its y,
    // since every x is compared with every y and not row by row.
    x = sample(table, options.x_column, "--x", options.drop_missing);
    y = sample(table, options.y_column, "--y", options.drop_missing);
    source = table.source;
  } else {
    const DataTable x_table = read_table(options.files[0], options.table);
    const DataTable y_table = read_table(options.files[1], options.table);
    // Here --x and --y may be left out when the file concerned has one column, and the two samples
    // may differ in length.
    x = sample(x_table, options.x_column, "--x", options.drop_missing);
    y = sample(y_table, options.y_column, "--y", options.drop_missing);
    source = x_table.source + " and " + y_table.source;
  }
  // fng2 counts its pairs in 64 bits: nx*ny may pass 2,147,483,647, while
  // each count, a column of a table within that limit, stays below it.
  check_cells(source, "too many values in sample X", static_cast<std::int64_t>(x.size()), 1);
  check_cells(source, "too many values in sample Y", static_cast<std::int64_t>(y.size()), 1);
  // The narrowing to int relies on the two checks above, so they have to come first.
  const int nx = static_cast<int>(x.size()), ny = static_cast<int>(y.size());
  double result = 0.0;
  // With x = {1, 3} and y = {2, 3}, two of the four pairs have y > x and one ties, so by the
  // formula in the help the result is 2*2/(4 - 1) - 1 = 0.333...
  fng2(x.data(), &nx, y.data(), &ny, &result);
  write_output(options.output.path, number_text(result) + "\n");
}

}  // namespace

void add_dominance_command(CLI::App &app) {
  // The options are shared because the flags keep references to the members and the callback runs
  // after this function has returned. The callback's copy of the pointer keeps them alive until
  // then.
  auto options = std::make_shared<DominanceOptions>();
  CLI::App *command = app.add_subcommand(
      "dominance", "Dominance of sample Y over sample X, in [-1, 1]: 2*G/(N - T) - 1");
  command->add_option("FILES", options->files, "X.csv Y.csv, or one file with --x and --y")
      ->required()
      ->expected(1, 2);
  command->add_option("--x", options->x_column, "Column of sample X (name or number from 1)")
      ->type_name("COL");
  command->add_option("--y", options->y_column, "Column of sample Y (name or number from 1)")
      ->type_name("COL");
  command->add_flag("--drop-missing", options->drop_missing,
                    "Leave out NaN cells (empty, NA, NaN) instead of passing them on");
  add_table_flags(*command, options->table);
  // Passing false registers -o alone, so format, condensed and strict keep their defaults;
  // run_dominance reads only the path.
  add_output_flags(*command, options->output, false);
  command->footer(
      "N = nx*ny pairs (x, y): G of them with y > x, T tied (y = x). The result is\n"
      "2*G/(N - T) - 1, computed in that order (the quotient, then minus 1), and 0 when\n"
      "every pair ties or there is none. Without NaN it equals (G - L)/(G + L), L the\n"
      "pairs with y < x, up to the last digits. A pair holding NaN is neither greater\n"
      "nor tied, so it counts against Y unless --drop-missing is given.\n"
      "nx*ny may pass 2,147,483,647 (the pairs are counted in 64 bits). The other\n"
      "columns of a table may hold text; the two samples must be numbers.\n\n"
      + std::string(kTableFooter) +
      "\nExamples:\n"
      "  orvandel dominance before.csv after.csv\n"
      "  orvandel dominance --x before --y after trial.csv\n"
      "  orvandel dominance --x 1 --y 2 --drop-missing trial.csv\n");
  command->callback([options] { run_dominance(*options); });
}

}  // namespace orvandel_cli
