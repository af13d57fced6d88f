// The threaded library's one team: the threads a call asks for (the
// calling thread one of them), the pieces of work handed out in order to
// whichever is free, and the progress reported from the calling thread
// alone, at short intervals, with the answer that stops the rest.
#pragma once

#include <algorithm>
#include <atomic>
#include <cfenv>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

namespace orvandel {

// Threads that `threads` = 0 stands for: the cores this process may run on.
int available_cores();

// threads = 0: one thread per core this process may run on.
inline int team_size(int threads) { return threads == 0 ? available_cores() : threads; }

// The team for `work` nanoseconds of one core's work, by the method's
// estimate: a thread is worth starting for a millisecond of work or more,
// and no more than team_size(threads) are started.
inline constexpr double kThreadNanoseconds = 1e6;
inline int team_for_work(int threads, double work) {
  return static_cast<int>(
      std::max(1.0, std::min<double>(team_size(threads), work / kThreadNanoseconds)));
}

// The longest the calling thread lets pass between two reports while it
// has no piece of its own to finish; a piece is about 10 ms of one core's
// work (engine/pieces.h), so reports come about every 50 to 100 ms.
inline constexpr std::chrono::milliseconds kReportInterval{50};

// A call's progress in cells, its caller's report function and the answer
// that stops it. The report runs on the calling thread only.
class Progress {
 public:
  using Report = int (*)(void *context, long long done, long long total);

  Progress(Report report, void *context, long long total)
      : report_(report), context_(context), total_(total),
        last_(std::chrono::steady_clock::now()) {}

  void add(long long cells) { done_.fetch_add(cells, std::memory_order_relaxed); }
  bool stopped() const { return stop_.load(std::memory_order_relaxed); }

  // On the calling thread: a report if the interval has passed (or, with
  // final, in any case); a non-zero answer stops the call.
  void report(bool final = false) {
    if (report_ == nullptr || total_ <= 0 || stopped()) return;
    const auto now = std::chrono::steady_clock::now();
    if (!final && now - last_ < kReportInterval) return;
    last_ = now;
    if (report_(context_, done_.load(std::memory_order_relaxed), total_) != 0)
      stop_.store(true, std::memory_order_relaxed);
  }

 private:
  Report report_;
  void *context_;
  long long total_;
  std::atomic<long long> done_{0};
  std::atomic<bool> stop_{false};
  std::chrono::steady_clock::time_point last_;
};

// Runs work(u, flag) for u in [0, units), each once, on `threads` threads,
// taken in order from the first by whichever thread is free; work returns
// the cells it wrote and sets flag where a closing reported a domain error.
// Every thread computes under the caller's floating-point environment. A
// thread that cannot be started leaves its share to the others. Stops
// handing out units once progress is stopped. Returns whether any call
// set its flag.
template <typename Work>
bool run_units(int threads, std::ptrdiff_t units, Progress &progress, const Work &work) {
  if (units <= 0) return false;
  const std::ptrdiff_t team = std::min<std::ptrdiff_t>(threads, units);
  std::atomic<std::ptrdiff_t> next{0};
  std::atomic<bool> flagged{false};
  std::mutex mutex;
  std::condition_variable finished;
  std::ptrdiff_t running = 0;
  std::fenv_t caller_env;
  std::fegetenv(&caller_env);
  auto take_units = [&](bool caller) {
    bool flag = false;
    while (!progress.stopped()) {
      const std::ptrdiff_t u = next.fetch_add(1, std::memory_order_relaxed);
      if (u >= units) break;
      progress.add(work(u, flag));
      if (caller) progress.report();
    }
    if (flag) flagged.store(true, std::memory_order_relaxed);
  };
  std::vector<std::thread> helpers;
  try {
    helpers.reserve(static_cast<std::size_t>(team - 1));
    for (std::ptrdiff_t t = 1; t < team; ++t) {
      {
        std::lock_guard<std::mutex> lock(mutex);
        ++running;
      }
      try {
        helpers.emplace_back([&] {
          std::fesetenv(&caller_env);
          take_units(false);
          std::lock_guard<std::mutex> lock(mutex);
          --running;
          finished.notify_one();
        });
      } catch (...) {
        std::lock_guard<std::mutex> lock(mutex);
        --running;
        throw;
      }
    }
  } catch (...) {
    // Fewer threads, same cells: the units go to those that run.
  }
  take_units(true);
  // The others' last units: the calling thread keeps reporting meanwhile.
  {
    std::unique_lock<std::mutex> lock(mutex);
    while (running > 0) {
      finished.wait_for(lock, kReportInterval);
      lock.unlock();
      progress.report();
      lock.lock();
    }
  }
  for (std::thread &helper : helpers) helper.join();
  return flagged.load();
}

// The same for work(begin, end) -> bool over [first, last) in chunks of
// `chunk` rows, with no progress to report.
template <typename Work>
bool run_row_chunks(int threads, std::ptrdiff_t first, std::ptrdiff_t last,
                    std::ptrdiff_t chunk, const Work &work) {
  if (first >= last) return false;
  Progress none(nullptr, nullptr, 0);
  return run_units(threads, (last - first + chunk - 1) / chunk, none,
                   [&](std::ptrdiff_t u, bool &flag) {
                     const std::ptrdiff_t begin = first + u * chunk;
                     flag |= work(begin, std::min(begin + chunk, last));
                     return 0LL;
                   });
}

}  // namespace orvandel
