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

bool write_all(int fd, const std::string &text) {
  const char *data = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t written = ::write(fd, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  return true;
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

// A name that exists but is no regular file (/dev/null, /dev/full, a pipe)
// takes the text itself: a file renamed over it would replace it.
void write_in_place(const std::string &path, const std::string &text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
  if (fd < 0) fail(path);
  const bool written = write_all(fd, text);
  const int saved = errno;
  if (::close(fd) != 0 || !written) {
    if (!written) errno = saved;
    fail(path);
  }
}

}  // namespace

void write_output(const std::string &path, const std::string &text) {
  if (path.empty() || path == "-") {
    if (!write_all(STDOUT_FILENO, text)) fail("standard output");
    return;
  }
  struct stat target;
  if (::stat(path.c_str(), &target) == 0 && !S_ISREG(target.st_mode)) {
    write_in_place(path, text);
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
  const bool written = ::fchmod(fd, new_file_mode()) == 0 && write_all(fd, text) && ::fsync(fd) == 0;
  const int saved = errno;
  if (::close(fd) != 0 || !written || ::rename(temporary.c_str(), final_name.c_str()) != 0) {
    const int error = written ? errno : saved;
    ::unlink(temporary.c_str());
    errno = error;
    fail(path);
  }
}

}  // namespace orvandel_cli
