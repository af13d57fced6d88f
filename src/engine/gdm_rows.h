// The generalized distance a range of rows at a time: fngdm runs the whole
// range in one go, the threaded library spreads the rows over its threads.
#pragma once

#include <cstddef>

#include "core/gdm_kernels.h"
#include "kernels/kernel_set.h"

namespace orvandel {

// The set's literal kernels of a scale code that the literal kernels serve
// (kPairwiseScales), or for any other code kernels that give the NaN sums
// the literal loops would.
const GdmKernels &gdm_kernels_for_scale(const KernelSet &kernels, int scale);

// Distances of the pairs (i, k) with row_begin <= i < row_end and k > i,
// written to cells (k, i) and (i, k). self[k] must hold S_k for every
// k >= row_begin. Returns true when a pair's product of self-sums was
// negative or NaN, where fngdm's square root reports EDOM.
bool gdm_pair_rows(const GdmKernels &kernels, const GdmInput &in, const double *self,
                   std::ptrdiff_t row_begin, std::ptrdiff_t row_end, double *d);

}  // namespace orvandel
