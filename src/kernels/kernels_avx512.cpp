// The AVX-512 kernels (F and DQ; this file alone is built with -mavx512f
// -mavx512dq -mfma): eight lanes a vector and the tiles of 32 registers.
// Fused multiply-add only where the correctly rounded distance asks for it
// by explicit calls, as in the fma set; the build never contracts, so every
// other kernel gives the bits of the avx2 set.
#include "kernels/kernel_set.h"

#if defined(__AVX512F__) && defined(__AVX512DQ__) && defined(__FMA__)
// GCC 12 takes the undefined first operand inside its own 512-bit square
// root and minimum intrinsics for an uninitialized read.
#  pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#  include <immintrin.h>

#  include "kernels/vector_kernel_set.h"
#  include "simd/rounded_lanes.h"
#  include "simd/vec_avx512.h"

namespace orvandel {
namespace {

struct FusedProducts {
  static constexpr bool fused = true;
  static double error(double a, double b, double p) { return __builtin_fma(a, b, -p); }
  static rounded_lanes::v4d error(rounded_lanes::v4d a, rounded_lanes::v4d b,
                                  rounded_lanes::v4d p) {
    return _mm256_fmsub_pd(a, b, p);
  }
  static rounded_lanes::v8d error(rounded_lanes::v8d a, rounded_lanes::v8d b,
                                  rounded_lanes::v8d p) {
    return _mm512_fmsub_pd(a, b, p);
  }
};

}  // namespace

constexpr KernelSet kKernels_avx512 = vector_kernel_set<VecAvx512, tiles::k32Registers>(
    {rounded_lanes::pairs<FusedProducts, rounded_lanes::v8d, 4>});
// cpuid 1: ecx FMA (12), OSXSAVE (27) and AVX (28); cpuid 7.0: ebx AVX2 (5),
// AVX512F (16) and AVX512DQ (17); the operating system saving the SSE, AVX,
// opmask and both halves of the 32 zmm registers (xcr0 bits 1, 2, 5, 6, 7).
constexpr CpuNeeds kNeeds_avx512 = {
    {{1, 0, 2, (1u << 12) | (1u << 27) | (1u << 28)}, {7, 0, 1, (1u << 5) | (1u << 16) | (1u << 17)}},
    2,
    0xE6};

}  // namespace orvandel
#endif
