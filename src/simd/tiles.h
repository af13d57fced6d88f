// Register tile shapes of the vector kernels, by the number of vector
// registers the set has: x86-64 has 16 (SSE2, AVX2) or 32 (AVX-512), 32-bit
// x86 only 8 of either kind, so its tiles are smaller. A kernel set takes the
// shapes of its registers (kernels/vector_kernel_set.h); the shapes change
// the grouping of independent sums, never the order within one.
#pragma once

namespace orvandel {
namespace tiles {

struct Shapes {
  int gdm_rows, gdm_vecs, self_sum_vecs;
  int mismatch_rows, mismatch_vecs;
  int dominance_xs;
  int shortcut_vecs;
};

#if defined(__x86_64__)
inline constexpr Shapes k16Registers = {6, 2, 4, 4, 2, 4, 4};
// 8 rows by 3 vectors: 24 accumulators, the column coefficients' three
// vectors and a broadcast row factor; 8 broadcasts per 24 products.
inline constexpr Shapes k32Registers = {8, 3, 4, 4, 2, 4, 4};
#else
inline constexpr Shapes k16Registers = {3, 1, 2, 2, 2, 2, 2};
inline constexpr Shapes k32Registers = k16Registers;
#endif

}  // namespace tiles
}  // namespace orvandel
