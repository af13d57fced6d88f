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

// The method a plan's bytes hold, or GdmPath::literal for bytes that are no plan.
GdmPath plan_method(const void *plan, std::size_t bytes);

// orvandel_gdm_block's driver, sweep_table_block (engine/sweep.h), returns
// its method as well.

}  // namespace orvandel
