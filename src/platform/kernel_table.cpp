#include "platform/kernel_table.h"

namespace orvandel {

const GdmKernels &gdm_kernels(Isa) { return kGdmScalar; }

MismatchCounts mismatch_kernel(Isa) { return mismatch_counts_scalar; }

DominanceCountsFn dominance_kernel(Isa) { return dominance_counts_scalar; }

}  // namespace orvandel
