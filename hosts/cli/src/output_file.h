// Where a result goes: standard output, or a file that appears whole or not
// at all (written beside its final name, then renamed over it; SIGINT,
// SIGTERM, SIGHUP and SIGQUIT remove the file being written before they end
// the process). A result is streamed through a buffer, so that no second
// copy of it is ever held.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orvandel_cli {

// Bytes on their way to one file descriptor. After a failed write it keeps
// the error and writes nothing more.
class DirectFileWriter;

class OutputSink {
 public:
  // direct: fd is a new, empty regular file for a large result, written past
  // the page cache (see direct_file_writer.h).
  explicit OutputSink(int fd, bool direct = false);
  ~OutputSink();
  OutputSink(const OutputSink &) = delete;
  OutputSink &operator=(const OutputSink &) = delete;

  void write(std::string_view bytes);
  void write(char byte) { write(std::string_view(&byte, 1)); }
  // Writes what the buffer holds; false (errno set) after any failed write.
  bool flush();
  // True once a write has failed: what comes after it is dropped.
  bool failed() const;

 private:
  void write_through(const char *data, std::size_t size);

  int fd_;
  std::string buffer_;
  int error_ = 0;
  std::unique_ptr<DirectFileWriter> direct_;
};

// path "" or "-" is standard output. `produce` writes the result into the
// sink. Throws InputError when the file cannot be written; the final name
// is then left as it was. bulk: the result runs to more than some tens of
// megabytes (a file then goes past the page cache, a pipe gets a larger
// buffer).
void write_output(const std::string &path, const std::function<void(OutputSink &)> &produce,
                  bool bulk = false);
void write_output(const std::string &path, const std::string &text);

// Throws InputError when `path` (an existing regular file, reached through
// any links) is one of the input files: the same device and inode.
void check_output_is_no_input(const std::string &path, const std::vector<std::string> &inputs);

}  // namespace orvandel_cli
