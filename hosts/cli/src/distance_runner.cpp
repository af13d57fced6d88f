#include "distance_runner.h"

#include <cerrno>
#include <cstdio>

#include "input_error.h"
#include "orvandel.h"
#include "size_limits.h"
#if ORVANDEL_CLI_THREADED
#include "literal_note.h"
#include "orvandel_parallel.h"
#include "progress_bar.h"
#include "stop_signals.h"
#endif

namespace orvandel_cli {
namespace {

enum class Kind { gdm, mismatch };

struct Job {
  Kind kind;
  const DataTable &table;
  int scale;
  const double *weights;
  bool condensed;
  const char *title;  // the progress bar's
};

// The metric and ordinal scales leave the diagonal alone; the nominal and
// mismatch ones write +0 there, as this does. Set after the call, when the
// library's threads have brought the matrix's pages in.
void set_diagonal(Distances &d, std::ptrdiff_t n) {
  for (std::ptrdiff_t i = 0; i < n; ++i) d[static_cast<std::size_t>(i * n + i)] = 0.0;
}

// The n x n matrix, unset: the library writes every cell off the diagonal
// (n >= 2), and set_diagonal the rest once it has. Sized in 64 bits: only
// memory bounds it (std::bad_alloc before any work).
Distances new_matrix(const DataTable &table) {
  return Distances(static_cast<std::size_t>(table.n) * static_cast<std::size_t>(table.n));
}

#if ORVANDEL_CLI_THREADED
// Below this many coefficient evaluations (about), a run is too short for a
// progress bar to be worth drawing.
constexpr double kProgressWork = 1e8;

// A pair-variable of the rounded mode and of the whole-table shortcut costs
// about as much as this many literal evaluations (the rounded rate measured
// in literal_note.cpp; the shortcut's, 20,000 Likert rows of 8 variables in
// about a second on one core); a nominal comparison about one.
constexpr double kRoundedPairCost = 26.0;
constexpr double kShortcutPairCost = 10.0;

// In literal evaluations: m n^3 / 2 for the literal order, the pairs'
// variables m n^2 / 2 at their cost for the methods in O(m n^2).
double work_estimate(const Job &job, const orvandel_plan_facts &facts) {
  const double n = job.table.n, m = job.table.m;
  const double pair_variables = m * n * (n - 1) / 2.0;
  switch (facts.method) {
    case ORVANDEL_METHOD_LITERAL: return pair_variables * n;
    case ORVANDEL_METHOD_ROUNDED: return pair_variables * kRoundedPairCost;
    case ORVANDEL_METHOD_ORDINAL_SHORTCUT:
    case ORVANDEL_METHOD_METRIC_SHORTCUT: return pair_variables * kShortcutPairCost;
    default: return pair_variables;
  }
}

// The table prepared once for the measure: what the sweep reads, and what
// it tells of the method before the work starts (the literal order's note
// for the default measure).
class TablePlan {
 public:
  TablePlan(int measure, const Job &job, const RunOptions &options) {
    const DataTable &t = job.table;
    check_status(orvandel_plan_size(measure, t.n, t.m, job.scale, &bytes_));
    bytes_of_plan_.resize(bytes_ / sizeof(double) + 1);  // doubles for the plan's alignment
    check_status(orvandel_plan_prepare(measure, t.values.data(), t.n, t.m, job.scale, job.weights,
                                       bytes_of_plan_.data(), bytes_, options.threads));
    check_status(orvandel_plan_info(bytes_of_plan_.data(), bytes_, &facts_));
    if (measure == ORVANDEL_GDM) note_long_literal_run(facts_.method, t, options);
  }

  const orvandel_plan_facts &facts() const { return facts_; }

  int sweep(int layout, Distances &out, int threads, orvandel_progress progress,
            void *context) const {
    return orvandel_plan_sweep(bytes_of_plan_.data(), bytes_, facts_.n, layout, 0, facts_.n, 0, 0,
                               out.data(), 0, out.size(), threads, progress, context);
  }

