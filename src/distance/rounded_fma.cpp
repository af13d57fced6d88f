// The correctly rounded distance's kernels on AVX2 with fused multiply-add:
// each product's rounding error is one fused multiply-add, a * b - p, exact.
// Only this file is built with fused multiply-add, and only these explicit
// calls use it (the build never contracts on its own). Built without those
// instructions (a build that does not give this file its flags), it holds
// the plain kernels and says so, and the dispatch never picks it.
#include "distance/rounded_lanes.h"

#if defined(__FMA__) && defined(__AVX2__)
#  include <immintrin.h>
#endif

namespace orvandel {
namespace {

#if defined(__FMA__) && defined(__AVX2__)
struct FusedProducts {
  static constexpr bool fused = true;
  static double error(double a, double b, double p) { return __builtin_fma(a, b, -p); }
  static rounded_lanes::v4d error(rounded_lanes::v4d a, rounded_lanes::v4d b,
                                  rounded_lanes::v4d p) {
    return _mm256_fmsub_pd(a, b, p);
  }
};
#endif

}  // namespace

#if defined(__FMA__) && defined(__AVX2__)
const bool kRoundedFmaBuilt = true;
const RoundedKernels kRoundedFma = {rounded_lanes::pairs<FusedProducts, rounded_lanes::v4d, 4>};
#else
const bool kRoundedFmaBuilt = false;
const RoundedKernels kRoundedFma = {
    rounded_lanes::pairs<rounded_lanes::SplitProducts, double, 4>};
#endif

}  // namespace orvandel
