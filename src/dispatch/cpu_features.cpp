// Processor feature detection from cpuid and xgetbv, against what each
// instruction set's kernels need (kernels/kernels_NAME.cpp): the widest set
// first, each cpuid word asked once a choice.
#include "dispatch/isa.h"
#include "kernels/kernel_set.h"

#if defined(__i386__) || defined(__x86_64__)
#  include <cpuid.h>
#  define ORVANDEL_X86 1
#endif

namespace orvandel {
namespace {

#if defined(ORVANDEL_X86)
// The words one choice reads, each asked of the processor at most once and
// kept on the stack for that choice alone: a cpuid is a trap into the
// hypervisor on a virtual machine, microseconds each.
class CpuWords {
 public:
  bool holds(const CpuidBits &bits) {
    if (bits.leaf > top()) return false;
    const unsigned *r = words(bits.leaf, bits.subleaf);
    return r != nullptr && (r[bits.reg] & bits.mask) == bits.mask;
  }
  unsigned xcr0() {
    if (!xcr0_read_) {
      unsigned high;
      __asm__ volatile("xgetbv" : "=a"(xcr0_), "=d"(high) : "c"(0));
      xcr0_read_ = true;
    }
    return xcr0_;
  }

 private:
  struct Leaf {
    unsigned leaf, subleaf, r[4];
  };
  unsigned top() {
    if (!top_read_) {
      top_ = __get_cpuid_max(0, nullptr);
      top_read_ = true;
    }
    return top_;
  }
  const unsigned *words(unsigned leaf, unsigned subleaf) {
    for (int e = 0; e < count_; ++e)
      if (leaves_[e].leaf == leaf && leaves_[e].subleaf == subleaf) return leaves_[e].r;
    if (count_ == kLeaves) return nullptr;
    Leaf &l = leaves_[count_++];
    l.leaf = leaf, l.subleaf = subleaf;
    __cpuid_count(leaf, subleaf, l.r[0], l.r[1], l.r[2], l.r[3]);
    return l.r;
  }
  static constexpr int kLeaves = 4;
  Leaf leaves_[kLeaves];
  int count_ = 0;
  unsigned top_ = 0, xcr0_ = 0;
  bool top_read_ = false, xcr0_read_ = false;
};

bool meets(const CpuNeeds &needs, CpuWords &cpu) {
  bool xsave = false;
  for (int b = 0; b < needs.count; ++b) {
    const CpuidBits &bits = needs.bits[b];
    if (!cpu.holds(bits)) return false;
    if (bits.leaf == 1 && bits.reg == 2 && (bits.mask & bit_OSXSAVE) != 0) xsave = true;
  }
  if (needs.xcr0_mask != 0) {
    // xgetbv exists only where the operating system enabled it (OSXSAVE).
    if (!xsave) return false;
    if ((cpu.xcr0() & needs.xcr0_mask) != needs.xcr0_mask) return false;
  }
  return true;
}

bool supported(Isa isa, CpuWords &cpu) {
#  define ORVANDEL_SUPPORTED(name, flags) \
    if (isa == Isa::name) return meets(kNeeds_##name, cpu);
  ORVANDEL_VECTOR_ISAS(ORVANDEL_SUPPORTED)
#  undef ORVANDEL_SUPPORTED
  return isa == Isa::scalar;
}
#endif

// The set every build for x86 assumes (SSE2 arithmetic throughout, on
// 32-bit x86 too): its kernels run without asking.
#if defined(ORVANDEL_X86) && defined(__SSE2__)
constexpr Isa kBaselineIsa = Isa::sse2;
#else
constexpr Isa kBaselineIsa = Isa::scalar;
#endif

// Below this much work (cells times variables, or pairs) a wider set gains
// less than asking the processor costs on a virtual machine (three cpuid
// instructions, 3.4 us each on a KVM guest: 11 us; a 4 x 4 fngdm then
// takes 0.25 us instead of 11.3).
constexpr double kWorthAsking = 65536.0;

}  // namespace

bool isa_supported(Isa isa) {
  if (isa == Isa::scalar) return true;
#if defined(ORVANDEL_X86)
  CpuWords cpu;
  return supported(isa, cpu);
#else
  return false;
#endif
}

Isa best_isa() {
#if defined(ORVANDEL_X86)
  CpuWords cpu;
  constexpr int kCount = sizeof kAllIsas / sizeof kAllIsas[0];
  for (int k = kCount - 1; k > 0; --k)
    if (supported(kAllIsas[k], cpu)) return kAllIsas[k];
#endif
  return Isa::scalar;
}

Isa isa_for_work(double work) { return work < kWorthAsking ? kBaselineIsa : best_isa(); }

const char *isa_name(Isa isa) {
#define ORVANDEL_NAME(name, flags) \
  if (isa == Isa::name) return #name;
  ORVANDEL_VECTOR_ISAS(ORVANDEL_NAME)
#undef ORVANDEL_NAME
  return isa == Isa::scalar ? "scalar" : "unknown";
}

}  // namespace orvandel
