// The whole-table shortcut for a range of rows of the whole matrix, with
// its records where the range allows: in the matrix itself for the whole
// range (fngdm's storage promise: no block beyond the self-sums), on the
// stack for few objects, else in a heap block.
#pragma once

#include <cstddef>

#include "core/gdm_kernels.h"
#include "core/shortcut_kernels.h"
#include "engine/plan.h"
#include "engine/row_runner.h"

namespace orvandel {

// The pairs (i, k) with row_begin <= i < row_end, k > i, both cells, when
// the table takes the shortcut: self[] (n doubles) receives every
// self-sum. Returns GdmPath::literal, having written nothing, when the
// table does not take it (or the heap block cannot be had): the literal
// order then does the work.
GdmPath gdm_shortcut_rows(const ShortcutKernels &kernels, const GdmInput &in, double *self, std::ptrdiff_t row_begin,
                          std::ptrdiff_t row_end, const RowRunner &runner, double *d,
                          bool &domain_error);

}  // namespace orvandel
