// The whole matrix of the correctly rounded distance, on one thread or a
// team: the pairs column by column below the diagonal, then the mirror.
#pragma once

#include "distance/gdm_rounded.h"
#include "distance/gdm_shortcut.h"

namespace orvandel {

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
    const bool domain_error = over_rows(0, n, [&](std::ptrdiff_t begin, std::ptrdiff_t end) {
      bool flag = false;
      for (std::ptrdiff_t i = begin; i < end && i + 1 < n; ++i)
        flag |= rounded_pair_row(kernels, plan, i, i + 1, n, d + i * n + i + 1);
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
