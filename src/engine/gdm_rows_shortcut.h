// The whole-table shortcut for the whole matrix, its records in the matrix
// itself (fngdm's storage promise: no block beyond the self-sums), or on
// the stack for few objects.
#pragma once

#include <cstddef>

#include "core/gdm_kernels.h"
#include "core/shortcut_kernels.h"
#include "engine/plan.h"

namespace orvandel {

// The pairs (i, k), k > i, both cells, when the table takes the shortcut:
// self[] (n doubles) receives every self-sum. Returns GdmPath::literal,
// having written nothing, when the table does not take it: the literal
// order then does the work.
GdmPath gdm_shortcut_rows(const ShortcutKernels &kernels, const GdmInput &in, double *self,
                          double *d, bool &domain_error);

}  // namespace orvandel
