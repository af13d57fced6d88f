// Generalized distance matrix: the driver behind fngdm.
#pragma once

#include "kernels/kernel_set.h"

namespace orvandel {

// fngdm with its counts already read, on the kernels of the given set.
void gdm_matrix(const KernelSet &kernels, const double *x, int n, int m, int scale,
                const double *w, double *d);

}  // namespace orvandel
