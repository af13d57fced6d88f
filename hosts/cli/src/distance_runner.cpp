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
#include "orvandel_parallel.h"
#endif

namespace orvandel_cli {
namespace {

enum class Kind { gdm, mismatch };

struct Job {
  Kind kind;
  const DataTable &table;
  int scale;
  const double *weights;
  double *d;
};

#if ORVANDEL_CLI_THREADED
// Below this many coefficient evaluations (about), a run is too short for a
// progress bar to be worth drawing.
constexpr double kProgressWork = 1e8;

double work_estimate(const Job &job) {
  const double n = job.table.n, m = job.table.m;
  const bool cubic = job.kind == Kind::gdm && job.scale != 3;
  return cubic ? m * n * n * n / 2.0 : m * n * n / 2.0;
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

int rows(const Job &job, int begin, int end) {
  const DataTable &t = job.table;
  return job.kind == Kind::gdm
             ? orvandel_gdm_rows(t.values.data(), t.n, t.m, job.scale, job.weights, begin, end, job.d)
             : orvandel_mismatch_rows(t.values.data(), t.n, t.m, begin, end, job.d);
}

// Chunks of rows on the host's own threads, each chunk one library call on
// one thread, while this thread draws the bar.
void matrix_with_progress(const Job &job, int threads, ProgressBar &bar) {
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
      const int result = rows(job, chunks[c].begin, chunks[c].end);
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

void run(const Job &job, const RunOptions &options, const char *title) {
  const int threads = options.threads == 0 ? available_cores() : options.threads;
  if (options.rounded && job.kind == Kind::gdm) {
#if ORVANDEL_CLI_THREADED
    const DataTable &t = job.table;
    check_status(orvandel_gdm_rounded_threaded(t.values.data(), t.n, t.m, job.scale, job.weights,
                                               job.d, threads));
    return;
#else
    throw RunError("--rounded needs the threaded library, which this build lacks");
#endif
  }
#if ORVANDEL_CLI_THREADED
  if (job.table.n >= 2 && work_estimate(job) >= kProgressWork && progress_wanted(options.quiet)) {
    ProgressBar bar(title, true);
    matrix_with_progress(job, threads, bar);
    return;
  }
#else
  (void)title;
#endif
  whole_matrix(job, threads);
}

std::vector<double> zero_matrix(const DataTable &table) {
  check_cells(table.source, "too many rows for an n x n matrix", table.n, table.n);
  return std::vector<double>(static_cast<std::size_t>(table.n) * static_cast<std::size_t>(table.n), 0.0);
}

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

bool threads_available() { return ORVANDEL_CLI_THREADED != 0; }

std::vector<double> gdm_matrix(const DataTable &table, int scale, const std::vector<double> &weights,
                               const RunOptions &options) {
  std::vector<double> d = zero_matrix(table);
  run(Job{Kind::gdm, table, scale, weights.data(), d.data()}, options, "gdm");
  return d;
}

std::vector<double> mismatch_matrix(const DataTable &table, const RunOptions &options) {
  std::vector<double> d = zero_matrix(table);
  run(Job{Kind::mismatch, table, 0, nullptr, d.data()}, options, "mismatch");
  return d;
}

}  // namespace orvandel_cli
