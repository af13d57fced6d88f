// AVX2 mismatch counts (built with -mavx2). The plain serial version is
// nominal_scalar.cpp.
#include "distance/nominal_kernels.h"

#if defined(__AVX2__)
#  include "simd/nominal_vector.h"
#  include "simd/tiles.h"
#  include "simd/vec_avx2.h"

namespace orvandel {

void mismatch_counts_avx2(const double *x, std::ptrdiff_t n, std::ptrdiff_t m,
                          std::ptrdiff_t i_begin, std::ptrdiff_t rows, std::ptrdiff_t k_begin,
                          std::ptrdiff_t count, std::int64_t *mismatches) {
  nominal_vector::mismatch_counts<VecAvx2, tiles::kMismatchRows, tiles::kMismatchVecs>(
      x, n, m, i_begin, rows, k_begin, count, mismatches);
}

}  // namespace orvandel
#endif
