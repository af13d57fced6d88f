// Kernel interface of the correctly rounded generalized distance, a member
// of every instruction set's KernelSet (kernels/kernel_set.h). Every set gives the
// same bits under round-to-nearest: their products are exact either way
// (TwoProd by splitting or by one fused multiply-add), and every other
// operation is the same IEEE operation in every lane.
#pragma once

#include <cstddef>

namespace orvandel {

struct RoundedPlan;

// Pairs the drivers hand to a kernel at a time.
inline constexpr std::ptrdiff_t kRoundedLanes = 64;

// Below this the closed form 0.5 - C/(2s) has lost too much of d's relative
// accuracy (its error is about 2^-100 absolute): such pairs are formed again.
inline constexpr double kRoundedNear = 0x1p-20;

struct RoundedKernels {
  // For the pairs (i, k0 + t), t < count <= kRoundedLanes, i < k0: the
  // distance in double-double closed and rounded once into d[t], and the
  // cross-sum in double-double into ch[t] + cl[t] (in the plan's scaled
  // units). No repair of near pairs, no special cases: the driver's part.
  // Returns true when some |d[t]| is below kRoundedNear or NaN.
  bool (*pairs)(const RoundedPlan &plan, std::ptrdiff_t i, std::ptrdiff_t k0,
                std::ptrdiff_t count, double *d, double *ch, double *cl);
};

}  // namespace orvandel
