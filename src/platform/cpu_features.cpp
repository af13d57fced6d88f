// Processor feature detection from cpuid and xgetbv.
#include "platform/isa.h"

#if defined(__i386__) || defined(__x86_64__)
#  include <cpuid.h>
#  define ORVANDEL_X86 1
#endif

namespace orvandel {
namespace {

#if defined(ORVANDEL_X86)
bool has_sse2() {
  unsigned a, b, c, d;
  // __get_cpuid returns zero when the processor's highest leaf is below the one asked for, so a,
  // b, c and d are read only after it succeeds.
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  return (d & bit_SSE2) != 0;
}

// AVX2 needs the processor's flag and the operating system saving the upper
// register halves (OSXSAVE, and XCR0 bits 1 and 2).
bool has_avx2() {
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  // The OSXSAVE test must come before xgetbv, which raises an invalid-opcode fault where the
  // operating system has not enabled it.
  if ((c & bit_OSXSAVE) == 0 || (c & bit_AVX) == 0) return false;
  unsigned xcr0_lo, xcr0_hi;
  __asm__ volatile("xgetbv" : "=a"(xcr0_lo), "=d"(xcr0_hi) : "c"(0));
  // Both bits must be set: an xcr0_lo of 0x3 masks to 0x2, so AVX2 is refused although the
  // processor may have it.
  if ((xcr0_lo & 0x6u) != 0x6u) return false;
  // __cpuid_count, unlike __get_cpuid, does not check the highest leaf, so leaf 7 is checked by
  // hand first.
  if (__get_cpuid_max(0, nullptr) < 7) return false;
  __cpuid_count(7, 0, a, b, c, d);
  return (b & bit_AVX2) != 0;
}

bool has_fma() {
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  if ((c & bit_OSXSAVE) == 0 || (c & bit_FMA) == 0) return false;
  unsigned xcr0_lo, xcr0_hi;
  __asm__ volatile("xgetbv" : "=a"(xcr0_lo), "=d"(xcr0_hi) : "c"(0));
  return (xcr0_lo & 0x6u) == 0x6u;
}
#endif

}  // namespace

bool isa_supported(Isa isa) {
  switch (isa) {
    case Isa::scalar: return true;
#if defined(ORVANDEL_X86)
    case Isa::sse2: return has_sse2();
    case Isa::avx2: return has_avx2();
#else
    default: return false;
#endif
  }
  // On x86 this is reached only by a value outside the enumerators, since the switch there has no
  // default.
  return false;
}

bool fma_supported() {
#if defined(ORVANDEL_X86)
  return has_fma();
#else
  return false;
#endif
}

Isa best_isa() {
  if (isa_supported(Isa::avx2)) return Isa::avx2;
  if (isa_supported(Isa::sse2)) return Isa::sse2;
  return Isa::scalar;
}

const char *isa_name(Isa isa) {
  switch (isa) {
    case Isa::scalar: return "scalar";
    case Isa::sse2: return "sse2";
    case Isa::avx2: return "avx2";
  }
  return "unknown";
}

}  // namespace orvandel
