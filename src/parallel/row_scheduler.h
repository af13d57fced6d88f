// Hands out chunks of rows to a team of threads, the caller's own included.
#pragma once

#include <algorithm>
#include <atomic>
#include <cfenv>
#include <cstddef>
#include <thread>
#include <vector>

namespace orvandel {

// Threads that `threads` = 0 stands for: the cores this process may run on.
int available_cores();

// Runs work(begin, end) over [first, last) in chunks of `chunk` rows, taken
// in order from the top by whichever thread is free, so the long rows near
// the top spread over the team and the short ones fill the gaps at the end.
// Every thread runs under the caller's floating-point environment. If a
// thread cannot be started the others do its share. Returns true when any
// call of work returned true.
template <typename Work>
bool run_row_chunks(int threads, std::ptrdiff_t first, std::ptrdiff_t last,
                    std::ptrdiff_t chunk, const Work &work) {
  if (first >= last) return false;
  const std::ptrdiff_t chunks = (last - first + chunk - 1) / chunk;
  const std::ptrdiff_t team = std::min<std::ptrdiff_t>(threads, chunks);
  std::atomic<std::ptrdiff_t> next{first};
  std::atomic<bool> flagged{false};
  std::fenv_t caller_env;
  std::fegetenv(&caller_env);
  auto take_chunks = [&] {
    bool flag = false;
    for (;;) {
      const std::ptrdiff_t begin = next.fetch_add(chunk, std::memory_order_relaxed);
      if (begin >= last) break;
      flag |= work(begin, std::min(begin + chunk, last));
    }
    if (flag) flagged.store(true, std::memory_order_relaxed);
  };
  std::vector<std::thread> helpers;
  try {
    helpers.reserve(static_cast<std::size_t>(team - 1));
    for (std::ptrdiff_t t = 1; t < team; ++t)
      helpers.emplace_back([&] {
        std::fesetenv(&caller_env);
        take_chunks();
      });
  } catch (...) {
    // Fewer threads, same cells: the chunks go to those that run.
  }
  take_chunks();
  for (std::thread &helper : helpers) helper.join();
  return flagged.load();
}

}  // namespace orvandel
