// A prepared table: everything a sweep of any region needs, decided once.
//
// prepare (engine/prepare.h) validates nothing the caller has not already
// checked; it chooses the method from the data (the literal order, the
// ordinal or metric shortcut where every term is exact, the nominal count),
// forms the self-sums and, for a shortcut, the per-object records. A sweep
// (engine/sweep.h) then walks any rectangle of cells with the method's tile
// kernel and closing (engine/methods.h, engine/walker.h).
//
// A Plan is a view: its pointers lead into a plan's bytes (engine/plan_bytes.h),
// which carry everything themselves (a rounded plan only there, or in a heap
// block laid out the same way), or into the caller's arrays where an
// entry has them at hand (the literal order and the nominal count, which
// need nothing but the table). A new method adds its tag to GdmPath, what it needs
// here (filled by prepare), and a tile type in engine/methods.h; the walker
// does not change.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/shortcut_kernels.h"
#include "engine/rounded_plan.h"

namespace orvandel {

// The method a table takes. The correctly rounded one is never chosen from
// the data: a caller asks for it.
enum class GdmPath { literal, ordinal_shortcut, metric_shortcut, nominal, rounded };

// What a plan's cells are: fngdm's, the correctly rounded distance, or
// fng3's mismatch proportions (the codes of orvandel_parallel.h).
enum class Measure { gdm = 1, gdm_rounded = 2, mismatch = 3 };

// One group of a shortcut's variables, fixed-width as it lies in a plan's
// bytes: ordinal w_j; metric (n + 2) * w_j / unit, the unit 2^e that every
// term is a multiple of, and K / unit.
struct PlanGroup {
  std::int32_t vars;
  std::int32_t unused;
  double factor[kShortcutGroup];
  double unit;
  double constant;
};

// Doubles per object of a group's records: ordinal r_j then cap_j, metric
// the shifted values y_j then B.
inline std::ptrdiff_t record_length(GdmPath path, int vars) {
  return path == GdmPath::ordinal_shortcut ? 2 * vars : vars + 1;
}

// The scalars are the sweep's own copy, read once from a plan's bytes and
// checked there; the pointers lead to values only.
// Variables of group g of a shortcut's groups: kShortcutGroup in each but
// the last, which holds last_vars.
inline int group_vars(int groups, int last_vars, int g) {
  return g + 1 < groups ? kShortcutGroup : last_vars;
}

struct Plan {
  Measure measure = Measure::gdm;
  GdmPath method = GdmPath::literal;
  std::uint64_t bytes = 0;  // a plan's bytes: its own size (0 for a view)
  int scale = 0;
  std::ptrdiff_t n = 0, m = 0;
  const double *x = nullptr;     // literal, nominal: the table (n * m, by columns)
  const double *w = nullptr;     // literal: the m weights
  // Shortcuts: the n self-sums of the plan. Literal: the self-sums a sweep
  // forms itself for the objects of its region (a plan holds none).
  const double *self = nullptr;
  // Shortcuts: groups of kShortcutGroup variables, the last one of
  // last_vars; each group's factors, unit and constant at group[g] (its
  // count of variables there is never read past the checks).
  int groups = 0;
  int last_vars = 0;
  const PlanGroup *group = nullptr;
  const double *records = nullptr;  // group after group, n records of record_length each
  RoundedPlan rounded;              // rounded: the view of its arrays
};

}  // namespace orvandel
