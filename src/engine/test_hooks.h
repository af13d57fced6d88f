// Which method an entry took, for the tests alone: the library keeps no
// record of it, and no production header declares these.
#pragma once

#include <cstddef>

#include "core/gdm_kernels.h"
#include "dispatch/isa.h"
#include "engine/plan.h"
#include "engine/sweep.h"
#include "engine/walker.h"

namespace orvandel {

// fngdm's driver (counts already read), reporting the method of its cross-sums.
GdmPath gdm_matrix_path(Isa isa, const double *x, int n, int m, int scale, const double *w,
                        double *d);

}  // namespace orvandel
