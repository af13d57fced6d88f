// AVX2 kernels of the generalized distance (built with -mavx2). The plain
// serial version is gdm_scalar.cpp.
#include "distance/gdm_kernels.h"

#if defined(__AVX2__)
#  include "simd/gdm_vector.h"
#  include "simd/tiles.h"
#  include "simd/vec_avx2.h"

namespace orvandel {
namespace {

// The run-time scale becomes a template argument here, so it is tested once per call and not for
// every element. Any value but 1 takes the ordinal loops; gdm_kernels_for_scale keeps other codes
// away from this table.
void self_sums(const GdmInput &in, std::ptrdiff_t begin, std::ptrdiff_t end, double *s) {
  if (in.scale == 1) gdm_vector::self_sums<VecAvx2, 1, tiles::kSelfSumVecs>(in, begin, end, s);
  else gdm_vector::self_sums<VecAvx2, 2, tiles::kSelfSumVecs>(in, begin, end, s);
}

// The scale is mapped exactly as in self_sums. The two must agree, because a pair's distance
// divides its cross-sum by the root of the two self-sums.
void cross_sums(const GdmInput &in, std::ptrdiff_t i_begin, std::ptrdiff_t rows,
                std::ptrdiff_t k_begin, std::ptrdiff_t count, double *cross) {
  if (in.scale == 1)
    gdm_vector::cross_sums<VecAvx2, 1, tiles::kGdmRows, tiles::kGdmVecs>(in, i_begin, rows, k_begin,
                                                                     count, cross);
  else
    gdm_vector::cross_sums<VecAvx2, 2, tiles::kGdmRows, tiles::kGdmVecs>(in, i_begin, rows, k_begin,
                                                                     count, cross);
}

}  // namespace

const GdmKernels kGdmAvx2 = {self_sums, cross_sums};

}  // namespace orvandel
#endif
