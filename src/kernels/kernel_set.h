// One set of kernels per instruction set, for every measure: the literal
// order of the generalized distance, the whole-table shortcut, the correctly
// rounded distance, the nominal mismatch counts and the dominance counts.
#pragma once

#include <cstdint>

#include "distance/gdm_kernels.h"
#include "distance/nominal_kernels.h"
#include "engine/rounded_kernels.h"
#include "engine/shortcut_kernels.h"
#include "kernels/isa_list.h"
#include "platform/isa.h"
#include "sample/dominance_kernels.h"

namespace orvandel {

struct KernelSet {
  GdmKernels gdm;
  ShortcutKernels shortcut;
  RoundedKernels rounded;
  MismatchCounts mismatch;
  DominanceCountsFn dominance;
};

// What a processor must report for a set to run: each listed cpuid word
// (leaf, subleaf, register eax..edx as 0..3) holding every bit of its mask,
// and the operating system saving the register state of xcr0_mask.
struct CpuidBits {
  std::uint32_t leaf, subleaf, reg, mask;
};
struct CpuNeeds {
  CpuidBits bits[3];
  int count;
  std::uint32_t xcr0_mask;
};

// The kernels of an instruction set; the plain serial ones for Isa::scalar
// and for any set this build has no kernels for.
const KernelSet &kernel_set(Isa isa);

// The plain serial set, and each vector set with what it needs, defined in
// kernels/kernels_NAME.cpp (the vector ones on x86 only).
extern const KernelSet kKernelsScalar;
#define ORVANDEL_DECLARE_SET(name, flags) \
  extern const KernelSet kKernels_##name; \
  extern const CpuNeeds kNeeds_##name;
ORVANDEL_VECTOR_ISAS(ORVANDEL_DECLARE_SET)
#undef ORVANDEL_DECLARE_SET

}  // namespace orvandel
