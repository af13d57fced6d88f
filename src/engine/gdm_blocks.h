// The generalized distance a rectangular block of the matrix at a time, so
// that one matrix can be spread over processes that each hold only the
// table, the self-sums and their own block.
#pragma once

#include "core/gdm_kernels.h"
#include "engine/walker.h"

namespace orvandel {

// The block's cells off the diagonal, each pair's cross-sum formed once.
// self[k] must hold S_k for every object of the block's rows and columns.
// Diagonal cells and the padding rows of ld are not written. Returns true
// when a pair's product of self-sums was negative or NaN, where fngdm's
// square root reports EDOM.
bool gdm_pair_block(const GdmKernels &kernels, const GdmInput &in, const double *self,
                    const CellBlock &block);

}  // namespace orvandel
