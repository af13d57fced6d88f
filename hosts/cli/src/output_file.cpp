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

}  // namespace

void write_output(const std::string &path, const std::string &text) {
  if (path.empty() || path == "-") {
    if (!write_all(STDOUT_FILENO, text)) fail("standard output");
    return;
  }
  std::string temporary = path + ".XXXXXX";
  std::vector<char> name(temporary.begin(), temporary.end());
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());
  if (fd < 0) fail(path);
  temporary = name.data();
  const bool written = ::fchmod(fd, new_file_mode()) == 0 && write_all(fd, text) && ::fsync(fd) == 0;
  const int saved = errno;
  if (::close(fd) != 0 || !written || ::rename(temporary.c_str(), path.c_str()) != 0) {
    const int error = written ? errno : saved;
    ::unlink(temporary.c_str());
    errno = error;
    fail(path);
  }
}

}  // namespace orvandel_cli