  int neighbours(int k, long long *index, double *distance, int threads,
                 orvandel_progress progress, void *context) const {
    return orvandel_plan_neighbors(bytes_of_plan_.data(), bytes_, facts_.n, 0, facts_.n, k, index,
                                   distance, threads, progress, context);
  }

 private:
  std::vector<double> bytes_of_plan_;
  std::size_t bytes_ = 0;
  orvandel_plan_facts facts_{};
};

// What the library's progress reports go to: the bar when one is drawn,
// and the signal that stops the sweep.
struct Watch {
  ProgressBar *bar = nullptr;
  double fraction = 0.0;
};

int on_progress(void *context, long long done, long long total) {
  Watch &watch = *static_cast<Watch *>(context);
  watch.fraction = static_cast<double>(done) / static_cast<double>(total);
  if (watch.bar != nullptr) watch.bar->update(watch.fraction);
  return SignalWatch::caught() != 0;
}

[[noreturn]] void stopped_by(int signal_number, double fraction) {
  std::fprintf(stderr, "orvandel: stopped by %s at %d%% of the distances; nothing written\n",
               signal_name(signal_number), static_cast<int>(fraction * 100.0));
  end_by_signal(signal_number);
}

// One call of the plan (the sweep or the lists, given the progress
// function and its context) under the stop signals' watch, with the bar
// when wanted and the work is long enough for one (fewer than 2 rows give
// no pairs, an estimate of 0); a signal caught meanwhile ends the tool,
// and any other failure is thrown.
template <typename Call>
void run_watched(const Job &job, const TablePlan &plan, const RunOptions &options, Call call) {
  const bool drawn =
      work_estimate(job, plan.facts()) >= kProgressWork && progress_wanted(options.quiet);
  int status = 0, signal_number = 0;
  double fraction = 0.0;
  {
    const SignalWatch signals;
    ProgressBar bar(job.title, drawn);
    Watch watch;
    if (drawn) watch.bar = &bar;
    status = call(on_progress, &watch);
    signal_number = SignalWatch::caught();
    fraction = watch.fraction;
  }  // the bar erased, the signals' handlers as they were
  if (signal_number != 0) stopped_by(signal_number, fraction);
  check_status(status);
}

void compute(const Job &job, const RunOptions &options, Distances &d) {
  const int measure = job.kind == Kind::mismatch ? ORVANDEL_MISMATCH
                      : options.rounded          ? ORVANDEL_GDM_ROUNDED
                                                 : ORVANDEL_GDM;
  const TablePlan plan(measure, job, options);
  run_watched(job, plan, options, [&](orvandel_progress progress, void *context) {
    return plan.sweep(job.condensed ? ORVANDEL_CONDENSED : ORVANDEL_SQUARE, d, options.threads,
                      progress, context);
  });
}

// The lists of every object, as compute() runs a sweep.
NeighbourLists neighbours(const Job &job, const RunOptions &options, int k,
                          NeighbourMeasure choice) {
  int measure = choice == NeighbourMeasure::rounded ? ORVANDEL_GDM_ROUNDED : ORVANDEL_GDM;
  if (choice == NeighbourMeasure::chosen) {
    int method = ORVANDEL_METHOD_LITERAL;
    check_status(orvandel_gdm_method(job.table.values.data(), job.table.n, job.table.m, job.scale,
                                     job.weights, &method));
    if (method == ORVANDEL_METHOD_LITERAL) measure = ORVANDEL_GDM_ROUNDED;
  }
  const TablePlan plan(measure, job, options);
  NeighbourLists lists;
  lists.method = plan.facts().method;
  const std::size_t entries = static_cast<std::size_t>(job.table.n) * static_cast<std::size_t>(k);
  lists.index.resize(entries);
  lists.distance.resize(entries);
  run_watched(job, plan, options, [&](orvandel_progress progress, void *context) {
    return plan.neighbours(k, lists.index.data(), lists.distance.data(), options.threads, progress,
                           context);
  });
  return lists;
}

Distances pairs_vector(const DataTable &table) {
  const std::size_t n = static_cast<std::size_t>(table.n);
  return Distances(n < 2 ? 0 : n * (n - 1) / 2);
}

Distances run(const Job &job, const RunOptions &options) {
  const double n = job.table.n;
  if (job.condensed)
    check_memory(8.0 * (n * (n - 1.0) / 2.0),
                 "the condensed result of " + std::to_string(job.table.n) + " rows");
  else
    check_memory(8.0 * n * n,
                 "the " + std::to_string(job.table.n) + " x " + std::to_string(job.table.n) +
                     " matrix",
                 " (--condensed needs half)");
  Distances d = job.condensed ? pairs_vector(job.table) : new_matrix(job.table);
  compute(job, options, d);
  if (!job.condensed) set_diagonal(d, job.table.n);
  return d;
}

#else
// The pairs i < k of the square matrix d, moved to its front in their row
// by row order: each is read before its place could be written.
Distances condensed_of(Distances d, std::ptrdiff_t n) {
  std::size_t at = 0;
  for (std::ptrdiff_t i = 0; i < n; ++i)
    for (std::ptrdiff_t k = i + 1; k < n; ++k) d[at++] = d[static_cast<std::size_t>(k * n + i)];
  d.resize(at);
  d.shrink_to_fit();
  return d;
}

Distances run(const Job &job, const RunOptions &options) {
  if (options.rounded && job.kind == Kind::gdm)
    throw RunError("--rounded needs the threaded library, which this build lacks");
  const DataTable &t = job.table;
  // fngdm and fng3 form positions in their n x n matrix from 32-bit counts.
  check_cells(t.source,
              std::string("too many rows for ") + (job.kind == Kind::gdm ? "fngdm" : "fng3") +
                  " (this build has no threaded library), which bounds n x n",
              t.n, t.n);
  check_memory(8.0 * t.n * t.n,
               "the " + std::to_string(t.n) + " x " + std::to_string(t.n) + " matrix");
  Distances d = new_matrix(t);
  if (job.kind == Kind::gdm) {
    // fngdm's one way to say that its self-sum array could not be had.
    errno = 0;
    fngdm(t.values.data(), &t.n, &t.m, &job.scale, job.weights, d.data());
    if (errno == ENOMEM) throw RunError("out of memory");
  } else {
    fng3(t.values.data(), &t.n, &t.m, d.data());
  }
  set_diagonal(d, t.n);
  return job.condensed ? condensed_of(std::move(d), t.n) : d;
}
#endif

}  // namespace

int team_threads(const RunOptions &options) {
#if ORVANDEL_CLI_THREADED
  return orvandel_team_size(options.threads);
#else
  (void)options;
  return 1;
#endif
}

bool threads_available() { return ORVANDEL_CLI_THREADED != 0; }

NeighbourLists neighbour_lists(const DataTable &table, int scale, const std::vector<double> &weights,
                               const RunOptions &options, int k, NeighbourMeasure measure) {
#if ORVANDEL_CLI_THREADED
  return neighbours(Job{Kind::gdm, table, scale, weights.data(), false, "neighbors"}, options, k,
                    measure);
#else
  (void)table, (void)scale, (void)weights, (void)options, (void)k, (void)measure;
  throw RunError("neighbors needs the threaded library, which this build lacks");
#endif
}

Distances gdm_distances(const DataTable &table, int scale,
                        const std::vector<double> &weights, const RunOptions &options,
                        bool condensed) {
  return run(Job{Kind::gdm, table, scale, weights.data(), condensed, "gdm"}, options);
}

Distances mismatch_distances(const DataTable &table, const RunOptions &options,
                             bool condensed) {
  return run(Job{Kind::mismatch, table, ORVANDEL_NOMINAL, nullptr, condensed, "mismatch"},
             options);
}

}  // namespace orvandel_cli
