// SSE2 dominance counts (built with -msse2). The plain serial version is
// dominance_scalar.cpp.
#include "sample/dominance_kernels.h"

#if defined(__SSE2__)
#  include "simd/dominance_vector.h"
#  include "simd/tiles.h"
#  include "simd/vec_sse2.h"

namespace orvandel {

DominanceCounts dominance_counts_sse2(const double *x, std::ptrdiff_t nx, const double *y,
                                      std::ptrdiff_t ny) {
  return dominance_vector::dominance_counts<VecSse2, tiles::kDominanceXs>(x, nx, y, ny);
}

}  // namespace orvandel
#endif
