#include "direct_file_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace orvandel_cli {
namespace {

// Block size and alignment: 4 KiB covers every device's logical block.
constexpr std::size_t kAlignment = 4096;
// Two blocks of 4 MiB: large enough for the device to stream, small beside
// the gigabyte results this is for (the tool's peak stays near its result).
constexpr std::size_t kBlockBytes = std::size_t{4} << 20;

}  // namespace

DirectFileWriter::DirectFileWriter(int fd) : fd_(fd) {
  for (char *&block : blocks_) {
    void *memory = nullptr;
    if (::posix_memalign(&memory, kAlignment, kBlockBytes) != 0) return;
    block = static_cast<char *>(memory);
  }
  const int flags = ::fcntl(fd_, F_GETFL);
  direct_ = flags >= 0 && ::fcntl(fd_, F_SETFL, flags | O_DIRECT) == 0;
  try {
    writer_ = std::thread([this] { writer_loop(); });
  } catch (const std::system_error &) {
    // No thread: each block is written by the caller as it fills.
  }
}

DirectFileWriter::~DirectFileWriter() {
  if (writer_.joinable()) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    writer_.join();
  }
  std::free(blocks_[0]);
  std::free(blocks_[1]);
}

int DirectFileWriter::write_block(const char *data, std::size_t size, std::uint64_t offset) {
  // A tail short of the alignment, or a file system that refuses direct
  // I/O when it comes to it, goes through the cache.
  if (direct_ && size % kAlignment != 0) {
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags >= 0) ::fcntl(fd_, F_SETFL, flags & ~O_DIRECT);
    direct_ = false;
  }
  while (size > 0) {
    const ssize_t written = ::pwrite(fd_, data, size, static_cast<off_t>(offset));
    if (written < 0) {
      if (errno == EINTR) continue;
      if (errno == EINVAL && direct_) {
        const int flags = ::fcntl(fd_, F_GETFL);
        if (flags >= 0 && ::fcntl(fd_, F_SETFL, flags & ~O_DIRECT) == 0) {
          direct_ = false;
          continue;
        }
      }
      return errno;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
    offset += static_cast<std::uint64_t>(written);
  }
  return 0;
}

void DirectFileWriter::writer_loop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return pending_ || stop_; });
    if (!pending_) return;
    const char *data = pending_data_;
    const std::size_t size = pending_size_;
    const std::uint64_t offset = pending_offset_;
    const bool failed = error_ != 0;
    lock.unlock();
    const int error = failed ? 0 : write_block(data, size, offset);
    lock.lock();
    if (error != 0 && error_ == 0) error_ = error;
    pending_ = false;
    changed_.notify_all();
  }
}

// Gives the filled block to the writer once it is done with the other one,
// and turns to that one.
void DirectFileWriter::hand_over() {
  if (filled_ == 0) return;
  if (!writer_.joinable()) {
    if (error_ == 0) error_ = write_block(blocks_[filling_], filled_, offset_);
  } else {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !pending_; });
    pending_ = true;
    pending_data_ = blocks_[filling_];
    pending_size_ = filled_;
    pending_offset_ = offset_;
    lock.unlock();
    changed_.notify_all();
    filling_ = 1 - filling_;
  }
  offset_ += filled_;
  filled_ = 0;
}

void DirectFileWriter::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t take = std::min(bytes.size(), kBlockBytes - filled_);
    std::memcpy(blocks_[filling_] + filled_, bytes.data(), take);
    filled_ += take;
    bytes.remove_prefix(take);
    if (filled_ == kBlockBytes) hand_over();
  }
}

int DirectFileWriter::finish() {
  hand_over();
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return !pending_; });
  return error_;
}

bool DirectFileWriter::failed() {
  std::lock_guard<std::mutex> lock(mutex_);
  return error_ != 0;
}

}  // namespace orvandel_cli
