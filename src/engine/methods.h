// The methods behind the walker (engine/walker.h): for each, the tile
// kernel that forms the raw values of a tile of pairs and the closing that
// turns them into cell values. Each takes what prepare stored in the Plan.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/gdm_closing.h"
#include "core/gdm_kernels.h"
#include "core/nominal_kernels.h"
#include "core/shortcut_kernels.h"
#include "engine/nominal_quotients.h"
#include "engine/plan.h"
#include "engine/rounded.h"

namespace orvandel {

// The literal order: the cross-sums of the tile from the table itself, then
// 0.5 - cross / (2 sqrt(S_i S_k)). S_i of the row side at row_self[i -
// row_first], S_k of the column side at column_self[k - column_first]: a
// sweep holds the self-sums of its region's objects alone.
struct LiteralTiles {
  static constexpr std::ptrdiff_t kRows = kRowTile, kCols = kCrossTile;
  using Raw = double;
  const GdmKernels &kernels;
  GdmInput in;
  const double *row_self;
  std::ptrdiff_t row_first;
  const double *column_self;
  std::ptrdiff_t column_first;

  // Self-sums of every object, at self[o].
  static LiteralTiles of_all(const GdmKernels &kernels, const GdmInput &in, const double *self) {
    return LiteralTiles{kernels, in, self, 0, self, 0};
  }

  void tile(std::ptrdiff_t i_begin, std::ptrdiff_t rows, std::ptrdiff_t k_begin,
            std::ptrdiff_t count, double *raw) const {
    kernels.cross_sums(in, i_begin, rows, k_begin, count, raw);
  }
  bool close(std::ptrdiff_t i, std::ptrdiff_t k_begin, std::ptrdiff_t count, const double *raw,
             double *value) const {
    bool domain_error = false;
    const double self_i = row_self[i - row_first];
    const double *self_k = column_self + (k_begin - column_first);
    for (std::ptrdiff_t t = 0; t < count; ++t)
      value[t] = gdm_distance(self_i, self_k[t], raw[t], domain_error);
    return domain_error;
  }
};

// A shortcut's closed form, group after group of variables, added lane by
// lane in the order of the groups (every value is exact, so the sum is too).
// The records of group g lie at records + g * n * length (a plan's bytes, or
// any heap block) or, for a single group, wherever `at` says (the matrix).
// partial: where a group-at-a-time pass keeps the earlier groups' sum, cell
// (k, i) = partial[i * n + k], or null. self: the self-sums for the closing,
// or null to hand the raw sums on (a pass that is not the last).
struct ShortcutTiles {
  static constexpr std::ptrdiff_t kRows = 64, kCols = kShortcutLanes;
  using Raw = double;
  const ShortcutKernels &kernels;
  GdmPath method;
  std::ptrdiff_t n;
  // groups of kShortcutGroup variables, the last of last_vars (group_vars):
  // the count of variables stored with a group is not read here.
  int groups, last_vars;
  const PlanGroup *group;
  const double *records;
  // Record o of a group as RecordStore::at finds it; length 0: each group's
  // own record_length.
  std::ptrdiff_t per_column, column_step, length;
  const double *partial;
  const double *self;

  static ShortcutTiles of_plan(const ShortcutKernels &kernels, const Plan &plan) {
    return ShortcutTiles{kernels,      plan.method, plan.n, plan.groups, plan.last_vars,
                         plan.group,   plan.records, plan.n, 0,          0,
                         nullptr,      plan.self};
  }

  const double *record(const double *base, std::ptrdiff_t step, std::ptrdiff_t o) const {
    return base + (o / per_column) * column_step + (o % per_column) * step;
  }

