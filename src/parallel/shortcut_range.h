// The whole-table shortcut for the threaded library's entries: a range of
// rows on a team of threads, the bits of one thread.
#pragma once

#include <cstddef>

#include "core/gdm_kernels.h"
#include "dispatch/isa.h"
#include "engine/plan.h"

namespace orvandel {

// The pairs (i, k) with row_begin <= i < row_end, k > i, both cells, when
// the table takes the shortcut: self[] (n doubles) receives every
// self-sum. Working space: the matrix itself for the whole range, else the
// stack for few objects or a heap block. Returns GdmPath::literal, having
// written nothing, when the table does not take it (or that block cannot be
// had): the literal kernels then do the work.
GdmPath gdm_shortcut_range(Isa isa, const GdmInput &in, double *self, std::ptrdiff_t row_begin,
                           std::ptrdiff_t row_end, int team, double *d, bool &domain_error);

}  // namespace orvandel
