#include "platform/kernel_table.h"

// The vector kernels exist where the compiler targets x86 (x86-64 or i686);
// elsewhere every set falls back to the plain serial kernels.
#if defined(__x86_64__) || defined(__i386__)
#  define ORVANDEL_X86_KERNELS 1
#endif

namespace orvandel {

const GdmKernels &gdm_kernels(Isa isa) {
#if defined(ORVANDEL_X86_KERNELS)
  if (isa == Isa::avx2) return kGdmAvx2;
  if (isa == Isa::sse2) return kGdmSse2;
#endif
  (void)isa;
  return kGdmScalar;
}

const ShortcutKernels &shortcut_kernels(Isa isa) {
#if defined(ORVANDEL_X86_KERNELS)
  if (isa == Isa::avx2) return kShortcutAvx2;
  if (isa == Isa::sse2) return kShortcutSse2;
#endif
  (void)isa;
  return kShortcutScalar;
}

MismatchCounts mismatch_kernel(Isa isa) {
#if defined(ORVANDEL_X86_KERNELS)
  if (isa == Isa::avx2) return mismatch_counts_avx2;
  if (isa == Isa::sse2) return mismatch_counts_sse2;
#endif
  (void)isa;
  return mismatch_counts_scalar;
}

DominanceCountsFn dominance_kernel(Isa isa) {
#if defined(ORVANDEL_X86_KERNELS)
  if (isa == Isa::avx2) return dominance_counts_avx2;
  if (isa == Isa::sse2) return dominance_counts_sse2;
#endif
  (void)isa;
  return dominance_counts_scalar;
}

}  // namespace orvandel
