// Dominance coefficient: the driver behind fng2.
#pragma once

#include "kernels/kernel_set.h"

namespace orvandel {

void dominance(const KernelSet &kernels, const double *x, int nx, const double *y, int ny,
               double *out);

}  // namespace orvandel
