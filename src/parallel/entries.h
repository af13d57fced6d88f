// What the entries of the threaded library share: the checks made before
// anything is written, the team a thread count asks for, the self-sums.
#pragma once

#include <cerrno>
#include <climits>
#include <cstdint>

#include "core/gdm_kernels.h"
#include "engine/walker.h"
#include "parallel/row_scheduler.h"

namespace orvandel {

// EINVAL for a negative count or thread count, or n*n or n*m past the
// 32-bit positions of the arrays.
inline int check_counts(int n, int m, int threads) {
  if (n < 0 || m < 0 || threads < 0) return EINVAL;
  if (static_cast<std::int64_t>(n) * n > INT_MAX) return EINVAL;
  if (static_cast<std::int64_t>(n) * m > INT_MAX) return EINVAL;
  return 0;
}

// The same for the entries that never hold the whole matrix (blocks,
// self-sums, plans): only the table's n*m positions are bounded.
inline int check_table(int n, int m, int threads) {
  if (n < 0 || m < 0 || threads < 0) return EINVAL;
  if (static_cast<std::int64_t>(n) * m > INT_MAX) return EINVAL;
  return 0;
}

// EINVAL unless 0 <= begin <= end <= n.
inline int check_range(int n, int begin, int end) {
  return (begin < 0 || end < begin || end > n) ? EINVAL : 0;
}

// EINVAL for a bad row or column range, ld < max(1, rows) or ld * columns
// past 2^31 - 1.
inline int check_block(int n, int row_begin, int row_end, int col_begin, int col_end, int ld) {
  if (check_range(n, row_begin, row_end) || check_range(n, col_begin, col_end)) return EINVAL;
  const int rows = row_end - row_begin;
  if (ld < (rows > 1 ? rows : 1)) return EINVAL;
  if (static_cast<std::int64_t>(ld) * (col_end - col_begin) > INT_MAX) return EINVAL;
  return 0;
}

inline CellBlock cell_block(int row_begin, int row_end, int col_begin, int col_end, double *block,
                            int ld) {
  return CellBlock{row_begin, row_end, col_begin, col_end, block, ld};
}

// threads = 0: one thread per core this process may run on.
inline int team_size(int threads) { return threads == 0 ? available_cores() : threads; }

// Objects whose self-sums a thread forms at a time.
inline constexpr std::ptrdiff_t kSelfSumChunk = 64;

// self[o] for o in [begin, n), spread over the team.
inline void spread_self_sums(const GdmKernels &kernels, const GdmInput &in, std::ptrdiff_t begin,
                             int team, double *self) {
  run_row_chunks(team, begin, in.n, kSelfSumChunk, [&](std::ptrdiff_t b, std::ptrdiff_t e) {
    kernels.self_sums(in, b, e, self);
    return false;
  });
}

}  // namespace orvandel
