// One set of kernels per instruction set, for every measure: the literal
// order of the generalized distance, the whole-table shortcut, the correctly
// rounded distance, the nominal mismatch counts and the dominance counts.
#pragma once

#include <array>
#include <cstdint>

#include "core/dominance_kernels.h"
#include "core/gdm_kernels.h"
#include "core/neighbour_kernels.h"
#include "core/nominal_kernels.h"
#include "core/rounded_kernels.h"
#include "core/scale_traits.h"
#include "core/shortcut_kernels.h"
#include "kernels/isa_list.h"

namespace orvandel {

// The literal order's kernels of each code kPairwiseScales lists, in its
// order: a set cannot leave one out.
using PairwiseKernels = std::array<GdmKernels, kPairwiseScaleCount>;

struct KernelSet {
  PairwiseKernels gdm;
  ShortcutKernels shortcut;
  RoundedKernels rounded;
  MismatchCounts mismatch;
  DominanceCountsFn dominance;
  NeighbourKernels neighbour;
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

// The plain serial set, and each vector set with what it needs, defined in
// kernels/kernels_NAME.cpp (the vector ones on x86 only).
extern const KernelSet kKernelsScalar;
#define ORVANDEL_DECLARE_SET(name, flags) \
  extern const KernelSet kKernels_##name; \
  extern const CpuNeeds kNeeds_##name;
ORVANDEL_VECTOR_ISAS(ORVANDEL_DECLARE_SET)
#undef ORVANDEL_DECLARE_SET

}  // namespace orvandel
