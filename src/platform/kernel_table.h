// The kernels of each instruction set, by measure.
#pragma once

#include "distance/gdm_kernels.h"
#include "distance/nominal_kernels.h"
#include "engine/shortcut_kernels.h"
#include "kernels/kernel_set.h"
#include "platform/isa.h"
#include "sample/dominance_kernels.h"

namespace orvandel {

const GdmKernels &gdm_kernels(Isa isa);
const ShortcutKernels &shortcut_kernels(Isa isa);
const RoundedKernels &rounded_kernels(Isa isa);
MismatchCounts mismatch_kernel(Isa isa);
DominanceCountsFn dominance_kernel(Isa isa);

}  // namespace orvandel
