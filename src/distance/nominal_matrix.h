// Nominal mismatch-proportion matrices: the drivers behind fng3 and fngdm's
// scale code 3.
#pragma once

#include "kernels/kernel_set.h"

namespace orvandel {

// K/m off the diagonal (0 when m <= 0), +0 on the diagonal.
void nominal_gdm_matrix(const KernelSet &kernels, const double *x, int n, int m, double *d);

// K/m off the diagonal (NaN when m = 0, 1 when m < 0), +0 on the diagonal.
void mismatch_matrix(const KernelSet &kernels, const double *x, int n, int m, double *d);

}  // namespace orvandel
