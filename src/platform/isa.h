// Instruction sets the kernels are built for, and the choice among them.
#pragma once

namespace orvandel {

enum class Isa { scalar, sse2, avx2 };

// The widest instruction set this processor and operating system support,
// asked afresh on every call: the library keeps no state.
Isa best_isa();

bool isa_supported(Isa isa);

// Fused multiply-add (FMA3) with the operating system saving the AVX
// registers; only the correctly rounded distance's kernels use it.
bool fma_supported();

const char *isa_name(Isa isa);

}  // namespace orvandel
