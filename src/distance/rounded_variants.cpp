// The choice among the correctly rounded distance's kernel sets.
#include <initializer_list>

#include "distance/rounded_kernels.h"
#include "platform/isa.h"

#if defined(__x86_64__) || defined(__i386__)
#  define ORVANDEL_X86_KERNELS 1
#endif

namespace orvandel {

bool rounded_variant_supported(RoundedVariant variant) {
  switch (variant) {
    case RoundedVariant::scalar: return true;
    case RoundedVariant::sse2: return isa_supported(Isa::sse2);
    case RoundedVariant::avx2: return isa_supported(Isa::avx2);
    case RoundedVariant::fma:
#if defined(ORVANDEL_X86_KERNELS)
      // The processor's support is not enough: built without its flags, kRoundedFma holds the
      // one-lane kernels, which would displace the wider AVX2 set.
      return kRoundedFmaBuilt && isa_supported(Isa::avx2) && fma_supported();
#else
      return false;
#endif
  }
  return false;
}

RoundedVariant best_rounded_variant() {
  // Fastest first, and the first supported set wins; a processor with AVX2 but no fused
  // multiply-add gets avx2.
  for (RoundedVariant v : {RoundedVariant::fma, RoundedVariant::avx2, RoundedVariant::sse2})
    if (rounded_variant_supported(v)) return v;
  return RoundedVariant::scalar;
}

const char *rounded_variant_name(RoundedVariant variant) {
  switch (variant) {
    case RoundedVariant::scalar: return "scalar";
    case RoundedVariant::sse2: return "sse2";
    case RoundedVariant::avx2: return "avx2";
    case RoundedVariant::fma: return "fma";
  }
  return "unknown";
}

// Only fma is checked here, falling back to the AVX2 set; avx2 and sse2 are handed out as asked,
// so the caller settles support beforehand. The sets give the same bits, so the fallback changes
// speed, not results.
const RoundedKernels &rounded_kernels(RoundedVariant variant) {
#if defined(ORVANDEL_X86_KERNELS)
  if (variant == RoundedVariant::fma && rounded_variant_supported(variant)) return kRoundedFma;
  if (variant == RoundedVariant::avx2 || variant == RoundedVariant::fma) return kRoundedAvx2;
  if (variant == RoundedVariant::sse2) return kRoundedSse2;
#endif
  (void)variant;
  // Without the x86 sets, whichever variant is asked for ends here.
  return kRoundedScalar;
}

}  // namespace orvandel
