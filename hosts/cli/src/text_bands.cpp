#include "text_bands.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace orvandel_cli {

char *TextBuffer::room(std::size_t bytes) {
  if (capacity_ - size_ < bytes) {
    const std::size_t capacity = std::max(size_ + bytes, 2 * capacity_);
    std::unique_ptr<char[]> grown(new char[capacity]);
    if (size_ > 0) std::memcpy(grown.get(), data_.get(), size_);
    data_ = std::move(grown);
    capacity_ = capacity;
  }
  return data_.get() + size_;
}

void TextBuffer::append(std::string_view text) {
  char *at = room(text.size());
  std::memcpy(at, text.data(), text.size());
  commit(at + text.size());
}

namespace {

// The bands between formatting and writing: band b in slot b % slots.
class Bands {
 public:
  Bands(std::ptrdiff_t bands, std::ptrdiff_t slots,
        const std::function<void(std::ptrdiff_t, TextBuffer &)> &format)
      : bands_(bands), slots_(slots), format_(format),
        text_(static_cast<std::size_t>(slots)), ready_(static_cast<std::size_t>(slots), false) {}

  // A formatting thread: the next band whose slot is free, until there is
  // none or the work stops.
  void format_bands() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return stop_ || next_format_ >= bands_ || slot_free(); });
      if (stop_ || next_format_ >= bands_) return;
      format_next(lock);
    }
  }

  // The calling thread: each band written in its turn; it formats too
  // when no band is ready and no other thread is there to do it.
  void write_all(OutputSink &sink, bool alone) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (next_write_ < bands_ && !stop_) {
      const std::size_t slot = static_cast<std::size_t>(next_write_ % slots_);
      if (ready_[slot]) {
        lock.unlock();
        sink.write(text_[slot].view());
        const bool failed = sink.failed();
        lock.lock();
        ready_[slot] = false;
        ++next_write_;
        if (failed) stop_ = true;
        changed_.notify_all();
      } else if (alone && next_format_ < bands_ && slot_free()) {
        format_next(lock);
      } else {
        changed_.wait(lock);
      }
    }
    stop_ = true;
    changed_.notify_all();
  }

  void stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    changed_.notify_all();
  }

  void rethrow() const {
    if (error_) std::rethrow_exception(error_);
  }

 private:
  bool slot_free() const { return next_format_ < next_write_ + slots_; }

  // Takes the next band and formats it with the lock released.
  void format_next(std::unique_lock<std::mutex> &lock) {
    const std::ptrdiff_t band = next_format_++;
    const std::size_t slot = static_cast<std::size_t>(band % slots_);
    lock.unlock();
    std::exception_ptr error;
    try {
      text_[slot].clear();
      format_(band, text_[slot]);
    } catch (...) {
      error = std::current_exception();
    }
    lock.lock();
    if (error) {
      if (!error_) error_ = error;
      stop_ = true;
    } else {
      ready_[slot] = true;
    }
    changed_.notify_all();
  }

  const std::ptrdiff_t bands_, slots_;
  const std::function<void(std::ptrdiff_t, TextBuffer &)> &format_;
  std::vector<TextBuffer> text_;
  std::vector<bool> ready_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::ptrdiff_t next_format_ = 0, next_write_ = 0;
  bool stop_ = false;
  std::exception_ptr error_;
};

}  // namespace

void write_bands(OutputSink &sink, std::ptrdiff_t bands, int threads,
                 const std::function<void(std::ptrdiff_t band, TextBuffer &text)> &format) {
  if (threads <= 1 || bands <= 1) {
    TextBuffer text;
    for (std::ptrdiff_t b = 0; b < bands && !sink.failed(); ++b) {
      text.clear();
      format(b, text);
      sink.write(text.view());
    }
    return;
  }
  const int helpers = static_cast<int>(std::min<std::ptrdiff_t>(threads, bands));
  Bands state(bands, 2 * static_cast<std::ptrdiff_t>(helpers), format);
  std::vector<std::thread> team;
  try {
    for (int t = 0; t < helpers; ++t) team.emplace_back([&state] { state.format_bands(); });
  } catch (const std::system_error &) {
    // The threads that run take the bands; the calling thread helps.
  }
  try {
    state.write_all(sink, team.size() < static_cast<std::size_t>(helpers));
  } catch (...) {
    state.stop();
    for (std::thread &thread : team) thread.join();
    throw;
  }
  for (std::thread &thread : team) thread.join();
  state.rethrow();
}

}  // namespace orvandel_cli
