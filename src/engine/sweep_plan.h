// The plan's method on the walker: one region into any sink of the walker's
// closed tiles (the three layouts of sweep.h, a neighbour search's lists).
#pragma once

#include "engine/gdm_rows.h"
#include "engine/methods.h"
#include "engine/nominal_quotients.h"
#include "engine/sweep.h"
#include "engine/walker.h"
#include "kernels/kernel_set.h"

namespace orvandel {

// The literal order reads its self-sums from self (sweep.h's RegionSelfSums).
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

}  // namespace orvandel
