// The kernels of each instruction set, by measure.
#pragma once

#include "core/dominance_kernels.h"
#include "core/gdm_kernels.h"
#include "core/nominal_kernels.h"
#include "core/shortcut_kernels.h"
#include "dispatch/isa.h"
#include "kernels/kernel_set.h"

namespace orvandel {

// The kernels of an instruction set; the plain serial ones for Isa::scalar
// and for any set this build has no kernels for.
const KernelSet &kernel_set(Isa isa);

const GdmKernels &gdm_kernels(Isa isa);
const ShortcutKernels &shortcut_kernels(Isa isa);
const RoundedKernels &rounded_kernels(Isa isa);
MismatchCounts mismatch_kernel(Isa isa);
DominanceCountsFn dominance_kernel(Isa isa);

}  // namespace orvandel
