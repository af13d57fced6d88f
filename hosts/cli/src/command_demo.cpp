// orvandel demo: every routine on a small table built into the program.
#include <cstdio>
#include <string>

#include "commands.h"
#include "data_table.h"
#include "distance_runner.h"
#include "matrix_output.h"
#include "number_text.h"
#include "orvandel.h"
#include "output_file.h"

namespace orvandel_cli {
namespace {

// Six products rated from 1 to 5 on four criteria; the empty corner makes
// the first column row names.
constexpr const char *kSampleCsv =
    ",price,quality,service,design\n"
    "alder,3,4,2,5\n"
    "birch,1,2,2,3\n"
    "cedar,4,4,3,5\n"
    "maple,2,5,1,4\n"
    "oak,5,3,3,2\n"
    "pine,3,1,2,3\n";

// Under each command line, the bytes that command writes for sample.csv.
void print_matrix(const char *title, const char *command, const DataTable &table,
                  const Distances &d) {
  std::printf("%s\n$ %s\n", title, command);
  // The heading may still sit in stdio's buffer; flushing it first keeps it ahead of the matrix
  // even if write_output does not go through stdio.
  std::fflush(stdout);
  write_output("-", [&](OutputSink &sink) { write_matrix(sink, table.row_labels, d, MatrixForm{}); });
  std::printf("\n");
}

// Parses the sample once and runs each routine on that one table. The command lines shown are
// plain literals, so a change to a call's scale, weights or columns must be made in its text too.
void run_demo() {
  const DataTable table = parse_table(kSampleCsv, "sample.csv", TableOptions{});
  std::printf("Sample table: %d products rated on %d criteria\n$ cat sample.csv\n%s\n", table.n,
              table.m, kSampleCsv);

  RunOptions run;
  run.quiet = true;
  // One weight of 1 per variable, four for this table, shared by the metric and nominal runs.
  const std::vector<double> ones(static_cast<std::size_t>(table.m), 1.0);
  print_matrix("Generalized distance, metric scale", "orvandel gdm --scale metric sample.csv",
               table, gdm_distances(table, ORVANDEL_METRIC, ones, run, false));
  // The weight list is written out by hand and needs one entry per column, in column order; the 2
  // falls on quality, the second.
  print_matrix("Generalized distance, ordinal scale, quality weighted 2",
               "orvandel gdm --scale ordinal --weights 1,2,1,1 sample.csv", table,
               gdm_distances(table, ORVANDEL_ORDINAL, {1.0, 2.0, 1.0, 1.0}, run, false));
  print_matrix("Generalized distance, nominal scale", "orvandel gdm --scale nominal sample.csv",
               table, gdm_distances(table, ORVANDEL_NOMINAL, ones, run, false));
  print_matrix("Mismatch proportion", "orvandel mismatch sample.csv", table,
               mismatch_distances(table, run, false));

  // Values lie column by column, n to a column, so column j (from 0) starts at j * n. With n = 6,
  // quality is values 6 to 11 (4, 2, 4, 5, 3, 1) and service 12 to 17 (2, 2, 3, 1, 3, 2).
  std::vector<double> quality(table.values.begin() + table.n, table.values.begin() + 2 * table.n);
  std::vector<double> service(table.values.begin() + 2 * table.n,
                              table.values.begin() + 3 * table.n);
  double dominance = 0.0;
  // Service goes first and quality second, matching --x and --y in the printed command; both
  // lengths go by pointer and the result comes back through the last one.
  fng2(service.data(), &table.n, quality.data(), &table.n, &dominance);
  std::printf("Dominance of quality over service\n$ orvandel dominance --x service --y quality "
              "sample.csv\n%s\n\n",
              number_text(dominance).c_str());

  // GDM_a takes a pointer to non-const values, so it gets a copy of the const table's.
  std::vector<double> values = table.values;
  // Rows and column count from 1: alder is row 1, oak row 5, price column 1, so the metric result
  // is 3 - 5 = -2.
  std::printf("Comparison coefficient of alder against oak in price, metric scale\n"
              "$ orvandel coefficient --scale metric --rows alder,oak --column price sample.csv\n%s\n",
              number_text(GDM_a(1, 5, 1, values.data(), ORVANDEL_METRIC, table.n)).c_str());
  std::fflush(stdout);
}

}  // namespace

void add_demo_command(CLI::App &app) {
  CLI::App *command =
      app.add_subcommand("demo", "Run every routine on a built-in sample table and print them");
  command->footer("Example:\n  orvandel demo\n");
  // The demo has no options of its own, so the plain function serves as callback and nothing has
  // to be kept alive for it.
  command->callback(run_demo);
}

}  // namespace orvandel_cli
