// Nominal mismatch-proportion matrices: the drivers behind fng3 and fngdm's
// scale code 3.
#pragma once

#include "platform/isa.h"

namespace orvandel {

// K/m off the diagonal (0 when m <= 0), +0 on the diagonal.
void nominal_gdm_matrix(Isa isa, const double *x, int n, int m, double *d);

// K/m off the diagonal (NaN when m = 0, 1 when m < 0), +0 on the diagonal.
void mismatch_matrix(Isa isa, const double *x, int n, int m, double *d);

}  // namespace orvandel
