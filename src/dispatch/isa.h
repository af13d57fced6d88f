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

// The widest instruction set this processor and operating system support.
// Asked of the processor afresh on every call (the four exported routines
// keep no state); the threaded library keeps its answer (parallel/isa_once.h).
Isa best_isa();

bool isa_supported(Isa isa);

const char *isa_name(Isa isa);

}  // namespace orvandel
