// A harness's verdict on a bad result: say what differs and abort, which
// libFuzzer reports as a finding and saves the input for.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace fuzz_support {

[[noreturn]] inline void fail(const char *format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
  std::abort();
}

}  // namespace fuzz_support
