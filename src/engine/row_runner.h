// How a pass over rows runs: on the calling thread, or spread over a team
// by the threaded library. The engine hands its passes to a runner and
// never starts a thread itself.
#pragma once

#include <cstddef>

namespace orvandel {

// work(begin, end) for one sub-range; true reports a domain error.
class RowWork {
 public:
  virtual bool operator()(std::ptrdiff_t begin, std::ptrdiff_t end) const = 0;

 protected:
  ~RowWork() = default;
};

// Runs work over sub-ranges that cover [begin, end), each once, and returns
// whether any call returned true. A pass ends before run returns.
class RowRunner {
 public:
  virtual bool run(std::ptrdiff_t begin, std::ptrdiff_t end, const RowWork &work) const = 0;

 protected:
  ~RowRunner() = default;
};

// The whole range at once, on the calling thread.
class SerialRows final : public RowRunner {
 public:
  bool run(std::ptrdiff_t begin, std::ptrdiff_t end, const RowWork &work) const override {
    return begin < end && work(begin, end);
  }
};

// A callable as a RowWork.
template <typename F>
class RowWorkOf final : public RowWork {
 public:
  explicit RowWorkOf(const F &f) : f_(f) {}
  bool operator()(std::ptrdiff_t begin, std::ptrdiff_t end) const override { return f_(begin, end); }

 private:
  const F &f_;
};

template <typename F>
RowWorkOf<F> row_work(const F &f) {
  return RowWorkOf<F>(f);
}

}  // namespace orvandel
