// orvandel coefficient: the comparison coefficient of one row against
// another in one column (GDM_a), the term the generalized distance is built of.
#include <memory>

#include "command_options.h"
#include "commands.h"
#include "input_error.h"
#include "list_items.h"
#include "number_text.h"
#include "orvandel.h"
#include "output_file.h"
#include "scale_names.h"

namespace orvandel_cli {
namespace {

// Registers a subcommand whose flags fill one options object, then compares two cells of one
// column when the command runs. CLI11 writes the fields while it parses; the callback then hands a
// copy to the run step, which reads the table, turns names or numbers into positions, calls GDM_a
// and writes one line. Input errors are thrown before the output is written.
struct CoefficientOptions {
  std::string data;
  std::string scale;
  std::vector<std::string> rows;
  std::string column;
  TableOptions table;
  OutputOptions output;
};

void run_coefficient(CoefficientOptions options) {
  check_output_is_no_input(options.output.path, {options.data});
  const std::vector<std::string> rows = list_items(options.rows, "--rows", "row");
  if (rows.size() != 2)
    throw InputError("--rows: give two rows, the row and the one it is compared against (" +
                     std::to_string(rows.size()) + " given)");
  // Other columns may hold text; the one compared must be numbers unless the
  // scale compares for equality only.
  options.table.text_allowed = true;
  // Ordinal and nominal results depend only on how two cells compare, while metric subtracts them,
  // so exact_order is set for every scale but metric. Both table flags must be set before
  // read_table.
  options.table.exact_order = options.scale != "metric";
  const DataTable table = read_table(options.data, options.table);
  const int j = column_position(table.column_labels, options.column, table.source, "--column");
  const int scale = scale_code(options.scale);
  // Text was let through for the whole table above, so the chosen column is tested here; under the
  // nominal scale text cells stay comparable.
  if (scale != ORVANDEL_NOMINAL && table.is_text(j)) throw InputError(table.text_cells[static_cast<std::size_t>(j)].message);
  // Positions count from 0 and GDM_a counts from 1: rows 1,5 give i = 0 and l = 4, passed as 1 and
  // 5. Swapping the two flips the sign of a metric result.
  const int i = row_position(table, rows[0], "--rows");
  const int l = row_position(table, rows[1], "--rows");
  // GDM_a reads the two cells only.
  const double result =
      GDM_a(i + 1, l + 1, j + 1, const_cast<double *>(table.values.data()), scale, table.n);
  write_output(options.output.path, number_text(result) + "\n");
}

}  // namespace

void add_coefficient_command(CLI::App &app) {
  // CLI11 keeps references to these fields and fills them after this function has returned, so the
  // callback's shared pointer must keep the object alive.
  auto options = std::make_shared<CoefficientOptions>();
  CLI::App *command = app.add_subcommand(
      "coefficient", "Comparison coefficient of one row against another in one column");
  command->add_option("DATA", options->data, "Table, rows objects, columns variables ('-': standard input)")
      ->required();
  command->add_option("--scale", options->scale, "Scale of the column")
      ->required()
      ->check(CLI::IsMember(scale_choices()));
  // Without allow_extra_args(false) a vector option would go on taking arguments, and "--rows
  // alder,oak sample.csv" would lose its DATA.
  command->add_option("--rows", options->rows,
                      "The row and the row it is compared against: row names, or numbers from 1")
      ->required()
      ->allow_extra_args(false)
      ->type_name("ROW,ROW");
  command->add_option("--column", options->column, "The column: a name, or a number from 1 "
                                                   "not counting the row-name column")
      ->required()
      ->type_name("COL");
  add_table_flags(*command, options->table);
  add_output_flags(*command, options->output, false);
  command->footer(
      "For values a (first row) and b (second row): metric a - b; ordinal +1 if a > b, 0 if\n"
      "a = b, -1 if a < b or either is missing; nominal +1 if a = b, -1 otherwise (a missing\n"
      "value equals nothing). The generalized distance sums weighted products of these.\n"
      "Under the nominal scale a column with any word in it is text: two cells match when\n"
      "their text is equal. The other columns of the table may hold text.\n\n"
      + std::string(kTableFooter) +
      "\nExamples:\n"
      "  orvandel coefficient --scale metric --rows alder,oak --column price sample.csv\n"
      "  orvandel coefficient --scale ordinal --rows 1,5 --column 2 sample.csv\n");
  command->callback([options] { run_coefficient(*options); });
}

}  // namespace orvandel_cli
