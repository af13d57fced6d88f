// The methods behind the walker (engine/walker.h): for each, the tile
// kernel that forms the raw values of a tile of pairs and the closing that
// turns them into cell values. Each takes what prepare stored in the Plan.
#pragma once

#include <cstddef>
#include <cstdint>

#include "distance/gdm_closing.h"
#include "distance/gdm_kernels.h"
#include "distance/nominal_kernels.h"
#include "distance/nominal_quotients.h"
#include "engine/plan.h"
#include "engine/shortcut_kernels.h"

namespace orvandel {

// The literal order: the cross-sums of the tile from the table itself, then
// 0.5 - cross / (2 sqrt(S_i S_k)).
struct LiteralTiles {
  static constexpr std::ptrdiff_t kRows = kRowTile, kCols = kCrossTile;
  using Raw = double;
  const GdmKernels &kernels;
  GdmInput in;
  const double *self;

  void tile(std::ptrdiff_t i_begin, std::ptrdiff_t rows, std::ptrdiff_t k_begin,
            std::ptrdiff_t count, double *raw) const {
    kernels.cross_sums(in, i_begin, rows, k_begin, count, raw);
  }
  bool close(std::ptrdiff_t i, std::ptrdiff_t k_begin, std::ptrdiff_t count, const double *raw,
             double *value) const {
    bool domain_error = false;
    for (std::ptrdiff_t t = 0; t < count; ++t)
      value[t] = gdm_distance(self[i], self[k_begin + t], raw[t], domain_error);
    return domain_error;
  }
};

// A shortcut over records that hold every group at once: each group's
// closed form added lane by lane, the first group's value first, as the
// group-at-a-time passes do; every value is exact, so the sum is too.
struct ShortcutTiles {
  static constexpr std::ptrdiff_t kRows = 32, kCols = kShortcutLanes;
  using Raw = double;
  const ShortcutKernels &kernels;
  const Plan &plan;

  void tile(std::ptrdiff_t i_begin, std::ptrdiff_t rows, std::ptrdiff_t k_begin,
            std::ptrdiff_t count, double *raw) const {
    const bool ordinal = plan.method == GdmPath::ordinal_shortcut;
    const double top = static_cast<double>(plan.n - 1);
    if (plan.groups == 0) {
      for (std::ptrdiff_t e = 0; e < rows * kCols; ++e) raw[e] = 0.0;
      return;
    }
    ShortcutTile columns;
    alignas(64) double out[kShortcutLanes];
    double factor[kShortcutGroup];
    const double *records = plan.records;
    for (int g = 0; g < plan.groups; ++g) {
      const PlanGroup &group = plan.group[g];
      const int vars = group.vars;
      const std::ptrdiff_t length = record_length(plan.method, vars);
      const int tile_rows = ordinal ? vars : vars + 1;
      for (std::ptrdiff_t t = 0; t < count; ++t) {
        const double *record = records + (k_begin + t) * length;
        for (int s = 0; s < tile_rows; ++s) columns.value[s][t] = record[s];
      }
      for (int s = 0; s < tile_rows; ++s)
        for (std::ptrdiff_t t = count; t < kShortcutLanes; ++t) columns.value[s][t] = 0.0;
      for (std::ptrdiff_t r = 0; r < rows; ++r) {
        const std::ptrdiff_t i = i_begin + r;
        if (i + 1 >= k_begin + count) break;
        const std::ptrdiff_t t0 = i + 1 > k_begin ? i + 1 - k_begin : 0;
        const double *record = records + i * length;
        if (ordinal) {
          kernels.ordinal_row(columns, vars, record, record + vars, group.factor, top, t0, count,
                              out);
        } else {
          for (int s = 0; s < vars; ++s) factor[s] = group.factor[s] * record[s];
          kernels.metric_row(columns, vars, factor, group.constant - record[vars], group.unit, t0,
                             count, out);
        }
        double *acc = raw + r * kCols;
        if (g == 0)
          for (std::ptrdiff_t t = t0; t < count; ++t) acc[t] = out[t];
        else
          for (std::ptrdiff_t t = t0; t < count; ++t) acc[t] = out[t] + acc[t];
      }
      records += plan.n * length;
    }
  }
  bool close(std::ptrdiff_t i, std::ptrdiff_t k_begin, std::ptrdiff_t count, const double *raw,
             double *value) const {
    return kernels.close_row(plan.self[i], plan.self + k_begin, raw, value, count);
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
