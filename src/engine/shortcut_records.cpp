// The per-object records of a group of variables for the whole-table
// shortcut: ordinal ranks from one sort per variable, metric values shifted
// to the middle of their range as exact integers.
#include <algorithm>
#include <cstdint>

#include "core/dyadic.h"
#include "engine/shortcut.h"

namespace orvandel {
namespace {

struct MetricColumn {
  std::ptrdiff_t j;
  int unit;
  std::int64_t centre, sum;  // the shift, and S1 of the shifted values
  std::int64_t g;            // w_j / 2^plan.unit_exponent * 2^(2 unit), an integer
};

}  // namespace

// Ordinal variable j into slot `slot` of every record: r = lt + le - 1 and
// cap = (n - 1) - t with t = le - lt - 1, where lt and le count the objects
// below and at most the object's value; a NaN object has r = 0 and t = -1.
// The objects but the last are sorted in the scratch space (NaN kept out,
// -0 and +0 equal), the last one counted apart.
void ordinal_variable(const GdmInput &in, std::ptrdiff_t j, int slot, int vars,
                      const RecordStore &store) {
  const std::ptrdiff_t n = in.n;
  const double *col = in.x + j * n;
  double *sorted = store.scratch;
  std::ptrdiff_t count = 0;
  for (std::ptrdiff_t o = 0; o + 1 < n; ++o)
    if (col[o] == col[o]) sorted[count++] = col[o];
  std::sort(sorted, sorted + count);
  const double last = col[n - 1];
  const double top = static_cast<double>(n - 1);
  for (std::ptrdiff_t o = 0; o < n; ++o) {
    double *record = store.at(o);
    const double v = col[o];
    if (!(v == v)) {
      record[slot] = 0.0;
      record[vars + slot] = top + 1.0;
      continue;
    }
    const std::ptrdiff_t lt = (std::lower_bound(sorted, sorted + count, v) - sorted) + (last < v);
    const std::ptrdiff_t le = (std::upper_bound(sorted, sorted + count, v) - sorted) + (last <= v);
    record[slot] = static_cast<double>(lt + le - 1);
    record[vars + slot] = top - static_cast<double>(le - lt - 1);
  }
}

bool build_group(const GdmInput &in, const ShortcutPlan &plan, int max_vars,
                 const RecordStore &store, std::ptrdiff_t *next, ShortcutGroup &group,
                 double *self, bool first) {
  const std::ptrdiff_t n = in.n;
  group = ShortcutGroup{};
  group.unit = 1.0;
  if (plan.path == GdmPath::ordinal_shortcut) {
    std::ptrdiff_t chosen[kShortcutGroup];
    for (std::ptrdiff_t j = *next; j < in.m && group.vars < max_vars; ++j) {
      *next = j + 1;
      if (in.w[j] == 0.0) continue;
      chosen[group.vars] = j;
      group.factor[group.vars] = in.w[j];
      ++group.vars;
    }
    for (int s = 0; s < group.vars; ++s) ordinal_variable(in, chosen[s], s, group.vars, store);
    if (group.vars == 0) return false;
    // S_o = sum_j w_j * (n - e_o), and n - e_o is the cap (n for a NaN).
    for (std::ptrdiff_t o = 0; o < n; ++o) {
      const double sum = ordinal_self_share(group, group.vars, store.at(o));
      self[o] = first ? sum : self[o] + sum;
    }
    return true;
  }

  MetricColumn columns[kShortcutGroup];
  std::int64_t constant = 0;  // K in units: sum_j g_j * S2_j
  for (std::ptrdiff_t j = *next; j < in.m && group.vars < max_vars; ++j) {
    *next = j + 1;
    Dyadic w;
    if (decode(in.w[j], w) != DoubleKind::finite) continue;
    const double *col = in.x + j * n;
    const ColumnExtent e = column_extent(col, n);
    if (e.range == 0) continue;
    MetricColumn &c = columns[group.vars];
    c.j = j;
    c.unit = e.unit;
    c.centre = e.low + static_cast<std::int64_t>(e.range / 2);
    c.g = static_cast<std::int64_t>(w.odd << (2 * e.unit + w.exponent - plan.unit_exponent));
    if (w.negative) c.g = -c.g;
    std::int64_t s1 = 0, s2 = 0;
    for (std::ptrdiff_t o = 0; o < n; ++o) {
      const std::int64_t y = scaled_value(col[o], e.unit) - c.centre;
      s1 += y;
      s2 += y * y;
    }
    c.sum = s1;
    constant += c.g * s2;
    group.factor[group.vars] = static_cast<double>(static_cast<std::int64_t>(n + 2) * c.g);
    ++group.vars;
  }
  if (group.vars == 0) return false;
  group.unit = power_of_two(plan.unit_exponent);
  group.constant = static_cast<double>(constant);
  for (std::ptrdiff_t o = 0; o < n; ++o) {
    double *record = store.at(o);
    std::int64_t b = 0;  // B in units: sum_j g_j * (y^2 + y * S1_j)
    for (int s = 0; s < group.vars; ++s) {
      const MetricColumn &c = columns[s];
      const std::int64_t y = scaled_value(in.x[c.j * n + o], c.unit) - c.centre;
      record[s] = static_cast<double>(y);
      b += c.g * (y * y + y * c.sum);
    }
    record[group.vars] = static_cast<double>(b);
    const double sum = metric_self_share(group, group.vars, record);
    self[o] = first ? sum : self[o] + sum;
  }
  return true;
}

void settle_zero_self_sums(const GdmInput &in, double *self) {
  // A literal self-sum starts at +0 and every one of its terms carries the
  // sign of its weight. Where it ends at zero it is +0, except when rounding
  // downward, where it is -0 unless every term was +0: unless no weight has
  // its sign bit set. The rounding mode shows in x - x, -0 only downward.
  volatile double one = 1.0;
  const bool downward = (double_bits(one - one) >> 63) != 0;
  bool signed_weight = false;
  for (std::ptrdiff_t j = 0; j < in.m; ++j) signed_weight |= (double_bits(in.w[j]) >> 63) != 0;
  const double zero = downward && signed_weight ? -0.0 : 0.0;
  for (std::ptrdiff_t o = 0; o < in.n; ++o)
    if (self[o] == 0.0) self[o] = zero;
}

}  // namespace orvandel
