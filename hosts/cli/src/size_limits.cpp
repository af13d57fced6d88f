/*
 * Two independent guards that return silently or throw: one compares a byte estimate with a fresh
 * reading of /proc/meminfo, the other multiplies two counts in 64 bits. They share no state, so
 * either can be called alone, in any order.
 */
#include "size_limits.h"

#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>

#include "input_error.h"

namespace orvandel_cli {
namespace {

std::optional<double> available_bytes() {
  std::ifstream info("/proc/meminfo");
  std::optional<double> available;
  double swap = 0.0;
  std::string line;
  while (std::getline(info, line)) {
    std::istringstream fields(line);
    std::string name;
    double kib = 0.0;
    if (!(fields >> name >> kib)) continue;
    if (name == "MemAvailable:") available = kib * 1024.0;
    if (name == "SwapFree:") swap = kib * 1024.0;
  }
  // Swap alone is no answer: without a MemAvailable line, or without the file, the result is empty
  // and check_memory lets the request pass.
  if (!available) return std::nullopt;
  return *available + swap;
}

std::string gib(double bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", bytes / 1073741824.0);
  return text;
}

}  // namespace

void check_memory(double bytes, const std::string &what, const std::string &advice) {
  // A small result is not worth the reading.
  if (bytes < 64.0 * 1048576.0) return;
  const std::optional<double> have = available_bytes();
  if (have && bytes > *have)
    throw RunError("out of memory: " + what + " needs " + gib(bytes) +
                   " GiB, and this machine has " + gib(*have) + " GiB of memory available" +
                   advice);
}

void check_cells(const std::string &source, const std::string &what, std::int64_t a,
                 std::int64_t b) {
  // Both factors are row or column counts of a table held in memory, so the
  // product cannot overflow 64 bits.
  const std::int64_t product = a * b;
  // Each factor is tested by itself because a zero hides the other: 3,000,000,000 x 0 has product
  // 0, yet is refused.
  if (a > kMaxCells || b > kMaxCells || product > kMaxCells) {
    throw InputError(source + ": " + what + ": " + std::to_string(a) + " x " + std::to_string(b) +
                     " = " + std::to_string(product) + ", past the limit of " +
                     std::to_string(kMaxCells));
  }
}

}  // namespace orvandel_cli
