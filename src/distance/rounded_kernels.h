// Kernel interface of the correctly rounded generalized distance: one set
// per instruction set, the fused multiply-add set apart. Every set gives the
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

extern const RoundedKernels kRoundedScalar;
// x86 only (built when the compiler targets x86).
extern const RoundedKernels kRoundedSse2;
extern const RoundedKernels kRoundedAvx2;
extern const RoundedKernels kRoundedFma;
// Whether kRoundedFma was built with fused multiply-add.
extern const bool kRoundedFmaBuilt;

// The sets, from the plainest; fma is AVX2 with fused multiply-add.
enum class RoundedVariant { scalar, sse2, avx2, fma };

bool rounded_variant_supported(RoundedVariant variant);
// The fastest set this processor runs, asked afresh on every call.
RoundedVariant best_rounded_variant();
const char *rounded_variant_name(RoundedVariant variant);
const RoundedKernels &rounded_kernels(RoundedVariant variant);

}  // namespace orvandel
