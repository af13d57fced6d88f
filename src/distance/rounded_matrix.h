// The whole matrix of the correctly rounded distance, on one thread or a
// team: the pairs into the cells below the diagonal, then the mirror.
#pragma once

#include "distance/gdm_rounded.h"
#include "engine/shortcut.h"

namespace orvandel {

// Rows and columns of the pairs' blocks: with m = 50 a block's column
// records (y in two parts) take 200 KiB.
inline constexpr std::ptrdiff_t kRoundedBlockRows = 64;
inline constexpr std::ptrdiff_t kRoundedBlockColumns = 4 * kRoundedLanes;

template <typename OverRows>
bool rounded_matrix(const RoundedKernels &kernels, const RoundedPlan &plan, double *d,
                    OverRows over_rows) {
  const std::ptrdiff_t n = plan.n;
  if (plan.outcome == RoundedOutcome::nothing) return false;
  if (plan.outcome == RoundedOutcome::all_nan) {
    const double nan = __builtin_nan("");
    over_rows(0, n, [&](std::ptrdiff_t begin, std::ptrdiff_t end) {
      for (std::ptrdiff_t i = begin; i < end; ++i)
        for (std::ptrdiff_t k = i + 1; k < n; ++k) d[i * n + k] = nan;
      return false;
    });
  } else {
    // Blocks of rows by tiles of columns, so that a tile's records stay in
    // the cache for all the rows of a block; each row's cells in runs.
    const bool domain_error = over_rows(0, n, [&](std::ptrdiff_t begin, std::ptrdiff_t end) {
      bool flag = false;
      for (std::ptrdiff_t i0 = begin; i0 < end; i0 += kRoundedBlockRows) {
        const std::ptrdiff_t i1 = end - i0 < kRoundedBlockRows ? end : i0 + kRoundedBlockRows;
        for (std::ptrdiff_t k0 = i0 + 1; k0 < n; k0 += kRoundedBlockColumns) {
          const std::ptrdiff_t k1 = n - k0 < kRoundedBlockColumns ? n : k0 + kRoundedBlockColumns;
          for (std::ptrdiff_t i = i0; i < i1 && i + 1 < k1; ++i) {
            const std::ptrdiff_t first = k0 > i + 1 ? k0 : i + 1;
            flag |= rounded_pair_row(kernels, plan, i, first, k1, d + i * n + first);
          }
        }
      }
      return flag;
    });
    over_rows(0, n, [&](std::ptrdiff_t begin, std::ptrdiff_t end) {
      mirror_rows(n, begin, end, d);
      return false;
    });
    return domain_error;
  }
  over_rows(0, n, [&](std::ptrdiff_t begin, std::ptrdiff_t end) {
    mirror_rows(n, begin, end, d);
    return false;
  });
  return plan.edom;
}

}  // namespace orvandel
