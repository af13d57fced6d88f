#include "engine/sweep.h"

#include <cstdint>
#include <cstdlib>

#include "dispatch/kernel_table.h"
#include "engine/gdm_rows.h"
#include "engine/methods.h"
#include "engine/nominal_quotients.h"
#include "engine/plan_bytes.h"
#include "engine/prepare.h"
#include "engine/test_hooks.h"

namespace orvandel {
namespace {

template <class Sink>
bool sweep_plan(Isa isa, const Plan &plan, const Region &region, const Sink &sink) {
  switch (plan.method) {
    case GdmPath::literal: {
      const GdmInput in{plan.x, plan.n, plan.m, plan.w, plan.scale};
      return sweep(LiteralTiles{gdm_kernels_for_scale(isa, plan.scale), in, plan.self}, region,
                   sink);
    }
    case GdmPath::ordinal_shortcut:
    case GdmPath::metric_shortcut:
      return sweep(ShortcutTiles::of_plan(shortcut_kernels(isa), plan), region, sink);
    case GdmPath::rounded:
      return sweep(RoundedTiles{rounded_kernels(isa), plan.rounded}, region, sink);
    case GdmPath::nominal: {
      const int m = static_cast<int>(plan.m);
      const NominalQuotients value_of(NominalMeasure::gdm, m);
      return sweep(NominalTiles{mismatch_kernel(isa), plan.x, plan.n, plan.m, value_of}, region,
                   sink);
    }
  }
  return false;
}

}  // namespace

bool sweep_plan_block(Isa isa, const Plan &plan, const CellBlock &block) {
  return sweep_plan(isa, plan, block_region(block), BlockCells{block});
}

bool sweep_plan_rows(Isa isa, const Plan &plan, std::ptrdiff_t row_begin, std::ptrdiff_t row_end,
                     double *d) {
  return sweep_plan(isa, plan, rows_region(plan.n, row_begin, row_end), MatrixCells{plan.n, d});
}

bool sweep_plan_lower_rows(Isa isa, const Plan &plan, std::ptrdiff_t row_begin,
                           std::ptrdiff_t row_end, double *d) {
  return sweep_plan(isa, plan, rows_region(plan.n, row_begin, row_end), LowerCells{plan.n, d});
}

bool sweep_plan_condensed_rows(Isa isa, const Plan &plan, std::ptrdiff_t row_begin,
                               std::ptrdiff_t row_end, double *out) {
  return sweep_plan(isa, plan, rows_region(plan.n, row_begin, row_end),
                    CondensedCells{plan.n, out});
}

}  // namespace orvandel

namespace orvandel {

GdmPath sweep_table_block(Isa isa, const GdmInput &in, const double *s, const CellBlock &block,
                          bool &domain_error) {
  if (in.scale == ORVANDEL_NOMINAL) {
    domain_error = sweep_plan_block(isa, nominal_view(in.x, in.n, in.m), block);
    return GdmPath::nominal;
  }
  if (table_method(in) != GdmPath::literal) {
    std::uint64_t bytes = 0;
    void *buffer = nullptr;
    if (plan_bound(in.n, in.m, in.scale, bytes) && bytes <= SIZE_MAX)
      buffer = std::malloc(static_cast<std::size_t>(bytes));
    if (buffer != nullptr) {
      unsigned char *plan_bytes = static_cast<unsigned char *>(buffer);
      prepare_plan(isa, in, plan_bytes, [](std::ptrdiff_t b, std::ptrdiff_t e, auto &&work) {
        return b < e && work(b, e);
      });
      Plan plan;
      read_plan(plan_bytes, bytes, plan);
      domain_error = sweep_plan_block(isa, plan, block);
      std::free(buffer);
      return plan.method;
    }
  }
  domain_error = sweep_plan_block(isa, literal_view(in.x, in.n, in.m, in.scale, in.w, s), block);
  return GdmPath::literal;
}

}  // namespace orvandel

namespace orvandel {

GdmPath plan_method(const void *plan, std::size_t bytes) {
  Plan view;
  return read_plan(plan, bytes, view) ? view.method : GdmPath::literal;
}

}  // namespace orvandel
