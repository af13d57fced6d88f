// The SSE2 kernels (this file alone is built with -msse2).
#include "kernels/kernel_set.h"

#if defined(__SSE2__)
#  include "kernels/vector_kernel_set.h"
#  include "simd/rounded_lanes.h"
#  include "simd/vec_sse2.h"

namespace orvandel {

// The correctly rounded kernels: two lanes a vector, exact products by
// splitting.
constexpr KernelSet kKernels_sse2 = vector_kernel_set<VecSse2>(
    {rounded_lanes::pairs<rounded_lanes::SplitProducts, rounded_lanes::v2d, 4>});
// cpuid 1: edx bit 26.
constexpr CpuNeeds kNeeds_sse2 = {{{1, 0, 3, 1u << 26}}, 1, 0};

}  // namespace orvandel
#endif
