// Sweep: any region of the matrix from a prepared plan, on the method's
// tile kernel and closing, walked by the one walker.
#pragma once

#include <cstddef>

#include "core/gdm_kernels.h"
#include "dispatch/isa.h"
#include "engine/plan.h"
#include "engine/walker.h"
#include "orvandel.h"

namespace orvandel {

// The block's cells off the diagonal, each the bits of fngdm; diagonal cells
// and the padding rows of ld are not written. Returns true when a pair's
// product of self-sums was negative or NaN, where fngdm's square root
// reports EDOM.
bool sweep_plan_block(Isa isa, const Plan &plan, const CellBlock &block);

// Both cells of the pairs (i, k), row_begin <= i < row_end, k > i, of the n x n
// matrix d; the diagonal is not written.
bool sweep_plan_rows(Isa isa, const Plan &plan, std::ptrdiff_t row_begin, std::ptrdiff_t row_end,
                     double *d);

// Only the cells (k, i) below the diagonal of those pairs, which the caller
// mirrors once every row is done (mirror_rows, engine/shortcut.h): a
// whole matrix written row by row and then transposed in blocks is faster
// than both cells of each pair written as it is formed.
bool sweep_plan_lower_rows(Isa isa, const Plan &plan, std::ptrdiff_t row_begin,
                           std::ptrdiff_t row_end, double *d);

// The pairs (i, k), row_begin <= i < row_end, k > i, into their places in
// the n(n-1)/2 pairs out (walker.h's CondensedCells).
bool sweep_plan_condensed_rows(Isa isa, const Plan &plan, std::ptrdiff_t row_begin,
                               std::ptrdiff_t row_end, double *out);

// Plans that lead into the caller's arrays rather than a plan's bytes: the
// literal order from x, w and the self-sums s, the nominal count from x, and
// the rounded distance from its plan in a heap block.
inline Plan literal_view(const double *x, std::ptrdiff_t n, std::ptrdiff_t m, int scale,
                         const double *w, const double *s) {
  Plan plan;
  plan.method = GdmPath::literal;
  plan.scale = scale;
  plan.n = n;
  plan.m = m;
  plan.x = x;
  plan.w = w;
  plan.self = s;
  return plan;
}

inline Plan rounded_view(const RoundedPlan &rounded) {
  Plan plan;
  plan.method = GdmPath::rounded;
  plan.n = rounded.n;
  plan.rounded = rounded;
  return plan;
}

inline Plan nominal_view(const double *x, std::ptrdiff_t n, std::ptrdiff_t m) {
  Plan plan;
  plan.method = GdmPath::nominal;
  plan.scale = ORVANDEL_NOMINAL;
  plan.n = n;
  plan.m = m;
  plan.x = x;
  return plan;
}

}  // namespace orvandel

namespace orvandel {

// A block of a table for which the caller holds the literal self-sums s (not
// read for scale 3): a table that takes a shortcut is prepared into a plan
// on the heap for this block alone; without that heap block, or for any
// other table, the literal order runs from s, with the same bits. Returns
// the method that computed the cells.
GdmPath sweep_table_block(Isa isa, const GdmInput &in, const double *s, const CellBlock &block,
                          bool &domain_error);

}  // namespace orvandel
