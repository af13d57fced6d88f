// Dominance coefficient: the driver behind fng2.
#pragma once

namespace orvandel {

struct KernelSet;

void dominance(const KernelSet &kernels, const double *x, int nx, const double *y, int ny,
               double *out);

}  // namespace orvandel
