// Sweep: any region of the matrix from a plan, on the method's tile kernel
// and closing, walked by the one walker into one of three layouts. The
// threaded library cuts a region into pieces (engine/pieces.h) and hands
// them to its team; every piece gives the same bits wherever it runs.
#pragma once

#include <cstddef>

#include "core/coefficient.h"
#include "core/gdm_kernels.h"
#include "engine/plan.h"
#include "engine/walker.h"
#include "kernels/kernel_set.h"

namespace orvandel {

// Where a sweep's cells go (the codes of orvandel_parallel.h).
enum class Layout { square = 1, condensed = 2, block = 3 };

// square: both cells of each pair of rows [row_begin, row_end) of the n x n
// matrix out (and, for the nominal measures, the diagonal cells of those
// rows); condensed: those pairs into their places among the n (n - 1) / 2
// of out (walker.h's CondensedCells); block: the cells of the block off the
// diagonal.
struct Target {
  Layout layout;
  std::ptrdiff_t n;
  double *out;
  std::ptrdiff_t row_begin, row_end;
  CellBlock block;  // block only
};

// The pairs behind the target's cells, each once.
Region target_region(const Target &target);

// The literal order's self-sums of the objects a region reads: objects
// [begin[r], end[r]) at values[r][o - begin[r]], r < ranges (the rows' and
// the columns' objects of a block, or one range).
struct RegionSelfSums {
  int ranges = 0;
  std::ptrdiff_t begin[2] = {0, 0}, end[2] = {0, 0};
  const double *values[2] = {nullptr, nullptr};
  int range_of(std::ptrdiff_t o) const {
    return ranges > 1 && o >= begin[1] && o < end[1] ? 1 : 0;
  }
};

// The pairs of `piece`, a rectangle within one part of target_region, from
// the plan into the target; with diagonal, also the diagonal cells of the
// piece's rows where the layout is square and the measure has them (fngdm's
// nominal scale and the mismatch write +0 there). Returns true where a
// pair's product of self-sums was negative or NaN, where fngdm's square
// root reports EDOM. The literal order reads the self-sums of the region's
// objects from self (literal_self_sums); the others' plans hold theirs.
bool sweep_piece(const KernelSet &kernels, const Plan &plan, const Target &target, const PairRect &piece,
                 bool diagonal, const RegionSelfSums &self);

// The whole target on the calling thread, its region's parts one after the
// other: the cells of sweep_piece for every piece at once.
bool sweep_target_region(const KernelSet &kernels, const Plan &plan, const Target &target,
                         const RegionSelfSums &self);

// The literal order's self-sums s[o - begin] of the objects [begin, end),
// as fngdm forms them.
void literal_self_sums(const KernelSet &kernels, const Plan &plan, std::ptrdiff_t begin, std::ptrdiff_t end,
                       double *s);

// Plans that lead into the caller's arrays rather than a plan's bytes: the
// literal order from x and w, the nominal count from x (fngdm's scale 3, or
// fng3's mismatch), the rounded distance from its plan in a heap block.
inline Plan literal_view(const double *x, std::ptrdiff_t n, std::ptrdiff_t m, int scale,
                         const double *w) {
  Plan plan;
  plan.method = GdmPath::literal;
  plan.scale = scale;
  plan.n = n;
  plan.m = m;
  plan.x = x;
  plan.w = w;
  return plan;
}

inline Plan nominal_view(Measure measure, const double *x, std::ptrdiff_t n, std::ptrdiff_t m) {
  Plan plan;
  plan.measure = measure;
  plan.method = GdmPath::nominal;
  plan.scale = kNominal;
  plan.n = n;
  plan.m = m;
  plan.x = x;
  return plan;
}

inline Plan rounded_view(const RoundedPlan &rounded, int scale, std::ptrdiff_t m) {
  Plan plan;
  plan.measure = Measure::gdm_rounded;
  plan.method = GdmPath::rounded;
  plan.scale = scale;
  plan.n = rounded.n;
  plan.m = m;
  plan.rounded = rounded;
  return plan;
}

}  // namespace orvandel
