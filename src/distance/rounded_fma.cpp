// The correctly rounded distance's kernels on AVX2 with fused multiply-add:
// each product's rounding error is one fused multiply-add, a * b - p, exact.
// Only this file is built with fused multiply-add, and only these explicit
// calls use it (the build never contracts on its own).
#include "distance/rounded_lanes.h"

#if defined(__x86_64__) || defined(__i386__)
#  include <immintrin.h>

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

const RoundedKernels kRoundedFma = {rounded_lanes::pairs<FusedProducts, rounded_lanes::v4d, 4>};

}  // namespace orvandel
#endif
