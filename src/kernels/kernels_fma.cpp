// The AVX2 kernels with fused multiply-add (this file alone is built with
// -mfma). Only the correctly rounded distance uses it, by explicit calls: each
// product's rounding error is one fused multiply-add, a * b - p, exact. The
// build never contracts on its own (-ffp-contract=off), so the other kernels
// here are the avx2 set's operations, bit for bit.
#include "kernels/kernel_set.h"

#if defined(__AVX2__) && defined(__FMA__)
#  include <immintrin.h>

#  include "kernels/vector_kernel_set.h"
#  include "simd/rounded_lanes.h"
#  include "simd/vec_avx2.h"

namespace orvandel {
namespace {

struct FusedProducts {
  static constexpr bool fused = true;
  static double error(double a, double b, double p) { return __builtin_fma(a, b, -p); }
  static rounded_lanes::v4d error(rounded_lanes::v4d a, rounded_lanes::v4d b,
                                  rounded_lanes::v4d p) {
    return _mm256_fmsub_pd(a, b, p);
  }
};

}  // namespace

constexpr KernelSet kKernels_fma =
    vector_kernel_set<VecAvx2>({rounded_lanes::pairs<FusedProducts, rounded_lanes::v4d, 4>});
// What avx2 needs (kernels_avx2.cpp) and cpuid 1: ecx FMA (12).
constexpr CpuNeeds kNeeds_fma = {
    {{1, 0, 2, (1u << 12) | (1u << 27) | (1u << 28)}, {7, 0, 1, 1u << 5}}, 2, 0x6};

}  // namespace orvandel
#endif
