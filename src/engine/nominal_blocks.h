// Nominal mismatch proportions a rectangular block of the matrix at a time.
#pragma once

#include "dispatch/isa.h"
#include "engine/walker.h"

namespace orvandel {

// The block's cells off the diagonal, as fngdm's scale code 3 gives them
// (K/m, 0 when m <= 0) and as fng3 gives them (K/m, NaN when m = 0, 1 when
// m < 0). Each pair is counted once. Diagonal cells and the padding rows of
// ld are not written.
void nominal_gdm_block(Isa isa, const double *x, std::ptrdiff_t n, int m,
                       const CellBlock &block);
void mismatch_block(Isa isa, const double *x, std::ptrdiff_t n, int m, const CellBlock &block);

// The mismatch proportions of the pairs of rows [row_begin, row_end) into
// their places in the n(n-1)/2 pairs out (walker.h's CondensedCells).
void mismatch_condensed_rows(Isa isa, const double *x, std::ptrdiff_t n, int m,
                             std::ptrdiff_t row_begin, std::ptrdiff_t row_end, double *out);

}  // namespace orvandel
