#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "input_error.h"

namespace orvandel_cli {
namespace {

constexpr std::size_t kBufferBytes = std::size_t{1} << 20;

[[noreturn]] void fail(const std::string &path) {
  throw InputError("cannot write " + path + ": " + std::strerror(errno));
}

// The mode a new file gets from open(): 0666 less the umask.
mode_t new_file_mode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// Runs `produce` into fd and flushes; false (errno set) when a write failed.
bool produce_into(int fd, const std::function<void(OutputSink &)> &produce) {
  OutputSink sink(fd);
  produce(sink);
  return sink.flush();
}

// A name that exists but is no regular file (/dev/null, /dev/full, a pipe)
// takes the bytes itself: a file renamed over it would replace it.
void write_in_place(const std::string &path, const std::function<void(OutputSink &)> &produce) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
  if (fd < 0) fail(path);
  bool written = false;
  try {
    written = produce_into(fd, produce);
  } catch (...) {
    ::close(fd);
    throw;
  }
  const int saved = errno;
  if (::close(fd) != 0 || !written) {
    if (!written) errno = saved;
    fail(path);
  }
}

}  // namespace

OutputSink::OutputSink(int fd) : fd_(fd) { buffer_.reserve(kBufferBytes); }

void OutputSink::write(std::string_view bytes) {
  if (error_ != 0) return;
  if (buffer_.size() + bytes.size() > kBufferBytes) {
    write_through(buffer_.data(), buffer_.size());
    buffer_.clear();
    // Large blocks (a matrix of doubles) go out as they are, uncopied.
    if (bytes.size() >= kBufferBytes) {
      write_through(bytes.data(), bytes.size());
      return;
    }
  }
  buffer_.append(bytes);
}

bool OutputSink::flush() {
  write_through(buffer_.data(), buffer_.size());
  buffer_.clear();
  if (error_ != 0) errno = error_;
  return error_ == 0;
}

void OutputSink::write_through(const char *data, std::size_t size) {
  while (size > 0 && error_ == 0) {
    const ssize_t written = ::write(fd_, data, size);
    if (written < 0) {
      if (errno != EINTR) error_ = errno;
      continue;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
}

void write_output(const std::string &path, const std::function<void(OutputSink &)> &produce) {
  if (path.empty() || path == "-") {
    if (!produce_into(STDOUT_FILENO, produce)) fail("standard output");
    return;
  }
  struct stat target;
  if (::stat(path.c_str(), &target) == 0 && !S_ISREG(target.st_mode)) {
    write_in_place(path, produce);
    return;
  }
  // A symbolic link keeps pointing at the file it names, which is replaced.
  std::string final_name = path;
  if (char *resolved = ::realpath(path.c_str(), nullptr)) {
    final_name = resolved;
    std::free(resolved);
  }
  std::string temporary = final_name + ".XXXXXX";
  std::vector<char> name(temporary.begin(), temporary.end());
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());
  if (fd < 0) fail(path);
  temporary = name.data();
  bool written = false;
  try {
    written = ::fchmod(fd, new_file_mode()) == 0 && produce_into(fd, produce) && ::fsync(fd) == 0;
  } catch (...) {
    ::close(fd);
    ::unlink(temporary.c_str());
    throw;
  }
  const int saved = errno;
  if (::close(fd) != 0 || !written || ::rename(temporary.c_str(), final_name.c_str()) != 0) {
    const int error = written ? errno : saved;
    ::unlink(temporary.c_str());
    errno = error;
    fail(path);
  }
}

void write_output(const std::string &path, const std::string &text) {
  write_output(path, [&text](OutputSink &sink) { sink.write(text); });
}

}  // namespace orvandel_cli
