// Processor feature detection from cpuid and xgetbv, against what each
// instruction set's kernels need (kernels/kernels_NAME.cpp).
#include "dispatch/isa.h"
#include "kernels/kernel_set.h"

#if defined(__i386__) || defined(__x86_64__)
#  include <cpuid.h>
#  define ORVANDEL_X86 1
#endif

namespace orvandel {
namespace {

#if defined(ORVANDEL_X86)
bool meets(const CpuNeeds &needs) {
  const unsigned top = __get_cpuid_max(0, nullptr);
  bool xsave = false;
  for (int b = 0; b < needs.count; ++b) {
    const CpuidBits &bits = needs.bits[b];
    if (bits.leaf > top) return false;
    unsigned r[4];
    __cpuid_count(bits.leaf, bits.subleaf, r[0], r[1], r[2], r[3]);
    if ((r[bits.reg] & bits.mask) != bits.mask) return false;
    if (bits.leaf == 1 && bits.reg == 2 && (bits.mask & bit_OSXSAVE) != 0) xsave = true;
  }
  if (needs.xcr0_mask != 0) {
    // xgetbv exists only where the operating system enabled it (OSXSAVE).
    if (!xsave) return false;
    unsigned xcr0_lo, xcr0_hi;
    __asm__ volatile("xgetbv" : "=a"(xcr0_lo), "=d"(xcr0_hi) : "c"(0));
    if ((xcr0_lo & needs.xcr0_mask) != needs.xcr0_mask) return false;
  }
  return true;
}
#endif

}  // namespace

bool isa_supported(Isa isa) {
  if (isa == Isa::scalar) return true;
#if defined(ORVANDEL_X86)
#  define ORVANDEL_SUPPORTED(name, flags) \
    if (isa == Isa::name) return meets(kNeeds_##name);
  ORVANDEL_VECTOR_ISAS(ORVANDEL_SUPPORTED)
#  undef ORVANDEL_SUPPORTED
#endif
  return false;
}

Isa best_isa() {
  Isa best = Isa::scalar;
  for (Isa isa : kAllIsas)
    if (isa_supported(isa)) best = isa;
  return best;
}

const char *isa_name(Isa isa) {
#define ORVANDEL_NAME(name, flags) \
  if (isa == Isa::name) return #name;
  ORVANDEL_VECTOR_ISAS(ORVANDEL_NAME)
#undef ORVANDEL_NAME
  return isa == Isa::scalar ? "scalar" : "unknown";
}

}  // namespace orvandel
