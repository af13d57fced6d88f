#include "output_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "direct_file_writer.h"
#include "input_error.h"
#include "stop_signals.h"

namespace orvandel_cli {
namespace {

constexpr std::size_t kBufferBytes = std::size_t{1} << 20;

// The temporary file being written, for the signal handler to remove: a
// signal that ends the process mid-write leaves no file behind. Set and
// cleared only while the signals are blocked.
char temporary_path[4096];
volatile sig_atomic_t temporary_exists = 0;

extern "C" void remove_temporary_and_die(int signal_number) {
  if (temporary_exists) ::unlink(temporary_path);
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

void install_cleanup_handlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (const int signal_number : kStopSignals) {
    struct sigaction old_action;
    // A signal the caller ignores (a shell's background job and SIGINT)
    // stays ignored.
    if (::sigaction(signal_number, nullptr, &old_action) != 0 || old_action.sa_handler == SIG_IGN)
      continue;
    struct sigaction action {};
    action.sa_handler = remove_temporary_and_die;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(signal_number, &action, nullptr);
  }
}

// Blocks the cleanup signals for its lifetime.
class SignalsBlocked {
 public:
  SignalsBlocked() {
    sigset_t set;
    ::sigemptyset(&set);
    for (const int signal_number : kStopSignals) ::sigaddset(&set, signal_number);
    ::pthread_sigmask(SIG_BLOCK, &set, &old_);
  }
  ~SignalsBlocked() { ::pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  SignalsBlocked(const SignalsBlocked &) = delete;
  SignalsBlocked &operator=(const SignalsBlocked &) = delete;

 private:
  sigset_t old_;
};

// mkstemp on `name`, the file registered for removal on a signal.
int create_temporary(std::vector<char> &name) {
  const SignalsBlocked blocked;
  const int fd = ::mkstemp(name.data());
  if (fd >= 0 && name.size() <= sizeof temporary_path) {
    std::memcpy(temporary_path, name.data(), name.size());
    temporary_exists = 1;
  }
  return fd;
}

// Renames (rename true) or removes the temporary file, which the signal
// handler then leaves alone; false (errno set) when the rename failed.
bool finish_temporary(const std::string &temporary, const std::string &final_name, bool rename) {
  const SignalsBlocked blocked;
  const bool renamed = rename && ::rename(temporary.c_str(), final_name.c_str()) == 0;
  const int error = errno;
  if (!renamed) ::unlink(temporary.c_str());
  temporary_exists = 0;
  errno = error;
  return renamed;
}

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
bool produce_into(int fd, const std::function<void(OutputSink &)> &produce, bool direct = false) {
  OutputSink sink(fd, direct);
  produce(sink);
  return sink.flush();
}

// A pipe's buffer of 64 KiB makes a reader and this process take turns a
// few thousand times a second; 1 MiB (the unprivileged limit) lets a large
// result flow. Left as it is where the kernel refuses.
void widen_pipe(int fd) {
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISFIFO(info.st_mode)) return;
  constexpr int kPipeBytes = 1 << 20;
  if (::fcntl(fd, F_GETPIPE_SZ) < kPipeBytes) ::fcntl(fd, F_SETPIPE_SZ, kPipeBytes);
}

// A write past the file size limit (ulimit -f) fails with EFBIG, told as a
// full disk is, instead of ending the process with SIGXFSZ mid-file.
void refuse_writes_past_the_size_limit() { ::signal(SIGXFSZ, SIG_IGN); }

// The name a result replaces: links followed to the file they name, which
// need not exist yet (a dangling link gets its file, as a link to a file
// has it replaced). A link that leads round in a loop fails with ELOOP.
std::string linked_name(const std::string &path) {
  std::string name = path;
  // The kernel's own limit on the links of one path.
  for (int links = 0;; ++links) {
    struct stat info;
    if (::lstat(name.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) break;
    if (links == 40) {
      errno = ELOOP;
      fail(path);
    }
    char target[PATH_MAX];
    const ssize_t size = ::readlink(name.c_str(), target, sizeof target);
    if (size < 0) fail(path);
    if (static_cast<std::size_t>(size) == sizeof target) {
      errno = ENAMETOOLONG;
      fail(path);
    }
    const std::string text(target, static_cast<std::size_t>(size));
    const std::size_t slash = name.rfind('/');
    name = text[0] == '/' || slash == std::string::npos ? text : name.substr(0, slash + 1) + text;
  }
  if (char *resolved = ::realpath(name.c_str(), nullptr)) {
    name = resolved;
    std::free(resolved);
  }
  return name;
}

// A name that exists but is no regular file (/dev/null, /dev/full, a pipe)
// takes the bytes itself: a file renamed over it would replace it.
void write_in_place(const std::string &path, const std::function<void(OutputSink &)> &produce,
                    bool bulk) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
  if (fd < 0) fail(path);
  if (bulk) widen_pipe(fd);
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

OutputSink::OutputSink(int fd, bool direct) : fd_(fd) {
  if (direct) {
    direct_ = std::make_unique<DirectFileWriter>(fd);
    if (direct_->ready()) return;
    direct_.reset();
  }
  buffer_.reserve(kBufferBytes);
}

OutputSink::~OutputSink() = default;

void OutputSink::write(std::string_view bytes) {
  if (error_ != 0) return;
  if (direct_) {
    direct_->write(bytes);
    return;
  }
  // Large blocks (a matrix of doubles, a band of text) go out as they
  // are, uncopied, after what the buffer holds.
  if (buffer_.size() + bytes.size() > kBufferBytes || bytes.size() >= kBufferBytes / 4) {
    write_through(buffer_.data(), buffer_.size());
    buffer_.clear();
    if (bytes.size() >= kBufferBytes / 4) {
      write_through(bytes.data(), bytes.size());
      return;
    }
  }
  buffer_.append(bytes);
}

bool OutputSink::flush() {
  if (direct_) {
    if (const int error = direct_->finish(); error != 0 && error_ == 0) error_ = error;
    if (error_ != 0) errno = error_;
    return error_ == 0;
  }
  write_through(buffer_.data(), buffer_.size());
  buffer_.clear();
  if (error_ != 0) errno = error_;
  return error_ == 0;
}

bool OutputSink::failed() const { return error_ != 0 || (direct_ && direct_->failed()); }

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

void write_output(const std::string &path, const std::function<void(OutputSink &)> &produce,
                  bool bulk) {
  refuse_writes_past_the_size_limit();
  if (path.empty() || path == "-") {
    if (bulk) widen_pipe(STDOUT_FILENO);
    if (!produce_into(STDOUT_FILENO, produce)) fail("standard output");
    return;
  }
  struct stat target;
  if (::stat(path.c_str(), &target) == 0 && !S_ISREG(target.st_mode)) {
    write_in_place(path, produce, bulk);
    return;
  }
  // A symbolic link keeps pointing at the file it names, which is replaced.
  const std::string final_name = linked_name(path);
  // A file replaced keeps its permission bits; a new one gets open()'s.
  const bool replacing = ::stat(final_name.c_str(), &target) == 0;
  const mode_t mode = replacing ? (target.st_mode & 07777) : new_file_mode();
  install_cleanup_handlers();
  std::string temporary = final_name + ".XXXXXX";
  std::vector<char> name(temporary.begin(), temporary.end());
  name.push_back('\0');
  const int fd = create_temporary(name);
  if (fd < 0) fail(path);
  temporary = name.data();
  bool written = false;
  try {
    written = ::fchmod(fd, mode) == 0 && produce_into(fd, produce, bulk) && ::fsync(fd) == 0;
  } catch (...) {
    ::close(fd);
    finish_temporary(temporary, final_name, false);
    throw;
  }
  const int saved = errno;
  const bool closed = ::close(fd) == 0;
  if (!written) errno = saved;
  if (!written || !closed) {
    finish_temporary(temporary, final_name, false);
    fail(path);
  }
  if (!finish_temporary(temporary, final_name, true)) fail(path);
}

void check_output_is_no_input(const std::string &path, const std::vector<std::string> &inputs) {
  struct stat output;
  if (path.empty() || path == "-" || ::stat(path.c_str(), &output) != 0 || !S_ISREG(output.st_mode))
    return;
  for (const std::string &input : inputs) {
    struct stat file;
    if (input.empty() || input == "-" || ::stat(input.c_str(), &file) != 0) continue;
    if (file.st_dev == output.st_dev && file.st_ino == output.st_ino)
      throw InputError("-o " + path + ": the same file as the input " + input +
                       ", which the result would replace (choose another output)");
  }
}

void write_output(const std::string &path, const std::string &text) {
  write_output(path, [&text](OutputSink &sink) { sink.write(text); });
}

}  // namespace orvandel_cli
