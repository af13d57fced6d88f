#include "engine/neighbours.h"

#include <cmath>

#include "engine/methods.h"
#include "engine/rounded.h"
#include "engine/sweep_plan.h"
#include "simd/neighbour_vector.h"

namespace orvandel {
namespace {

// The walker's closed tiles into the lists: each pair to the list of each
// of its objects in the range.
struct ListCells {
  const NeighbourLists &lists;
  long long *offers;

  double *row_target(const PairRect &, std::ptrdiff_t, std::ptrdiff_t) const { return nullptr; }
  void put(const PairRect &, std::ptrdiff_t i_begin, std::ptrdiff_t rows, std::ptrdiff_t k_begin,
           std::ptrdiff_t count, const double *const *row) const {
    long long offered = 0;
    for (std::ptrdiff_t r = 0; r < rows; ++r) {
      const std::ptrdiff_t i = i_begin + r;
      const std::ptrdiff_t t0 = i + 1 > k_begin ? i + 1 - k_begin : 0;
      if (t0 >= count) continue;
      const double *value = row[r];
      if (lists.holds(i)) {
        for (std::ptrdiff_t t = t0; t < count; ++t) lists.offer(i, k_begin + t, value[t]);
        offered += count - t0;
      }
      // The columns among the lists' rows.
      std::ptrdiff_t c0 = lists.begin - k_begin, c1 = lists.end - k_begin;
      if (c0 < t0) c0 = t0;
      if (c1 > count) c1 = count;
      for (std::ptrdiff_t t = c0; t < c1; ++t) lists.offer(k_begin + t, i, value[t]);
      if (c1 > c0) offered += c1 - c0;
    }
    *offers += offered;
  }
};

constexpr double kUnit = 0x1p-52;  // a rounding's relative error, in any mode

// Estimates of the cross-sums C of a tile's pairs, as filtered_tile takes
// them: tile() fills raw with C for the pairs (i, k), k > i.

// The shortcuts: the exact cross-sums.
struct ShortcutEstimates {
  static constexpr std::ptrdiff_t kRows = 64, kCols = kShortcutLanes;
  ShortcutTiles tiles;
  void tile(std::ptrdiff_t i_begin, std::ptrdiff_t rows, std::ptrdiff_t k_begin,
            std::ptrdiff_t count, double *raw) const {
    tiles.tile(i_begin, rows, k_begin, count, raw);
  }
};

// The rounded distance's estimates of C, in plain double through the
// shortcut's kernels, group after group of variables: ordinal sum_j w_j
// min(top - |r_i - r_k|, cap_i), metric sum_j fh_ij yh_kj - vh_i - vh_k.
struct RoundedEstimates {
  static constexpr std::ptrdiff_t kRows = 64, kCols = kShortcutLanes;
  const ShortcutKernels &kernels;
  const RoundedPlan &plan;

