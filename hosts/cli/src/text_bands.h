// Text made in bands on several threads and written in their order: each
// thread formats a band into a buffer of its own, while the calling thread
// writes the bands to the sink as each one's turn comes. At most two bands
// a thread are held at a time, so the text is never held whole.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

#include "output_file.h"

namespace orvandel_cli {

// About this much text a band, so that a band is worth a thread's turn and
// a few of them a thread stay within the caches' reach of the writer.
inline constexpr std::size_t kBandBytes = std::size_t{1} << 20;

// Bytes of a band, grown as it is filled.
class TextBuffer {
 public:
  // Room for `bytes` more at the end; `commit` then tells where the text
  // written there ends.
  char *room(std::size_t bytes);
  void commit(const char *end) { size_ = static_cast<std::size_t>(end - data_.get()); }
  void append(std::string_view text);
  void clear() { size_ = 0; }
  std::string_view view() const { return std::string_view(data_.get(), size_); }

 private:
  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0, capacity_ = 0;
};

// format(b, text) for b in [0, bands), the texts written to the sink in
// the order of b. threads <= 1: one band after another on the calling
// thread. Otherwise `threads` threads format (fewer where they cannot be
// started: the calling thread then formats too) and the calling thread
// writes. An exception from format is rethrown here once the threads have
// stopped; after a failed write no more bands are formatted.
void write_bands(OutputSink &sink, std::ptrdiff_t bands, int threads,
                 const std::function<void(std::ptrdiff_t band, TextBuffer &text)> &format);

}  // namespace orvandel_cli
