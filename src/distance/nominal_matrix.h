// Nominal mismatch-proportion matrices: the drivers behind fng3 and fngdm's
// scale code 3, whole or a range of rows at a time.
#pragma once

#include <cstddef>

#include "dispatch/isa.h"

namespace orvandel {

// K/m off the diagonal (0 when m <= 0), +0 on the diagonal.
void nominal_gdm_matrix(Isa isa, const double *x, int n, int m, double *d);

// K/m off the diagonal (NaN when m = 0, 1 when m < 0), +0 on the diagonal.
void mismatch_matrix(Isa isa, const double *x, int n, int m, double *d);

// The same for the pairs (i, k) with row_begin <= i < row_end and k > i,
// written to cells (i, k) and (k, i), and the diagonal cells of those rows
// (0 <= row_begin <= row_end <= n).
void nominal_gdm_rows(Isa isa, const double *x, std::ptrdiff_t n, int m,
                      std::ptrdiff_t row_begin, std::ptrdiff_t row_end, double *d);
void mismatch_rows(Isa isa, const double *x, std::ptrdiff_t n, int m,
                   std::ptrdiff_t row_begin, std::ptrdiff_t row_end, double *d);

}  // namespace orvandel
