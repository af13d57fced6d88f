// The kernels of each instruction set, and the set this processor runs.
#pragma once

#include "dispatch/isa.h"
#include "kernels/kernel_set.h"

namespace orvandel {

// The kernels of an instruction set; the plain serial ones for Isa::scalar
// and for any set this build has no kernels for.
const KernelSet &kernel_set(Isa isa);

// The kernels of the widest set this processor and operating system run,
// asked afresh (an entry resolves them once and hands them down).
inline const KernelSet &best_kernels() { return kernel_set(best_isa()); }

// The kernels for a call of this much work (isa_for_work).
inline const KernelSet &kernels_for_work(double work) { return kernel_set(isa_for_work(work)); }

}  // namespace orvandel
