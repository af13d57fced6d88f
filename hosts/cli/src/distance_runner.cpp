#include "distance_runner.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "input_error.h"
#include "orvandel.h"
#include "progress_bar.h"
#include "size_limits.h"
#if ORVANDEL_CLI_THREADED
#define ORVANDEL_ALLOW_DEPRECATED
#include "orvandel_compat.h"
#endif

namespace orvandel_cli {
namespace {

enum class Kind { gdm, mismatch };

// d: the n x n matrix, or the n(n-1)/2 pairs i < k row by row when condensed.
struct Job {
  Kind kind;
  const DataTable &table;
  int scale;
  const double *weights;
  double *d;
  bool condensed;
  bool rounded = false;  // gdm through the rounded entries
};

#if ORVANDEL_CLI_THREADED
// Below this many coefficient evaluations (about), a run is too short for a
// progress bar to be worth drawing.
constexpr double kProgressWork = 1e8;

// A pair-variable of the rounded mode costs about as much as this many
// literal evaluations (the rates measured in literal_note.cpp).
constexpr double kRoundedPairCost = 26.0;

double work_estimate(const Job &job) {
  const double n = job.table.n, m = job.table.m;
  const bool gdm = job.kind == Kind::gdm && job.scale != ORVANDEL_NOMINAL;
  if (gdm && job.rounded) return kRoundedPairCost * m * n * n / 2.0;
  return gdm ? m * n * n * n / 2.0 : m * n * n / 2.0;
}

// The cost of row i's pairs: one per object after it (and its diagonal cell).
double row_cost(std::ptrdiff_t n, std::ptrdiff_t i) { return static_cast<double>(n - i); }

void check_status(int status) {
  if (status == 0) return;
  if (status == ENOMEM) throw RunError("out of memory");
  throw RunError(std::string("the library refused the call: ") + std::strerror(status));
}
#endif

void whole_matrix(const Job &job, int threads) {
  const DataTable &t = job.table;
#if ORVANDEL_CLI_THREADED
  if (job.rounded) {
    check_status(job.condensed
                     ? orvandel_gdm_rounded_condensed(t.values.data(), t.n, t.m, job.scale, job.weights,
                                                      job.d, threads)
                     : orvandel_gdm_rounded_threaded(t.values.data(), t.n, t.m, job.scale, job.weights,
                                                     job.d, threads));
    return;
  }
  if (job.condensed) {
    check_status(job.kind == Kind::gdm
                     ? orvandel_gdm_condensed(t.values.data(), t.n, t.m, job.scale, job.weights,
                                              job.d, threads)
                     : orvandel_mismatch_condensed(t.values.data(), t.n, t.m, job.d, threads));
    return;
  }
  if (threads != 1) {
    check_status(job.kind == Kind::gdm
                     ? orvandel_gdm_threaded(t.values.data(), t.n, t.m, job.scale, job.weights,
                                             job.d, threads)
                     : orvandel_mismatch_threaded(t.values.data(), t.n, t.m, job.d, threads));
    return;
  }
#else
  (void)threads;
#endif
  if (job.kind == Kind::gdm) {
    // fngdm's one way to say that its self-sum array could not be had.
    errno = 0;
    fngdm(t.values.data(), &t.n, &t.m, &job.scale, job.weights, job.d);
    if (errno == ENOMEM) throw RunError("out of memory");
  } else {
    fng3(t.values.data(), &t.n, &t.m, job.d);
  }
}

#if ORVANDEL_CLI_THREADED
struct Chunk {
  int begin, end;
  double cost;
};

std::vector<Chunk> row_chunks(std::ptrdiff_t n, int threads) {
  const std::ptrdiff_t wanted = std::max<std::ptrdiff_t>(100, 8 * static_cast<std::ptrdiff_t>(threads));
  double total = 0.0;
  for (std::ptrdiff_t i = 0; i < n; ++i) total += row_cost(n, i);
  std::vector<Chunk> chunks;
  Chunk current{0, 0, 0.0};
  for (std::ptrdiff_t i = 0; i < n; ++i) {
    current.cost += row_cost(n, i);
    current.end = static_cast<int>(i + 1);
    if (current.cost >= total / static_cast<double>(wanted) || i + 1 == n) {
      chunks.push_back(current);
      current = Chunk{current.end, current.end, 0.0};
    }
  }
  return chunks;
}

// What the condensed pairs are swept from, formed once for the whole table
// before the chunks start, as the condensed entries form it: the table's
// plan (its rounded plan under --rounded), which every scale has.
struct Prepared {
  std::vector<double> plan;  // held in doubles for the plan's alignment
  std::size_t bytes = 0;
};

Prepared prepare(const Job &job, int threads) {
  Prepared p;
  const DataTable &t = job.table;
  if (!job.condensed || job.kind != Kind::gdm) return p;
  const int measure = job.rounded ? ORVANDEL_GDM_ROUNDED : ORVANDEL_GDM;
  check_status(orvandel_plan_size(measure, t.n, t.m, job.scale, &p.bytes));
  p.plan.resize(p.bytes / sizeof(double) + 1);
  check_status(orvandel_plan_prepare(measure, t.values.data(), t.n, t.m, job.scale, job.weights,
                                     p.plan.data(), p.bytes, threads));
  return p;
}

int rows(const Job &job, const Prepared &p, int begin, int end) {
  const DataTable &t = job.table;
  // The pairs straight into their condensed places, no scratch block.
  if (job.condensed)
    return job.kind == Kind::gdm
               ? orvandel_plan_sweep(p.plan.data(), p.bytes, t.n, ORVANDEL_CONDENSED, begin, end,
                                     0, 0, job.d, 0,
                                     static_cast<std::size_t>(t.n) * (t.n - 1) / 2, 1,
                                     nullptr, nullptr)
               : orvandel_mismatch_condensed_rows(t.values.data(), t.n, t.m, begin, end, job.d);
  return job.kind == Kind::gdm
             ? orvandel_gdm_rows(t.values.data(), t.n, t.m, job.scale, job.weights, begin, end, job.d)
             : orvandel_mismatch_rows(t.values.data(), t.n, t.m, begin, end, job.d);
}

// Chunks of rows on the host's own threads, each chunk one library call on
// one thread (a few block calls for the condensed pairs), while this thread
// draws the bar.
void matrix_with_progress(const Job &job, int threads, ProgressBar &bar) {
  const Prepared prepared = prepare(job, threads);
  const std::vector<Chunk> chunks = row_chunks(job.table.n, threads);
  double total = 0.0;
  for (const Chunk &c : chunks) total += c.cost;

  std::atomic<std::size_t> next{0};
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t finished = 0;
  double done = 0.0;
  int status = 0;

  auto work = [&] {
    for (std::size_t c; (c = next.fetch_add(1)) < chunks.size();) {
      const int result = rows(job, prepared, chunks[c].begin, chunks[c].end);
      std::lock_guard<std::mutex> lock(mutex);
      if (result != 0 && status == 0) status = result;
      ++finished;
      done += chunks[c].cost;
      changed.notify_one();
    }
  };

  std::vector<std::thread> team;
  for (int t = 0; t < threads; ++t) {
    try {
      team.emplace_back(work);
    } catch (const std::system_error &) {
      break;  // the threads that run take over the rest
    }
  }
  if (team.empty()) work();

  {
    std::unique_lock<std::mutex> lock(mutex);
    while (finished < chunks.size()) {
      changed.wait_for(lock, std::chrono::milliseconds(100));
      const double fraction = done / total;
      lock.unlock();
      bar.update(fraction);
      lock.lock();
    }
  }
  for (std::thread &t : team) t.join();
  bar.update(1.0);
  check_status(status);
}
#endif

void run(Job job, const RunOptions &options, const char *title) {
  const int threads = run_threads(options);
  job.rounded = options.rounded && job.kind == Kind::gdm;
#if ORVANDEL_CLI_THREADED
  // The rounded square matrix is a matter of seconds at the largest n: it
  // takes no bar, which would have to sweep it by rows.
  if (job.table.n >= 2 && (job.condensed || !job.rounded) && work_estimate(job) >= kProgressWork &&
      progress_wanted(options.quiet)) {
    ProgressBar bar(title, true);
    matrix_with_progress(job, threads, bar);
    return;
  }
#else
  (void)title;
  if (job.rounded) throw RunError("--rounded needs the threaded library, which this build lacks");
#endif
  whole_matrix(job, threads);
}

// The n x n matrix, unset: the library writes every cell off the diagonal
// (n >= 2), and set_diagonal the rest once it has.
Distances new_matrix(const DataTable &table) {
  check_cells(table.source, "too many rows for an n x n matrix", table.n, table.n);
  return Distances(static_cast<std::size_t>(table.n) * static_cast<std::size_t>(table.n));
}

// The metric and ordinal scales leave the diagonal alone; the nominal and
// mismatch ones write +0 there, as this does. Set after the call, when the
// library's threads have brought the matrix's pages in.
void set_diagonal(Distances &d, std::ptrdiff_t n) {
  for (std::ptrdiff_t i = 0; i < n; ++i) d[static_cast<std::size_t>(i * n + i)] = 0.0;
}

#if ORVANDEL_CLI_THREADED
Distances pairs_vector(const DataTable &table) {
  // The condensed entries bound n x n as the matrix routines do, though
  // they hold only the pairs.
  check_cells(table.source, "too many rows for the library's condensed pairs", table.n, table.n);
  const std::size_t n = static_cast<std::size_t>(table.n);
  return Distances(n < 2 ? 0 : n * (n - 1) / 2);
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
#endif

}  // namespace

int available_cores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return count;
  }
  const unsigned hardware = std::thread::hardware_concurrency();
  return hardware > 0 ? static_cast<int>(hardware) : 1;
}

