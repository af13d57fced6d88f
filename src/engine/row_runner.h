// How a pass over rows runs: on the calling thread, or spread over a team
// by the threaded library. The engine hands its passes to a runner and
// never starts a thread itself. Both are plain (context, function) pairs,
// so that no type information is needed across the libraries' objects.
#pragma once

#include <cstddef>

namespace orvandel {

// work(begin, end) for one sub-range; true reports a domain error. Holds a
// reference to the callable, which must outlive it.
class RowWork {
 public:
  template <typename F>
  explicit RowWork(const F &f) : f_(&f), call_(&call<F>) {}
  bool operator()(std::ptrdiff_t begin, std::ptrdiff_t end) const { return call_(f_, begin, end); }

 private:
  template <typename F>
  static bool call(const void *f, std::ptrdiff_t begin, std::ptrdiff_t end) {
    return (*static_cast<const F *>(f))(begin, end);
  }
  const void *f_;
  bool (*call_)(const void *, std::ptrdiff_t, std::ptrdiff_t);
};

// run(begin, end, work) runs work over sub-ranges that cover [begin, end),
// each once, and returns whether any call returned true; a pass ends before
// run returns. Holds a reference to the callable, which must outlive it.
class RowRunner {
 public:
  template <typename F>
  explicit RowRunner(const F &f) : f_(&f), call_(&call<F>) {}
  bool run(std::ptrdiff_t begin, std::ptrdiff_t end, const RowWork &work) const {
    return call_(f_, begin, end, work);
  }

  // The whole range at once, on the calling thread.
  static RowRunner serial() { return RowRunner(); }

 private:
  RowRunner() : f_(nullptr), call_(&serial_call) {}
  template <typename F>
  static bool call(const void *f, std::ptrdiff_t begin, std::ptrdiff_t end, const RowWork &work) {
    return (*static_cast<const F *>(f))(begin, end, work);
  }
  static bool serial_call(const void *, std::ptrdiff_t begin, std::ptrdiff_t end,
                          const RowWork &work) {
    return begin < end && work(begin, end);
  }
  const void *f_;
  bool (*call_)(const void *, std::ptrdiff_t, std::ptrdiff_t, const RowWork &);
};

}  // namespace orvandel
