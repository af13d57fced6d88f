// Dominance coefficient: the driver behind fng2.
#pragma once

#include "dispatch/isa.h"

namespace orvandel {

void dominance(Isa isa, const double *x, int nx, const double *y, int ny, double *out);

}  // namespace orvandel
