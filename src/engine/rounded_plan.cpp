// The plan of the correctly rounded distance: the edge outcome, the scaled
// and centred columns (metric) or the ranks (ordinal), and every per-object
// term, from one pass over the table, laid out in a plan's bytes.
#include "engine/rounded_plan.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/coefficient.h"
#include "core/dyadic.h"
#include "engine/plan_bytes.h"
#include "engine/rounded.h"
#include "engine/rounded_exact.h"
#include "engine/shortcut.h"

namespace orvandel {
namespace {

bool finite(double v) { return exponent_field(v) != 0x7FF; }

// floor(log2 |v|) for a finite nonzero v.
int binary_exponent(double v) {
  const int field = exponent_field(v);
  if (field != 0) return field - 1023;
  const std::uint64_t fraction = double_bits(v) & ((std::uint64_t{1} << 52) - 1);
  return bit_length(fraction) - 1 - 1074;
}

DoubleDouble dd_times_power_of_two(const DoubleDouble &a, int e) {
  return {times_power_of_two(a.hi, e), times_power_of_two(a.lo, e)};
}

bool column_constant(const double *col, std::ptrdiff_t n) {
  for (std::ptrdiff_t o = 1; o < n; ++o)
    if (!(col[o] == col[0])) return false;
  return true;
}

void set_all_nan(RoundedPlan &plan, bool edom) {
  plan.outcome = RoundedOutcome::all_nan;
  plan.edom = edom;
}

// Per variable: the records (ordinal rank and cap; metric nine arrays), then
// w and its halves, s1, Q and the shift; per object twelve doubles.
std::uint64_t records_per_variable(bool ordinal) { return ordinal ? 2 : 9; }
constexpr std::uint64_t kPerVariable = 8;
constexpr std::uint64_t kPerObject = 12;

// Bump allocation out of the plan's arrays.
struct Carver {
  double *next;
  double *take(std::ptrdiff_t count) {
    double *p = next;
    next += count;
    return p;
  }
  DoubleDouble *take_pairs(std::ptrdiff_t count) {
    return reinterpret_cast<DoubleDouble *>(take(2 * count));
  }
};

// The one order of the arrays, for laying a plan out and for viewing one;
// returns the end of the plan's arrays, where prepare's working space begins.
double *carve_rounded(double *arrays, std::ptrdiff_t n, std::ptrdiff_t active, bool ordinal,
                      RoundedPlan &plan) {
  Carver carve{arrays};
  if (ordinal) {
    plan.rank = carve.take(active * n);
    plan.cap = carve.take(active * n);
  } else {
    plan.yh = carve.take(active * n);
    plan.yl = carve.take(active * n);
    plan.ysh = carve.take(active * n);
    plan.ysl = carve.take(active * n);
    plan.xs = carve.take(active * n);
    plan.fh = carve.take(active * n);
    plan.fl = carve.take(active * n);
    plan.fsh = carve.take(active * n);
    plan.fsl = carve.take(active * n);
  }
  plan.w = carve.take(active);
  plan.wsh = carve.take(active);
  plan.wsl = carve.take(active);
  plan.s1 = carve.take_pairs(active);
  plan.q = carve.take_pairs(active);
  static_assert(sizeof(int) <= sizeof(double) && sizeof(std::ptrdiff_t) <= sizeof(double),
                "an index or a shift fits in a double's room");
  plan.shift = reinterpret_cast<int *>(carve.take(active));
  plan.vh = carve.take(n);
  plan.vl = carve.take(n);
  plan.base = carve.take(n);
  plan.self_dd = carve.take_pairs(n);
  plan.self = carve.take(n);
  plan.rh = carve.take(n);
  plan.rl = carve.take(n);
  plan.rsh = carve.take(n);
  plan.rsl = carve.take(n);
  plan.root = carve.take_pairs(n);
  return carve.next;
}

RoundedFields fields_of(const RoundedPlan &plan) {
  RoundedFields f;
  std::memset(&f, 0, sizeof f);
  f.outcome = static_cast<std::int32_t>(plan.outcome);
  f.edom = plan.edom;
  f.ordinal = plan.ordinal;
  f.all_positive = plan.all_positive;
  f.exact_self = plan.exact_self;
  f.active = plan.active;
  f.top = plan.top;
  f.n_plus_2 = plan.n_plus_2;
  return f;
}


// Metric columns: which enter, their scaling, the per-object records.
void prepare_metric(const GdmInput &in, const std::ptrdiff_t *chosen, RoundedPlan &plan) {
  const std::ptrdiff_t n = plan.n;
  const double count = static_cast<double>(n);
  int highest_weight = -1100 * 4;
  for (std::ptrdiff_t a = 0; a < plan.active; ++a) {
    const double *col = in.x + chosen[a] * n;
    // Values past 2^1000 are brought below 2 first, so that x - c is finite.
    double largest = 0.0;
    for (std::ptrdiff_t o = 0; o < n; ++o) {
      const double v = col[o] < 0.0 ? -col[o] : col[o];
      if (v > largest) largest = v;
    }
    const int pre = binary_exponent(largest) > 1000 ? -binary_exponent(largest) : 0;
    double *yh = plan.yh + a * n, *yl = plan.yl + a * n, *xs = plan.xs + a * n;
    DoubleDouble sum;
    for (std::ptrdiff_t o = 0; o < n; ++o) {
      xs[o] = times_power_of_two(col[o], pre);
      sum = dd_add(sum, dd_from(xs[o]));
    }
    const double centre = dd_div(sum, dd_from(count)).hi;
    double widest = 0.0;
    for (std::ptrdiff_t o = 0; o < n; ++o) {
      const DoubleDouble y = two_sum(xs[o], -centre);
      yh[o] = y.hi;
      yl[o] = y.lo;
      const double magnitude = y.hi < 0.0 ? -y.hi : y.hi;
      if (magnitude > widest) widest = magnitude;
    }
    // The largest |y| into [1, 2).
    const int shift = -binary_exponent(widest);
    DoubleDouble s1, q;
    for (std::ptrdiff_t o = 0; o < n; ++o) {
      const DoubleDouble y = dd_times_power_of_two({yh[o], yl[o]}, shift);
      yh[o] = y.hi;
      yl[o] = y.lo;
      xs[o] = times_power_of_two(xs[o], shift);
      s1 = dd_add(s1, y);
      q = dd_add(q, dd_mul(y, y));
    }
    plan.s1[a] = s1;
    plan.q[a] = q;
    // The column is scaled by 2^(pre + shift) in all, so the weight takes
    // 2^(-2 (pre + shift)), which keeps every column's terms in proportion;
    // the common factor comes below.
    plan.shift[a] = pre + shift;
    const int weight_exponent = binary_exponent(in.w[chosen[a]]) - 2 * plan.shift[a];
    if (weight_exponent > highest_weight) highest_weight = weight_exponent;
  }
  // The largest scaled weight into [1, 2).
  for (std::ptrdiff_t a = 0; a < plan.active; ++a)
    plan.w[a] = times_power_of_two(in.w[chosen[a]],
                                   -2 * plan.shift[a] - highest_weight);
  for (std::ptrdiff_t o = 0; o < n; ++o) {
    plan.self_dd[o] = DoubleDouble{};
    plan.vh[o] = 0.0;
    plan.vl[o] = 0.0;
  }
  for (std::ptrdiff_t a = 0; a < plan.active; ++a) {
    const DoubleDouble q = plan.q[a];
    const DoubleDouble half_q = dd_scale(q, 0.5);
    const DoubleDouble s1 = plan.s1[a];
    const double w = plan.w[a];
    const std::ptrdiff_t base = a * n;
    for (std::ptrdiff_t o = 0; o < n; ++o) {
      const DoubleDouble y{plan.yh[base + o], plan.yl[base + o]};
      const DoubleDouble yy = dd_mul(y, y);
      const DoubleDouble ys = dd_mul(y, s1);
      // S: n y^2 - 2 y s1 + Q; v: y^2 + y s1 - Q/2.
      const DoubleDouble self_term = dd_add(dd_sub(dd_mul_d(yy, count), dd_scale(ys, 2.0)), q);
      const DoubleDouble v_term = dd_sub(dd_add(yy, ys), half_q);
      plan.self_dd[o] = dd_add(plan.self_dd[o], dd_mul_d(self_term, w));
      const DoubleDouble v = dd_add({plan.vh[o], plan.vl[o]}, dd_mul_d(v_term, w));
      plan.vh[o] = v.hi;
      plan.vl[o] = v.lo;
    }
  }
  // Every sum above is the exact one times 2^-highest_weight.
  settle_metric_self_sums(in, chosen, -highest_weight, plan);
  for (std::ptrdiff_t a = 0; a < plan.active; ++a) {
    const std::ptrdiff_t base = a * n;
    for (std::ptrdiff_t o = 0; o < n; ++o) {
      const DoubleDouble y{plan.yh[base + o], plan.yl[base + o]};
      const DoubleDouble halves = split(y.hi);
      plan.ysh[base + o] = halves.hi;
      plan.ysl[base + o] = halves.lo;
      const DoubleDouble f = dd_mul_d(dd_mul_d(y, plan.w[a]), plan.n_plus_2);
      plan.fh[base + o] = f.hi;
      plan.fl[base + o] = f.lo;
      const DoubleDouble f_halves = split(f.hi);
      plan.fsh[base + o] = f_halves.hi;
      plan.fsl[base + o] = f_halves.lo;
    }
  }
}

void prepare_ordinal(const GdmInput &in, const std::ptrdiff_t *chosen, double *scratch,
                     RoundedPlan &plan) {
  const std::ptrdiff_t n = plan.n;
  int highest = -1100;
  for (std::ptrdiff_t a = 0; a < plan.active; ++a) {
    const int e = binary_exponent(in.w[chosen[a]]);
    if (e > highest) highest = e;
  }
  RecordStore store;
  store.base = scratch;
  store.per_column = n;
  store.length = 2;
  store.scratch = scratch + 2 * n;
  for (std::ptrdiff_t a = 0; a < plan.active; ++a) {
    plan.w[a] = times_power_of_two(in.w[chosen[a]], -highest);
    const DoubleDouble halves = split(plan.w[a]);
    plan.wsh[a] = halves.hi;
    plan.wsl[a] = halves.lo;
    ordinal_variable(in, chosen[a], 0, 1, store);
    for (std::ptrdiff_t o = 0; o < n; ++o) {
      plan.rank[a * n + o] = scratch[2 * o];
      plan.cap[a * n + o] = scratch[2 * o + 1];
    }
  }
  // S_o = sum_j w_j cap_oj, each product exact, summed as the kernels sum
  // the cross-sums.
  for (std::ptrdiff_t o = 0; o < n; ++o) {
    double hi = 0.0, lo = 0.0;
    for (std::ptrdiff_t a = 0; a < plan.active; ++a) {
      const DoubleDouble p = two_prod_split(plan.w[a], {plan.wsh[a], plan.wsl[a]},
                                            plan.cap[a * n + o], {plan.cap[a * n + o], 0.0});
      const DoubleDouble s = two_sum(hi, p.hi);
      hi = s.hi;
      lo = lo + (s.lo + p.lo);
    }
    plan.self_dd[o] = fast_two_sum(hi, lo);
  }
  settle_ordinal_self_sums(in, chosen, -highest, plan);
}

// Every partial sum of a cross-sum with row side o: metric |v_o| + sum_j
// |f_oj| max|y_kj| + max_k |v_k|, with |y| <= 2 after the scaling;
// ordinal sum_j |w_j| n. The base is a power of two at least four times it.
void set_bases(RoundedPlan &plan) {
  const std::ptrdiff_t n = plan.n;
  double widest_v = 0.0, weights = 0.0;
  for (std::ptrdiff_t o = 0; o < n; ++o) {
    const double v = plan.vh[o] < 0.0 ? -plan.vh[o] : plan.vh[o];
    if (v > widest_v) widest_v = v;
  }
  for (std::ptrdiff_t a = 0; a < plan.active; ++a) weights += plan.w[a] < 0.0 ? -plan.w[a] : plan.w[a];
  for (std::ptrdiff_t o = 0; o < n; ++o) {
    double bound;
    if (plan.ordinal) {
      bound = weights * static_cast<double>(n);
    } else {
      double factors = 0.0;
      for (std::ptrdiff_t a = 0; a < plan.active; ++a) {
        const double f = plan.fh[a * n + o];
        factors += f < 0.0 ? -f : f;
      }
      const double v = plan.vh[o] < 0.0 ? -plan.vh[o] : plan.vh[o];
      bound = v + 2.01 * factors + widest_v;
    }
    bound = bound * 1.01;  // past the roundings of the sums above
    plan.base[o] = power_of_two(binary_exponent(bound) + 3);
  }
}

// The plan's scalars: its outcome and, for the pairs, the variables that
// enter (nonzero weight; metric: a column that is not constant, whose terms
// are all zeros).
void decide_outcome(const GdmInput &in, RoundedPlan &plan) {
  plan = RoundedPlan{};
  const std::ptrdiff_t n = in.n;
  plan.n = n;
  if (n <= 1) return;
  if (in.m <= 0) return set_all_nan(plan, false);
  if (in.scale != kMetric && in.scale != kOrdinal) return set_all_nan(plan, true);
  for (std::ptrdiff_t j = 0; j < in.m; ++j)
    if (!finite(in.w[j])) return set_all_nan(plan, true);
  plan.ordinal = in.scale == kOrdinal;
  if (!plan.ordinal)
    for (std::ptrdiff_t e = 0; e < n * in.m; ++e)
      if (!finite(in.x[e])) return set_all_nan(plan, true);
  std::ptrdiff_t active = 0;
  for (std::ptrdiff_t j = 0; j < in.m; ++j)
    if (in.w[j] != 0.0 && (plan.ordinal || !column_constant(in.x + j * n, n))) ++active;
  plan.active = active;
  plan.outcome = RoundedOutcome::pairs;
  plan.top = static_cast<double>(n - 1);
  plan.n_plus_2 = static_cast<double>(n + 2);
}

// The pairs' arrays, carved from arrays on, with prepare's working space
// past them.
void fill_pairs(const GdmInput &in, double *arrays, RoundedPlan &plan) {
  const std::ptrdiff_t n = plan.n, active = plan.active;
  double *scratch_space = carve_rounded(arrays, n, active, plan.ordinal, plan);
  // Every byte of the plan defined (the arrays a scale does not use, the
  // room beside each shift), so that the bytes, which travel, depend on the
  // table alone.
  std::memset(arrays, 0, static_cast<std::size_t>(scratch_space - arrays) * sizeof(double));
  std::ptrdiff_t *chosen =
      reinterpret_cast<std::ptrdiff_t *>(scratch_space + (plan.ordinal ? 3 * n : 0));
  {
    std::ptrdiff_t a = 0;
    for (std::ptrdiff_t j = 0; j < in.m; ++j)
      if (in.w[j] != 0.0 && (plan.ordinal || !column_constant(in.x + j * n, n))) chosen[a++] = j;
  }

  if (plan.ordinal) {
    prepare_ordinal(in, chosen, scratch_space, plan);
    for (std::ptrdiff_t o = 0; o < n; ++o) plan.vh[o] = plan.vl[o] = 0.0;
  } else {
    prepare_metric(in, chosen, plan);
  }

  set_bases(plan);
  for (std::ptrdiff_t o = 0; o < n; ++o) {
    const DoubleDouble s = plan.self_dd[o];
    plan.self[o] = s.hi + s.lo;
    if (!(s.hi > 0.0)) plan.all_positive = false;
    if (s.hi == 0.0) {
      plan.rh[o] = plan.rl[o] = plan.rsh[o] = plan.rsl[o] = 0.0;
      plan.root[o] = DoubleDouble{};
      continue;
    }
    const DoubleDouble magnitude = s.hi < 0.0 ? dd_neg(s) : s;
    const DoubleDouble root = dd_sqrt(magnitude);
    const DoubleDouble rho = dd_div(dd_from(1.0), root);
    plan.root[o] = root;
    plan.rh[o] = rho.hi;
    plan.rl[o] = rho.lo;
    const DoubleDouble halves = split(rho.hi);
    plan.rsh[o] = halves.hi;
    plan.rsl[o] = halves.lo;
  }
  settle_zero_self_sums(in, plan.self);
}

}  // namespace

std::uint64_t rounded_bound_doubles(std::uint64_t n, std::uint64_t m, int scale) {
  if (scale != kMetric && scale != kOrdinal) return 0;
  const bool ordinal = scale == kOrdinal;
  // The plan's arrays, then the sort space (ordinal) and the chosen columns.
  return records_per_variable(ordinal) * m * n + kPerVariable * m + kPerObject * n +
         (ordinal ? 3 * n : 0) + m;
}

std::uint64_t rounded_doubles(const RoundedFields &f, std::int64_t n, std::int64_t m, int scale) {
  constexpr std::uint64_t kNone = UINT64_MAX;
  if ((f.edom != 0 && f.edom != 1) || (f.ordinal != 0 && f.ordinal != 1) ||
      (f.all_positive != 0 && f.all_positive != 1) || (f.exact_self != 0 && f.exact_self != 1) ||
      f.unused != 0)
    return kNone;
  for (std::uint64_t word : f.reserved)
    if (word != 0) return kNone;
  switch (static_cast<RoundedOutcome>(f.outcome)) {
    case RoundedOutcome::nothing:
    case RoundedOutcome::all_nan: {
      // decide_outcome's defaults: no variable, no scalars.
      const bool nothing = static_cast<RoundedOutcome>(f.outcome) == RoundedOutcome::nothing;
      if (nothing ? (n > 1 || f.edom != 0) : n < 2) return kNone;
      if (f.active != 0 || f.ordinal != 0 || f.all_positive != 1) return kNone;
      if (double_bits(f.top) != 0 || double_bits(f.n_plus_2) != 0) return kNone;
      return 0;
    }
    case RoundedOutcome::pairs: {
      if (n < 2 || (scale != kMetric && scale != kOrdinal) || f.edom != 0) return kNone;
      if ((f.ordinal == 1) != (scale == kOrdinal) || f.active < 0 || f.active > m) return kNone;
      // The kernels' n - 1 and n + 2, exact for every n of a plan.
      if (!(f.top == static_cast<double>(n - 1)) || !(f.n_plus_2 == static_cast<double>(n + 2)))
        return kNone;
      const std::uint64_t un = static_cast<std::uint64_t>(n);
      const std::uint64_t active = static_cast<std::uint64_t>(f.active);
      return records_per_variable(f.ordinal == 1) * active * un + kPerVariable * active +
             kPerObject * un;
    }
  }
  return kNone;
}

void view_rounded(const RoundedFields &f, std::ptrdiff_t n, const double *arrays,
                  RoundedPlan &plan) {
  plan = RoundedPlan{};
  plan.outcome = static_cast<RoundedOutcome>(f.outcome);
  plan.edom = f.edom != 0;
  plan.ordinal = f.ordinal != 0;
  plan.n = n;
  plan.active = static_cast<std::ptrdiff_t>(f.active);
  plan.top = f.top;
  plan.n_plus_2 = f.n_plus_2;
  plan.all_positive = f.all_positive != 0;
  plan.exact_self = f.exact_self != 0;
  if (plan.outcome != RoundedOutcome::pairs) return;
  // A sweep only reads through the view.
  carve_rounded(const_cast<double *>(arrays), n, plan.active, plan.ordinal, plan);
}

void lay_out_rounded(const GdmInput &in, unsigned char *buffer) {
  RoundedPlan plan;
  decide_outcome(in, plan);
  double *arrays = reinterpret_cast<double *>(buffer + sizeof(PlanHeader) + sizeof(RoundedFields));
  if (plan.outcome == RoundedOutcome::pairs) fill_pairs(in, arrays, plan);
  PlanHeader h;
  std::memset(&h, 0, sizeof h);
  h.measure = static_cast<std::int32_t>(Measure::gdm_rounded);
  h.method = static_cast<std::int32_t>(GdmPath::rounded);
  h.scale = in.scale;
  h.n = static_cast<std::int32_t>(in.n);
  h.m = static_cast<std::int32_t>(in.m);
  std::memcpy(buffer, &h, sizeof h);
  const RoundedFields fields = fields_of(plan);
  std::memcpy(buffer + sizeof(PlanHeader), &fields, sizeof fields);
}

bool prepare_rounded(const GdmInput &in, RoundedPlan &plan) {
  plan = RoundedPlan{};
  std::uint64_t bytes = 0;
  if (!plan_bound(Measure::gdm_rounded, in.n, in.m, in.scale, bytes) || bytes > SIZE_MAX)
    return false;
  void *heap = std::malloc(static_cast<std::size_t>(bytes));
  if (heap == nullptr) return false;
  unsigned char *buffer = static_cast<unsigned char *>(heap);
  lay_out_rounded(in, buffer);
  RoundedFields fields;
  std::memcpy(&fields, buffer + sizeof(PlanHeader), sizeof fields);
  view_rounded(fields, in.n,
               reinterpret_cast<const double *>(buffer + sizeof(PlanHeader) + sizeof fields),
               plan);
  plan.heap = heap;
  return true;
}

void release_rounded(RoundedPlan &plan) {
  std::free(plan.heap);
  plan = RoundedPlan{};
}

}  // namespace orvandel
