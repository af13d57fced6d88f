// The generalized distance a range of rows at a time: fngdm runs the whole
// range in one go, the threaded library spreads the rows over its threads.
#pragma once

#include <cstddef>

#include "core/gdm_kernels.h"
#include "dispatch/isa.h"

namespace orvandel {

// The kernels of a scale code: metric, ordinal, or for any code other than
// 1 to 3 kernels that give the NaN sums the literal loops would.
const GdmKernels &gdm_kernels_for_scale(Isa isa, int scale);

// Distances of the pairs (i, k) with row_begin <= i < row_end and k > i,
// written to cells (k, i) and (i, k). self[k] must hold S_k for every
// k >= row_begin. Returns true when a pair's product of self-sums was
// negative or NaN, where fngdm's square root reports EDOM.
bool gdm_pair_rows(const GdmKernels &kernels, const GdmInput &in, const double *self,
                   std::ptrdiff_t row_begin, std::ptrdiff_t row_end, double *d);

}  // namespace orvandel
