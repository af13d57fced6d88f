// The SSE2 kernels (this file alone is built with -msse2).
#include "kernels/kernel_set.h"

#if defined(__SSE2__)
#  include "kernels/vector_kernel_set.h"
#  include "simd/vec_sse2.h"

namespace orvandel {

constexpr KernelSet kKernels_sse2 = vector_kernel_set<VecSse2>();
// cpuid 1: edx bit 26.
constexpr CpuNeeds kNeeds_sse2 = {{{1, 0, 3, 1u << 26}}, 1, 0};

}  // namespace orvandel
#endif