  void tile(std::ptrdiff_t i_begin, std::ptrdiff_t rows, std::ptrdiff_t k_begin,
            std::ptrdiff_t count, double *raw) const {
    const std::ptrdiff_t n = plan.n;
    ShortcutTile columns;
    alignas(64) double out[kShortcutLanes];
    double rank[kShortcutGroup], cap[kShortcutGroup], weight[kShortcutGroup];
    for (std::ptrdiff_t j0 = 0; j0 < plan.active; j0 += kShortcutGroup) {
      const int vars = static_cast<int>(
          plan.active - j0 < kShortcutGroup ? plan.active - j0 : kShortcutGroup);
      const bool alone = j0 == 0;
      for (int s = 0; s < vars; ++s) {
        const double *column = (plan.ordinal ? plan.rank : plan.yh) + (j0 + s) * n + k_begin;
        for (std::ptrdiff_t t = 0; t < count; ++t) columns.value[s][t] = column[t];
        for (std::ptrdiff_t t = count; t < kShortcutLanes; ++t) columns.value[s][t] = 0.0;
        weight[s] = plan.ordinal ? plan.w[j0 + s] : 0.0;
      }
      if (!plan.ordinal)
        for (std::ptrdiff_t t = 0; t < kShortcutLanes; ++t)
          columns.value[vars][t] = alone && t < count ? plan.vh[k_begin + t] : 0.0;
      for (std::ptrdiff_t r = 0; r < rows; ++r) {
        const std::ptrdiff_t i = i_begin + r;
        if (i + 1 >= k_begin + count) break;
        const std::ptrdiff_t t0 = i + 1 > k_begin ? i + 1 - k_begin : 0;
        double *acc = raw + r * kCols;
        double *sum = alone ? acc : out;
        if (plan.ordinal) {
          for (int s = 0; s < vars; ++s) {
            rank[s] = plan.rank[(j0 + s) * n + i];
            cap[s] = plan.cap[(j0 + s) * n + i];
          }
          kernels.ordinal_row(columns, vars, rank, cap, weight, plan.top, t0, count, sum);
        } else {
          for (int s = 0; s < vars; ++s) rank[s] = plan.fh[(j0 + s) * n + i];
          kernels.metric_row(columns, vars, rank, alone ? -plan.vh[i] : 0.0, 1.0, t0, count, sum);
        }
        if (!alone)
          for (std::ptrdiff_t t = t0; t < count; ++t) acc[t] = out[t] + acc[t];
      }
    }
  }
};

// The pairs of rect, each estimated as q = (C 0.5 rho_i) rho_k from the
// estimates' C, and formed by `exact` only where q is not below the line
// of a list it would be offered to.
template <class Estimates, class Exact>
bool filtered_tile(const NeighbourKernels &screen, const Estimates &estimates, const Exact &exact,
                   const double *rho, const NeighbourLists &lists, const PairRect &rect,
                   long long &offers) {
  constexpr std::ptrdiff_t kRows = Estimates::kRows, kCols = Estimates::kCols;
  static_assert(kCols == 64, "a row's screen is one 64-bit word");
  alignas(64) double raw[kRows * kCols];
  double column_line[kCols];
  const double inf = __builtin_inf();
  bool domain_error = false;
  long long offered = 0;
  for (std::ptrdiff_t i_begin = rect.a0; i_begin < rect.a1; i_begin += kRows) {
    const std::ptrdiff_t rows = rect.a1 - i_begin < kRows ? rect.a1 - i_begin : kRows;
    for (std::ptrdiff_t k_begin = rect.b0 > i_begin + 1 ? rect.b0 : i_begin + 1;
         k_begin < rect.b1; k_begin += kCols) {
      const std::ptrdiff_t count = rect.b1 - k_begin < kCols ? rect.b1 - k_begin : kCols;
      estimates.tile(i_begin, rows, k_begin, count, raw);
      // Columns outside the lists reject every estimate.
      std::ptrdiff_t c0 = lists.begin - k_begin, c1 = lists.end - k_begin;
      if (c0 < 0) c0 = 0;
      if (c1 > count) c1 = count;
      for (std::ptrdiff_t t = 0; t < count; ++t)
        column_line[t] = t >= c0 && t < c1 ? lists.line[k_begin + t - lists.begin] : inf;
      const double *rho_k = rho + k_begin;
      for (std::ptrdiff_t r = 0; r < rows; ++r) {
        const std::ptrdiff_t i = i_begin + r;
        const std::ptrdiff_t t0 = i + 1 > k_begin ? i + 1 - k_begin : 0;
        if (t0 >= count) break;
        const bool row_listed = lists.holds(i);
        double row_line = row_listed ? lists.line[i - lists.begin] : inf;
        const double h = 0.5 * rho[i];
        const double *c = raw + r * kCols;
        std::uint64_t may = screen.screen(c, h, rho_k, row_line, column_line, t0, count);
        while (may != 0) {
          const std::ptrdiff_t t = __builtin_ctzll(may);
          may &= may - 1;
          const std::ptrdiff_t k = k_begin + t;
          // The lines as they are now: a list that took a nearer pair in
          // this row has moved its own.
          if (!neighbour_vector::may_enter(c[t], h, rho_k[t], row_line, column_line[t])) continue;
          const double d = exact(i, k, c[t], domain_error);
          if (row_listed && lists.offer(i, k, d)) {
            row_line = lists.line[i - lists.begin];
            // Row i may be a column of this tile too.
            if (i >= k_begin + c0 && i < k_begin + c1) column_line[i - k_begin] = row_line;
          }
          // (Where column k is a later row of this tile, that row reads its
          // line afresh.)
          if (t >= c0 && t < c1 && lists.offer(k, i, d)) column_line[t] = lists.line[k - lists.begin];
        }
        if (row_listed) offered += count - t0;
        const std::ptrdiff_t from = t0 > c0 ? t0 : c0;
        if (c1 > from) offered += c1 - from;
      }
    }
  }
  offers += offered;
  return domain_error;
}

// An ordinal table's variables in groups of up to kShortcutGroup: group g
// holds variables g * kShortcutGroup on, variable s of it for object o at
// rank[o * object_step + s * variable_step] (its cap likewise), weighted by
// weight[s]. The shortcut's records (each object's ranks, then its caps)
// or the rounded plan's arrays (variable by variable).
struct OrdinalGroup {
  const double *rank, *cap, *weight;
  std::ptrdiff_t object_step, variable_step;
  int vars;
};

struct ShortcutOrdinal {
  const Plan &plan;
  std::ptrdiff_t active() const {
    return (plan.groups - 1) * std::ptrdiff_t{kShortcutGroup} + plan.last_vars;
  }
  int groups() const { return plan.groups; }
  OrdinalGroup group(int g) const {
    const int vars = group_vars(plan.groups, plan.last_vars, g);
    const double *base = plan.records + g * plan.n * 2 * kShortcutGroup;
    return OrdinalGroup{base, base + vars, plan.group[g].factor, 2 * vars, 1, vars};
  }
  double top() const { return static_cast<double>(plan.n - 1); }
};

struct RoundedOrdinal {
  const RoundedPlan &plan;
  std::ptrdiff_t active() const { return plan.active; }
  int groups() const {
    return static_cast<int>((plan.active + kShortcutGroup - 1) / kShortcutGroup);
  }
  OrdinalGroup group(int g) const {
    const std::ptrdiff_t j0 = g * std::ptrdiff_t{kShortcutGroup};
    const int vars = static_cast<int>(
        plan.active - j0 < kShortcutGroup ? plan.active - j0 : kShortcutGroup);
    return OrdinalGroup{plan.rank + j0 * plan.n, plan.cap + j0 * plan.n, plan.w + j0, 1, plan.n,
                        vars};
  }
  double top() const { return plan.top; }
};

// C of the pair (i, k) in double, variable after variable: the shortcut's
// exact cross-sum (every sum of it is exact, in any order), or the rounded
// distance's estimate.
template <class Ordinal>
double ordinal_cross(const Ordinal &table, std::ptrdiff_t i, std::ptrdiff_t k) {
  const double top = table.top();
  double sum = 0.0;
  for (int g = 0; g < table.groups(); ++g) {
    const OrdinalGroup gr = table.group(g);
    const double *ri = gr.rank + i * gr.object_step, *rk = gr.rank + k * gr.object_step;
    const double *ci = gr.cap + i * gr.object_step;
    for (int s = 0; s < gr.vars; ++s) {
      const std::ptrdiff_t at = s * gr.variable_step;
      const double near = top - std::fabs(ri[at] - rk[at]);
      sum += gr.weight[s] * (near < ci[at] ? near : ci[at]);
    }
  }
  return sum;
}

// The pairs of rect from an ordinal table: each tile's estimates in single
// precision screened against the lists' line32, then for the pairs left
// the estimate in double against their lines, then `exact`.
template <class Ordinal, class Exact>
bool filtered_tile_float(const NeighbourKernels &kernels, const Ordinal &table, const Exact &exact,
                         const NeighbourFilter &filter, const NeighbourLists &lists,
                         const PairRect &rect, long long &offers) {
  constexpr std::ptrdiff_t kRows = 64, kCols = kShortcutLanes;
  static_assert(kCols == 64, "a row's screen is one 64-bit word");
  alignas(64) float sums[kRows * kCols];
  alignas(64) float column_line32[kCols];
  FloatTile columns;
  float rank[kShortcutGroup], cap[kShortcutGroup];
  const float inf = __builtin_inff();
  const float top = static_cast<float>(table.top());
  const int groups = table.groups();
  const double *rho = filter.rho;
  bool domain_error = false;
  long long offered = 0;
  for (std::ptrdiff_t i_begin = rect.a0; i_begin < rect.a1; i_begin += kRows) {
    const std::ptrdiff_t rows = rect.a1 - i_begin < kRows ? rect.a1 - i_begin : kRows;
    for (std::ptrdiff_t k_begin = rect.b0 > i_begin + 1 ? rect.b0 : i_begin + 1;
         k_begin < rect.b1; k_begin += kCols) {
      const std::ptrdiff_t count = rect.b1 - k_begin < kCols ? rect.b1 - k_begin : kCols;
      for (int g = 0; g < groups; ++g) {
        const OrdinalGroup gr = table.group(g);
        for (int s = 0; s < gr.vars; ++s) {
          const double *column = gr.rank + k_begin * gr.object_step + s * gr.variable_step;
          for (std::ptrdiff_t t = 0; t < count; ++t)
            columns.value[s][t] = static_cast<float>(column[t * gr.object_step]);
          for (std::ptrdiff_t t = count; t < kCols; ++t) columns.value[s][t] = 0.0f;
        }
        for (std::ptrdiff_t r = 0; r < rows; ++r) {
          const std::ptrdiff_t i = i_begin + r;
          if (i + 1 >= k_begin + count) break;
          const std::ptrdiff_t t0 = i + 1 > k_begin ? i + 1 - k_begin : 0;
          for (int s = 0; s < gr.vars; ++s) {
            const std::ptrdiff_t at = i * gr.object_step + s * gr.variable_step;
            rank[s] = static_cast<float>(gr.rank[at]);
            cap[s] = static_cast<float>(gr.cap[at]);
          }
          kernels.ordinal_float(columns, gr.vars, rank, cap,
                                filter.weight32 + g * std::ptrdiff_t{kShortcutGroup}, top, t0,
                                count, sums + r * kCols, g == 0);
        }
      }
      // Columns outside the lists reject every estimate.
      std::ptrdiff_t c0 = lists.begin - k_begin, c1 = lists.end - k_begin;
      if (c0 < 0) c0 = 0;
      if (c1 > count) c1 = count;
      for (std::ptrdiff_t t = 0; t < count; ++t)
        column_line32[t] = t >= c0 && t < c1 ? lists.line32[k_begin + t - lists.begin] : inf;
      for (std::ptrdiff_t r = 0; r < rows; ++r) {
        const std::ptrdiff_t i = i_begin + r;
        const std::ptrdiff_t t0 = i + 1 > k_begin ? i + 1 - k_begin : 0;
        if (t0 >= count) break;
        const bool row_listed = lists.holds(i);
        const float h32 = static_cast<float>(0.5 * rho[i] * filter.unscale);
        const double h = 0.5 * rho[i];
        std::uint64_t may = kernels.screen_float(
            sums + r * kCols, h32, filter.rho32 + k_begin,
            row_listed ? lists.line32[i - lists.begin] : inf, column_line32, t0, count);
        while (may != 0) {
          const std::ptrdiff_t t = __builtin_ctzll(may);
          may &= may - 1;
          const std::ptrdiff_t k = k_begin + t;
          const bool column_listed = t >= c0 && t < c1;
          const double row_line = row_listed ? lists.line[i - lists.begin] : __builtin_inf();
          const double column_line = column_listed ? lists.line[k - lists.begin] : __builtin_inf();
          const double cross = ordinal_cross(table, i, k);
          if (!neighbour_vector::may_enter(cross, h, rho[k], row_line, column_line)) continue;
          const double d = exact(i, k, cross, domain_error);
          if (row_listed && lists.offer(i, k, d) && i >= k_begin + c0 && i < k_begin + c1)
            column_line32[i - k_begin] = lists.line32[i - lists.begin];
          if (column_listed && lists.offer(k, i, d))
            column_line32[t] = lists.line32[k - lists.begin];
        }
        if (row_listed) offered += count - t0;
        const std::ptrdiff_t from = t0 > c0 ? t0 : c0;
        if (c1 > from) offered += c1 - from;
      }
    }
  }
  offers += offered;
  return domain_error;
}

// The single-precision screen of an ordinal table (design/neighbours.md):
// the weights scaled by a power of two so that the largest is in [1, 2),
// every nonzero one and every factor of q well within the normal floats,
// the ranks and caps integers below 2^24.
template <class Ordinal>
void single_precision(const Ordinal &table, std::ptrdiff_t n, float *storage,
                      NeighbourFilter &filter) {
  const std::ptrdiff_t active = table.active();
  if (n >= (std::ptrdiff_t{1} << 23) || active == 0 || active > 4096) return;
  double widest = 0.0;
  for (int g = 0; g < table.groups(); ++g) {
    const OrdinalGroup gr = table.group(g);
    for (int s = 0; s < gr.vars; ++s) widest = std::fmax(widest, gr.weight[s]);
  }
  if (!(widest > 0.0)) return;
  const int e = -std::ilogb(widest);
  float *weight32 = storage, *rho32 = storage + active;
  for (int g = 0; g < table.groups(); ++g) {
    const OrdinalGroup gr = table.group(g);
    for (int s = 0; s < gr.vars; ++s) {
      const double w = std::ldexp(gr.weight[s], e);
      if (w != 0.0 && !(w >= 0x1p-100)) return;
      weight32[g * kShortcutGroup + s] = static_cast<float>(w);
    }
  }
  const double unscale = std::ldexp(1.0, -e);
  for (std::ptrdiff_t o = 0; o < n; ++o) {
    const double h = 0.5 * filter.rho[o] * unscale;
    if (!(filter.rho[o] >= 0x1p-100 && filter.rho[o] <= 0x1p100 && h >= 0x1p-100 && h <= 0x1p100))
      return;
    rho32[o] = static_cast<float>(filter.rho[o]);
  }
  const double groups = static_cast<double>((active + kShortcutGroup - 1) / kShortcutGroup);
  filter.single = true;
  filter.weight32 = weight32;
  filter.rho32 = rho32;
  filter.unscale = unscale;
  filter.margin32 = ((static_cast<double>(active) + groups + 1) * 0.6 + 3) * 0x1p-23;
}

}  // namespace

std::ptrdiff_t neighbour_filter_doubles(const Plan &plan) {
  const bool shortcut =
      plan.method == GdmPath::ordinal_shortcut || plan.method == GdmPath::metric_shortcut;
  const bool ordinal = plan.method == GdmPath::ordinal_shortcut ||
                       (plan.method == GdmPath::rounded && plan.rounded.ordinal);
  // Floats two to a double.
  return (shortcut ? plan.n : 0) + (ordinal ? (plan.n + plan.m + 1) / 2 : 0);
}

NeighbourFilter neighbour_filter(const Plan &plan, double *storage) {
  NeighbourFilter filter;
  const std::ptrdiff_t n = plan.n;
  if (n < 2) return filter;
  if (plan.method == GdmPath::ordinal_shortcut || plan.method == GdmPath::metric_shortcut) {
    for (int g = 0; g < plan.groups; ++g)
      for (int s = 0; s < group_vars(plan.groups, plan.last_vars, g); ++s)
        if (!(plan.group[g].factor[s] >= 0.0)) return filter;
    // Products of two self-sums, their roots and quotients stay normal.
    double *rho = storage;
    for (std::ptrdiff_t o = 0; o < n; ++o) {
      const double s = plan.self[o];
      if (!(s >= 0x1p-400 && s <= 0x1p400)) return filter;
      rho[o] = 1.0 / std::sqrt(s);
    }
    filter.rho = rho;
    filter.margin = 16 * kUnit;
    filter.on = true;
    if (plan.method == GdmPath::ordinal_shortcut && plan.groups > 0)
      single_precision(ShortcutOrdinal{plan}, n, reinterpret_cast<float *>(storage + n), filter);
    return filter;
  }
  if (plan.method != GdmPath::rounded) return filter;
  const RoundedPlan &p = plan.rounded;
  if (p.outcome != RoundedOutcome::pairs || !p.all_positive || p.active == 0) return filter;
  for (std::ptrdiff_t j = 0; j < p.active; ++j)
    if (!(p.w[j] >= 0.0)) return filter;
  double rho_most = 0.0;
  for (std::ptrdiff_t o = 0; o < n; ++o) {
    if (!(p.rh[o] > 0.0 && p.rh[o] < 0x1p400)) return filter;
    rho_most = std::fmax(rho_most, p.rh[o]);
  }
  filter.rho = p.rh;
  const double terms =
      static_cast<double>(p.active + (p.active + kShortcutGroup - 1) / kShortcutGroup);
  if (p.ordinal) {
    filter.margin = (terms + 16) * kUnit;
    filter.on = filter.margin < 0x1p-20;
    single_precision(RoundedOrdinal{p}, n, reinterpret_cast<float *>(storage), filter);
    return filter;
  } else {
    // Every term of an estimate with row side o is within |vh_o| +
    // 2 sum_j |fh_oj| + max_k |vh_k| (|yh| < 2 in every scaled column).
    double widest_v = 0.0;
    for (std::ptrdiff_t o = 0; o < n; ++o) widest_v = std::fmax(widest_v, std::fabs(p.vh[o]));
    double most = 0.0;
    for (std::ptrdiff_t o = 0; o < n; ++o) {
      double factors = 0.0;
      for (std::ptrdiff_t j = 0; j < p.active; ++j) factors += std::fabs(p.fh[j * n + o]);
      const double terms_o = (std::fabs(p.vh[o]) + 2.0 * factors + widest_v) * p.rh[o];
      if (!(terms_o < 0x1p400)) return filter;
      most = std::fmax(most, terms_o);
    }
    filter.margin = ((terms + 6) * kUnit) * most * rho_most * 0.5 * 1.01 + 8 * kUnit;
  }
  filter.on = filter.margin < 0x1p-20;
  return filter;
}

void NeighbourLists::clear(std::ptrdiff_t first, std::ptrdiff_t last) const {
  const double nan = __builtin_nan("");
  for (std::ptrdiff_t e = (first - begin) * k; e < (last - begin) * k; ++e) {
    distance[e] = nan;
    index[e] = n;
  }
  if (line != nullptr)
    for (std::ptrdiff_t i = first; i < last; ++i) line[i - begin] = -__builtin_inf();
  if (line32 != nullptr)
    for (std::ptrdiff_t i = first; i < last; ++i) line32[i - begin] = -__builtin_inff();
}

namespace {

// Entry (d, o) into the hole at the top of a heap of `size` entries, the
// farthest first, sifted down to its place.
void sift_down(double *dist, long long *idx, std::ptrdiff_t size, double d, long long o) {
  std::ptrdiff_t hole = 0;
  for (;;) {
    const std::ptrdiff_t left = 2 * hole + 1;
    if (left >= size) break;
    std::ptrdiff_t child = left;
    if (left + 1 < size && nearer(dist[left], idx[left], dist[left + 1], idx[left + 1]))
      child = left + 1;
    if (!nearer(d, o, dist[child], idx[child])) break;
    dist[hole] = dist[child];
    idx[hole] = idx[child];
    hole = child;
  }
  dist[hole] = d;
  idx[hole] = o;
}

}  // namespace

void NeighbourLists::replace_farthest(std::ptrdiff_t base, long long other, double d) const {
  sift_down(distance + base, index + base, k, d, other);
}

void NeighbourLists::sort(std::ptrdiff_t first, std::ptrdiff_t last) const {
  for (std::ptrdiff_t i = first; i < last; ++i) {
    double *dist = distance + (i - begin) * k;
    long long *idx = index + (i - begin) * k;
    // Heapsort: the farthest to the end, the rest sifted down again.
    for (std::ptrdiff_t size = k - 1; size > 0; --size) {
      const double d = dist[size];
      const long long o = idx[size];
      dist[size] = dist[0];
      idx[size] = idx[0];
      sift_down(dist, idx, size, d, o);
    }
  }
}

bool neighbour_tile(const KernelSet &kernels, const Plan &plan, const RegionSelfSums &self,
                    const NeighbourFilter &filter, const NeighbourLists &lists,
                    const PairRect &rect, long long &offers) {
  if (filter.on && lists.line != nullptr) {
    const bool single = filter.single && lists.line32 != nullptr;
    if (plan.method == GdmPath::rounded) {
      const RoundedKernels &rounded = kernels.rounded;
      const RoundedPlan &p = plan.rounded;
      auto exact = [&](std::ptrdiff_t i, std::ptrdiff_t k, double, bool &flag) {
        double d;
        flag |= rounded_pairs(rounded, p, i, k, k + 1, &d);
        return d;
      };
      if (single)
        return filtered_tile_float(kernels.neighbour, RoundedOrdinal{p}, exact, filter, lists,
                                   rect, offers);
      return filtered_tile(kernels.neighbour, RoundedEstimates{kernels.shortcut, p}, exact,
                           filter.rho, lists, rect, offers);
    }
    const ShortcutKernels &shortcut = kernels.shortcut;
    const double *s = plan.self;
    auto exact = [&](std::ptrdiff_t i, std::ptrdiff_t k, double cross, bool &flag) {
      double d;
      flag |= shortcut.close_row(s[i], s + k, &cross, &d, 1);
      return d;
    };
    if (single)
      return filtered_tile_float(kernels.neighbour, ShortcutOrdinal{plan}, exact, filter, lists,
                                 rect, offers);
    return filtered_tile(kernels.neighbour,
                         ShortcutEstimates{ShortcutTiles::of_plan(shortcut, plan)}, exact,
                         filter.rho, lists, rect, offers);
  }
  return sweep_plan(kernels, plan, Region{{rect, PairRect{}}, 1}, ListCells{lists, &offers},
                    self);
}

}  // namespace orvandel