  void tile(std::ptrdiff_t i_begin, std::ptrdiff_t rows, std::ptrdiff_t k_begin,
            std::ptrdiff_t count, double *raw) const {
    const bool ordinal = method == GdmPath::ordinal_shortcut;
    const double top = static_cast<double>(n - 1);
    ShortcutTile columns;
    alignas(64) double out[kShortcutLanes];
    double factor[kShortcutGroup];
    const double *base = records;
    for (int g = 0; g < groups; ++g) {
      const PlanGroup &gr = group[g];
      const int vars = group_vars(groups, last_vars, g);
      const std::ptrdiff_t at = length > 0 ? length : record_length(method, vars);
      const int tile_rows = ordinal ? vars : vars + 1;
      for (std::ptrdiff_t t = 0; t < count; ++t) {
        const double *rec = record(base, at, k_begin + t);
        for (int s = 0; s < tile_rows; ++s) columns.value[s][t] = rec[s];
      }
      for (int s = 0; s < tile_rows; ++s)
        for (std::ptrdiff_t t = count; t < kShortcutLanes; ++t) columns.value[s][t] = 0.0;
      for (std::ptrdiff_t r = 0; r < rows; ++r) {
        const std::ptrdiff_t i = i_begin + r;
        if (i + 1 >= k_begin + count) break;
        const std::ptrdiff_t t0 = i + 1 > k_begin ? i + 1 - k_begin : 0;
        const double *rec = record(base, at, i);
        double *acc = raw + r * kCols;
        // The first group's sum goes straight to the tile; the kernels write
        // whole vectors, which the row's kCols slots hold.
        const bool alone = g == 0 && partial == nullptr;
        double *sum = alone ? acc : out;
        if (ordinal) {
          kernels.ordinal_row(columns, vars, rec, rec + vars, gr.factor, top, t0, count, sum);
        } else {
          for (int s = 0; s < vars; ++s) factor[s] = gr.factor[s] * rec[s];
          kernels.metric_row(columns, vars, factor, gr.constant - rec[vars], gr.unit, t0, count,
                             sum);
        }
        if (g > 0)
          for (std::ptrdiff_t t = t0; t < count; ++t) acc[t] = out[t] + acc[t];
        else if (!alone)
          for (std::ptrdiff_t t = t0; t < count; ++t) acc[t] = out[t] + partial[i * n + k_begin + t];
      }
      base += n * at;
    }
    if (groups == 0)
      for (std::ptrdiff_t e = 0; e < rows * kCols; ++e) raw[e] = 0.0;
  }
  bool close(std::ptrdiff_t i, std::ptrdiff_t k_begin, std::ptrdiff_t count, const double *raw,
             double *value) const {
    if (self == nullptr) {
      for (std::ptrdiff_t t = 0; t < count; ++t) value[t] = raw[t];
      return false;
    }
    return kernels.close_row(self[i], self + k_begin, raw, value, count);
  }
};

// The correctly rounded distance: each pair is formed and rounded once by
// the kernels as its row is closed, straight into the row's cells where the
// sink has them side by side (no tile to copy from). The tile kernel has
// nothing to do: a rounded pair needs no sum that another pair shares.
struct RoundedTiles {
  static constexpr std::ptrdiff_t kRows = 64, kCols = kRoundedLanes;
  using Raw = double;
  const RoundedKernels &kernels;
  const RoundedPlan &plan;

  void tile(std::ptrdiff_t, std::ptrdiff_t, std::ptrdiff_t, std::ptrdiff_t, double *) const {}
  bool close(std::ptrdiff_t i, std::ptrdiff_t k_begin, std::ptrdiff_t count, const double *,
             double *value) const {
    return rounded_pairs(kernels, plan, i, k_begin, k_begin + count, value);
  }
};

// The nominal measures: exact mismatch counts, then the measure's quotient.
struct NominalTiles {
  static constexpr std::ptrdiff_t kRows = kMismatchRows, kCols = kMismatchCols;
  using Raw = std::int64_t;
  MismatchCounts count_mismatches;
  const double *x;
  std::ptrdiff_t n, m;  // m >= 0
  const NominalQuotients &value_of;

  void tile(std::ptrdiff_t i_begin, std::ptrdiff_t rows, std::ptrdiff_t k_begin,
            std::ptrdiff_t count, std::int64_t *raw) const {
    count_mismatches(x, n, m, i_begin, rows, k_begin, count, raw);
  }
  bool close(std::ptrdiff_t, std::ptrdiff_t, std::ptrdiff_t count, const std::int64_t *raw,
             double *value) const {
    for (std::ptrdiff_t t = 0; t < count; ++t) value[t] = value_of(raw[t]);
    return false;
  }
};

}  // namespace orvandel
