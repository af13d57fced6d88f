#include "engine/sweep.h"

#include "engine/gdm_rows.h"
#include "engine/methods.h"
#include "engine/nominal_quotients.h"

namespace orvandel {
namespace {

template <class Sink>
bool sweep_plan(const KernelSet &kernels, const Plan &plan, const Region &region, const Sink &sink,
                const RegionSelfSums &self) {
  switch (plan.method) {
    case GdmPath::literal: {
      // A piece's row side and column side each lie in one range.
      const PairRect &piece = region.part[0];
      const int rows = self.range_of(piece.a0), columns = self.range_of(piece.b0);
      const GdmInput in{plan.x, plan.n, plan.m, plan.w, plan.scale};
      return sweep(LiteralTiles{gdm_kernels_for_scale(kernels, plan.scale), in, self.values[rows],
                                self.begin[rows], self.values[columns], self.begin[columns]},
                   region, sink);
    }
    case GdmPath::ordinal_shortcut:
    case GdmPath::metric_shortcut:
      return sweep(ShortcutTiles::of_plan(kernels.shortcut, plan), region, sink);
    case GdmPath::rounded:
      return sweep(RoundedTiles{kernels.rounded, plan.rounded}, region, sink);
    case GdmPath::nominal: {
      const NominalQuotients value_of(
          plan.measure == Measure::mismatch ? NominalMeasure::mismatch : NominalMeasure::gdm,
          static_cast<int>(plan.m));
      return sweep(NominalTiles{kernels.mismatch, plan.x, plan.n, plan.m, value_of}, region,
                   sink);
    }
  }
  return false;
}

}  // namespace

Region target_region(const Target &target) {
  if (target.layout == Layout::block) return block_region(target.block);
  return rows_region(target.n, target.row_begin, target.row_end);
}

bool sweep_piece(const KernelSet &kernels, const Plan &plan, const Target &target, const PairRect &piece,
                 bool diagonal, const RegionSelfSums &self) {
  const Region region{{piece, PairRect{}}, 1};
  switch (target.layout) {
    case Layout::square:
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
