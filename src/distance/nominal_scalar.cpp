// Plain serial mismatch count.
#include "distance/nominal_kernels.h"

namespace orvandel {

void mismatch_counts_scalar(const double *x, std::ptrdiff_t n, std::ptrdiff_t m,
                            std::ptrdiff_t i, std::ptrdiff_t k_begin,
                            std::ptrdiff_t count, std::ptrdiff_t *mismatches) {
  for (std::ptrdiff_t t = 0; t < count; ++t) mismatches[t] = 0;
  for (std::ptrdiff_t j = 0; j < m; ++j) {
    const double *col = x + j * n;
    const double xi = col[i];
    for (std::ptrdiff_t t = 0; t < count; ++t)
      mismatches[t] += !(col[k_begin + t] == xi);
  }
}

}  // namespace orvandel
