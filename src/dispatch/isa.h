// Instruction sets the kernels are built for, and the choice among them.
#pragma once

#include "kernels/isa_list.h"

namespace orvandel {

// scalar, then the vector sets of kernels/isa_list.h, widest last.
#define ORVANDEL_ISA_ENUMERATOR(name, flags) name,
enum class Isa { scalar, ORVANDEL_VECTOR_ISAS(ORVANDEL_ISA_ENUMERATOR) };
#undef ORVANDEL_ISA_ENUMERATOR

// Every instruction set, scalar first.
inline constexpr Isa kAllIsas[] = {
#define ORVANDEL_ISA_ITEM(name, flags) Isa::name,
    Isa::scalar, ORVANDEL_VECTOR_ISAS(ORVANDEL_ISA_ITEM)
#undef ORVANDEL_ISA_ITEM
};

// The widest instruction set this processor and operating system support:
// the sets asked of the processor from the widest down, the first that it
// runs taken, each cpuid word read once. Asked afresh on every call (the
// four exported routines keep no state); the threaded library keeps its
// answer (parallel/kernels_once.h).
Isa best_isa();

// The set for a call of this much work (cells times variables, or pairs):
// best_isa(), or for a call too small to repay asking, the set the build
// assumes without asking (SSE2 on x86). Every set gives the same bits.
Isa isa_for_work(double work);

bool isa_supported(Isa isa);

const char *isa_name(Isa isa);

}  // namespace orvandel
