#include "engine/sweep.h"

#include "dispatch/kernel_table.h"
#include "engine/gdm_rows.h"
#include "engine/methods.h"
#include "engine/nominal_quotients.h"

namespace orvandel {
namespace {

template <class Sink>
bool sweep_plan(Isa isa, const Plan &plan, const Region &region, const Sink &sink,
                const RegionSelfSums &self) {
  switch (plan.method) {
    case GdmPath::literal: {
      // A piece's row side and column side each lie in one range.
      const PairRect &piece = region.part[0];
      const int rows = self.range_of(piece.a0), columns = self.range_of(piece.b0);
      const GdmInput in{plan.x, plan.n, plan.m, plan.w, plan.scale};
      return sweep(LiteralTiles{gdm_kernels_for_scale(isa, plan.scale), in, self.values[rows],
                                self.begin[rows], self.values[columns], self.begin[columns]},
                   region, sink);
    }
    case GdmPath::ordinal_shortcut:
    case GdmPath::metric_shortcut:
      return sweep(ShortcutTiles::of_plan(shortcut_kernels(isa), plan), region, sink);
    case GdmPath::rounded:
      return sweep(RoundedTiles{rounded_kernels(isa), plan.rounded}, region, sink);
    case GdmPath::nominal: {
      const NominalQuotients value_of(
          plan.measure == Measure::mismatch ? NominalMeasure::mismatch : NominalMeasure::gdm,
          static_cast<int>(plan.m));
      return sweep(NominalTiles{mismatch_kernel(isa), plan.x, plan.n, plan.m, value_of}, region,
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

bool sweep_piece(Isa isa, const Plan &plan, const Target &target, const PairRect &piece,
                 bool diagonal, const RegionSelfSums &self) {
  const Region region{{piece, PairRect{}}, 1};
  switch (target.layout) {
    case Layout::square:
      if (diagonal && plan.method == GdmPath::nominal)
        for (std::ptrdiff_t i = piece.a0; i < piece.a1; ++i) target.out[i * target.n + i] = 0.0;
      return sweep_plan(isa, plan, region, MatrixCells{target.n, target.out}, self);
    case Layout::condensed:
      return sweep_plan(isa, plan, region, CondensedCells{target.n, target.out}, self);
    case Layout::block:
      return sweep_plan(isa, plan, region, BlockCells{target.block}, self);
  }
  return false;
}

void literal_self_sums(Isa isa, const Plan &plan, std::ptrdiff_t begin, std::ptrdiff_t end,
                       double *s) {
  const GdmInput in{plan.x, plan.n, plan.m, plan.w, plan.scale};
  gdm_kernels_for_scale(isa, plan.scale).self_sums(in, begin, end, s);
}

}  // namespace orvandel
