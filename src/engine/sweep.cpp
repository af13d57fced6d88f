/*
 * Picks the region of pairs and the sink by the target's layout, then lets sweep_plan run the
 * plan's method over them. A whole target goes through sweep_piece one region part at a time. For
 * the literal method, literal_self_sums must have filled the arrays behind self beforehand.
 */
#include "engine/sweep.h"

#include "engine/gdm_rows.h"
#include "engine/sweep_plan.h"

namespace orvandel {

Region target_region(const Target &target) {
  if (target.layout == Layout::block) return block_region(target.block);
  return rows_region(target.n, target.row_begin, target.row_end);
}

bool sweep_piece(const KernelSet &kernels, const Plan &plan, const Target &target, const PairRect &piece,
                 bool diagonal, const RegionSelfSums &self) {
  // One part per call: sweep_plan's literal case picks its self-sum ranges from part[0] alone, so
  // a block's two rectangles cannot share a region.
  const Region region{{piece, PairRect{}}, 1};
  switch (target.layout) {
    case Layout::square:
      // The walker visits only pairs i < k, so diagonal cells need their own write; with n = 5,
      // row 2 gets out[12].
      if (diagonal && plan.method == GdmPath::nominal)
        for (std::ptrdiff_t i = piece.a0; i < piece.a1; ++i) target.out[i * target.n + i] = 0.0;
      return sweep_plan(kernels, plan, region, MatrixCells{target.n, target.out}, self);
    case Layout::condensed:
      return sweep_plan(kernels, plan, region, CondensedCells{target.n, target.out}, self);
    case Layout::block:
      return sweep_plan(kernels, plan, region, BlockCells{target.block}, self);
  }
  return false;
}

bool sweep_target_region(const KernelSet &kernels, const Plan &plan, const Target &target,
                         const RegionSelfSums &self) {
  const Region region = target_region(target);
  bool domain_error = false;
  // A domain error in one part does not stop the next from being written.
  for (int p = 0; p < region.parts; ++p)
    domain_error |= sweep_piece(kernels, plan, target, region.part[p], true, self);
  return domain_error;
}

void literal_self_sums(const KernelSet &kernels, const Plan &plan, std::ptrdiff_t begin, std::ptrdiff_t end,
                       double *s) {
  const GdmInput in{plan.x, plan.n, plan.m, plan.w, plan.scale};
  gdm_kernels_for_scale(kernels, plan.scale).self_sums(in, begin, end, s);
}

}  // namespace orvandel
