// The AVX2 kernels (this file alone is built with -mavx2, never with fused
// multiply-add).
#include "kernels/kernel_set.h"

#if defined(__AVX2__)
#  include "kernels/vector_kernel_set.h"
#  include "simd/rounded_lanes.h"
#  include "simd/vec_avx2.h"

namespace orvandel {

// The correctly rounded kernels: four lanes a vector, exact products by
// splitting.
constexpr KernelSet kKernels_avx2 = vector_kernel_set<VecAvx2>(
    {rounded_lanes::pairs<rounded_lanes::SplitProducts, rounded_lanes::v4d, 3>});
// cpuid 1: ecx OSXSAVE (27) and AVX (28); cpuid 7.0: ebx bit 5; the
// operating system saving the SSE and AVX state (xcr0 bits 1 and 2).
constexpr CpuNeeds kNeeds_avx2 = {{{1, 0, 2, (1u << 27) | (1u << 28)}, {7, 0, 1, 1u << 5}}, 2, 0x6};

}  // namespace orvandel
#endif
