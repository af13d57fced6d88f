// Plain serial mismatch count.
#include "distance/nominal_kernels.h"

namespace orvandel {

// Row r of the counts starts at r * kMismatchCols, whatever count is, so cells past count keep
// their old contents.
void mismatch_counts_scalar(const double *x, std::ptrdiff_t n, std::ptrdiff_t m,
                            std::ptrdiff_t i_begin, std::ptrdiff_t rows,
                            std::ptrdiff_t k_begin, std::ptrdiff_t count,
                            std::int64_t *mismatches) {
  for (std::ptrdiff_t r = 0; r < rows; ++r) {
    std::int64_t *out = mismatches + r * kMismatchCols;
    for (std::ptrdiff_t t = 0; t < count; ++t) out[t] = 0;
    for (std::ptrdiff_t j = 0; j < m; ++j) {
      const double *col = x + j * n;
      const double xi = col[i_begin + r];
      // Negated equality makes a NaN on either side a mismatch, even against another NaN, while +0
      // and -0 match.
      for (std::ptrdiff_t t = 0; t < count; ++t) out[t] += !(col[k_begin + t] == xi);
    }
  }
}

}  // namespace orvandel
