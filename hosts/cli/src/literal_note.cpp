#include "literal_note.h"

#include <cstdio>
#include <cstdlib>

#include "orvandel.h"
#include "progress_bar.h"
#if ORVANDEL_CLI_THREADED
#include "orvandel_parallel.h"
#endif

namespace orvandel_cli {
namespace {

// Literal coefficient evaluations (m n^3 / 2 of them) per second and thread,
// measured once on the development machine (15 cores, AVX2) on real-valued
// metric data, m = 8: n = 1500 on one thread, 1.35e10 evaluations in 0.81 s
// (1.7e10 a second); n = 6000 on all 15, 8.6e11 in 4.6 s (1.3e10 a second
// and thread). The team's rate, the lower, is the one the note is for.
constexpr double kLiteralRate = 1.3e10;
// The rounded mode's pair-variables (m n^2 / 2) per second on one core,
// writing the matrix included: n = 20,000, m = 8 takes about 1.6 s on one
// thread for the distances and as much again to bring in the matrix's pages
// (n = 6000 on 15 threads: 0.11 s for the whole run).
constexpr double kRoundedRate = 5e8;

// A test hook, not a setting: ORVANDEL_CLI_LITERAL_RATE replaces the literal
// rate, so that the tests can reach the note with a table of a few rows.
double literal_rate() {
  if (const char *text = std::getenv("ORVANDEL_CLI_LITERAL_RATE")) {
    char *end = nullptr;
    const double rate = std::strtod(text, &end);
    if (end != text && *end == '\0' && rate > 0.0) return rate;
  }
  return kLiteralRate;
}

}  // namespace

double literal_seconds(double n, double m, int threads) {
  return m * n * n * n / 2.0 / (literal_rate() * threads);
}

double rounded_seconds(double n, double m, int threads) {
  return m * n * n / 2.0 / (kRoundedRate * threads);
}

std::string literal_note_text(double n, double m, int threads) {
  const double seconds = literal_seconds(n, m, threads);
  if (!(seconds > kLongRunSeconds)) return "";
  const double fast = rounded_seconds(n, m, threads);
  char evaluations[32];
  std::snprintf(evaluations, sizeof evaluations, "%.2g", m * n * n * n / 2.0);
  return std::string("note: this table takes the literal order, ") + evaluations +
         " coefficient evaluations (m n^3 / 2): about " + time_left_text(seconds) + " on " +
         std::to_string(threads) + (threads == 1 ? " thread" : " threads") + ". --rounded takes " +
         (fast < 0.5 ? std::string("well under a second") : "about " + time_left_text(fast)) +
         ": the exact distance of the stored numbers rounded once; last bits may differ from "
         "the default literal order";
}

void note_long_literal_run(int method, const DataTable &table, const RunOptions &options) {
#if ORVANDEL_CLI_THREADED
  if (method != ORVANDEL_METHOD_LITERAL || options.rounded || table.n < 2 ||
      !progress_wanted(options.quiet))
    return;
  const std::string text = literal_note_text(table.n, table.m, team_threads(options));
  if (!text.empty()) std::fprintf(stderr, "orvandel: %s\n", text.c_str());
#else
  // Without the threaded library there is no --rounded to point to.
  (void)method, (void)table, (void)options;
#endif
}

}  // namespace orvandel_cli