int run_threads(const RunOptions &options) {
  return options.threads == 0 ? available_cores() : options.threads;
}

bool threads_available() { return ORVANDEL_CLI_THREADED != 0; }

Distances gdm_matrix(const DataTable &table, int scale, const std::vector<double> &weights,
                     const RunOptions &options) {
  Distances d = new_matrix(table);
  run(Job{Kind::gdm, table, scale, weights.data(), d.data(), false}, options, "gdm");
  set_diagonal(d, table.n);
  return d;
}

Distances mismatch_matrix(const DataTable &table, const RunOptions &options) {
  Distances d = new_matrix(table);
  run(Job{Kind::mismatch, table, 0, nullptr, d.data(), false}, options, "mismatch");
  set_diagonal(d, table.n);
  return d;
}

Distances gdm_condensed(const DataTable &table, int scale,
                        const std::vector<double> &weights, const RunOptions &options) {
#if ORVANDEL_CLI_THREADED
  Distances pairs = pairs_vector(table);
  run(Job{Kind::gdm, table, scale, weights.data(), pairs.data(), true}, options, "gdm");
  return pairs;
#else
  return condensed_of(gdm_matrix(table, scale, weights, options), table.n);
#endif
}

Distances mismatch_condensed(const DataTable &table, const RunOptions &options) {
#if ORVANDEL_CLI_THREADED
  Distances pairs = pairs_vector(table);
  run(Job{Kind::mismatch, table, 0, nullptr, pairs.data(), true}, options, "mismatch");
  return pairs;
#else
  return condensed_of(mismatch_matrix(table, options), table.n);
#endif
}

Distances gdm_distances(const DataTable &table, int scale,
                        const std::vector<double> &weights, const RunOptions &options,
                        bool condensed) {
  return condensed ? gdm_condensed(table, scale, weights, options)
                   : gdm_matrix(table, scale, weights, options);
}

Distances mismatch_distances(const DataTable &table, const RunOptions &options,
                             bool condensed) {
  return condensed ? mismatch_condensed(table, options) : mismatch_matrix(table, options);
}

}  // namespace orvandel_cli
