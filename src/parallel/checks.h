// The checks the threaded library's entries make before anything is
// written: counts, thread counts, regions against the caller's buffer.
#pragma once

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>

namespace orvandel {

// EINVAL for a negative count or thread count, or n*m past the 32-bit
// positions of the table.
inline int check_table(int n, int m, int threads) {
  if (n < 0 || m < 0 || threads < 0) return EINVAL;
  if (static_cast<std::int64_t>(n) * m > INT_MAX) return EINVAL;
  return 0;
}

// EINVAL unless 0 <= begin <= end <= n.
inline int check_range(int n, int begin, int end) {
  return (begin < 0 || end < begin || end > n) ? EINVAL : 0;
}

// Doubles from the first pair of row 0 to the last of row `rows` - 1 in
// the condensed order.
inline std::uint64_t condensed_doubles(std::int64_t n, std::int64_t rows) {
  return static_cast<std::uint64_t>(rows * n - rows * (rows + 1) / 2);
}

}  // namespace orvandel
