// Bytes to a regular file past the page cache (O_DIRECT), in aligned blocks
// that a thread of its own writes while the caller fills the next one. For
// results of gigabytes that must reach the disk before they are renamed into
// place: the kernel's cache would copy every byte once more and then write
// it back at the fsync, where direct blocks stream to the device as they
// come. Where the file system refuses direct I/O the blocks are written
// through the cache instead, with the same bytes.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <thread>

namespace orvandel_cli {

class DirectFileWriter {
 public:
  // fd: a regular file open for writing, at offset 0 and empty.
  explicit DirectFileWriter(int fd);
  ~DirectFileWriter();
  DirectFileWriter(const DirectFileWriter &) = delete;
  DirectFileWriter &operator=(const DirectFileWriter &) = delete;

  // False when the blocks could not be had (nothing is written then).
  bool ready() const { return blocks_[0] != nullptr; }

  void write(std::string_view bytes);
  // True once a write has failed (the rest is then dropped).
  bool failed();
  // Writes what is left and waits for the writer; 0, or the errno of the
  // first failed write (nothing more is written after one).
  int finish();

 private:
  void hand_over();
  void writer_loop();
  int write_block(const char *data, std::size_t size, std::uint64_t offset);

  int fd_;
  char *blocks_[2] = {nullptr, nullptr};
  int filling_ = 0;           // the block the caller fills
  std::size_t filled_ = 0;    // bytes in it
  std::uint64_t offset_ = 0;  // the file offset of the block being filled

  std::mutex mutex_;
  std::condition_variable changed_;
  bool pending_ = false;  // a block waits for the writer (or is being written)
  bool stop_ = false;
  const char *pending_data_ = nullptr;
  std::size_t pending_size_ = 0;
  std::uint64_t pending_offset_ = 0;
  int error_ = 0;
  bool direct_ = false;
  std::thread writer_;
};

}  // namespace orvandel_cli
