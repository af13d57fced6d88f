// The pairs of the correctly rounded distance: a kernel's run of pairs,
// then, lane by lane where needed, the near pairs formed again without
// cancellation and the pairs beside a self-sum that is not positive.
#include <cmath>

#include "engine/methods.h"
#include "engine/rounded.h"
#include "engine/rounded_exact.h"
#include "engine/shortcut.h"
#include "engine/walker.h"

namespace orvandel {
namespace {

// N = S_i S_k - C^2 without cancellation.
DoubleDouble near_numerator(const RoundedPlan &plan, std::ptrdiff_t i, std::ptrdiff_t k,
                            const DoubleDouble &cross) {
  const std::ptrdiff_t n = plan.n;
  if (plan.ordinal) {
    // a = S_i - C and b = S_k - C from the integer differences cap - v.
    DoubleDouble a, b;
    for (std::ptrdiff_t j = 0; j < plan.active; ++j) {
      const std::ptrdiff_t base = j * n;
      const double diff = plan.rank[base + i] - plan.rank[base + k];
      const double v0 = plan.top - (diff < 0.0 ? -diff : diff);
      const double ci = plan.cap[base + i], ck = plan.cap[base + k];
      const double v = v0 < ci ? v0 : ci;
      const double w = plan.w[j];
      const DoubleDouble halves{plan.wsh[j], plan.wsl[j]};
      if (ci != v) a = dd_add(a, two_prod_split(w, halves, ci - v, {ci - v, 0.0}));
      if (ck != v) b = dd_add(b, two_prod_split(w, halves, ck - v, {ck - v, 0.0}));
    }
    return dd_add(dd_mul(cross, dd_add(a, b)), dd_mul(a, b));
  }
  // Metric: N = S_i (n + 2) D - E^2, D = sum w delta^2, E = sum w delta (n y_i
  // - s1 + delta), delta = x_i - x_k exactly.
  DoubleDouble sum_d, sum_e;
  const double count = static_cast<double>(n);
  for (std::ptrdiff_t j = 0; j < plan.active; ++j) {
    const std::ptrdiff_t base = j * n;
    const DoubleDouble delta = two_sum(plan.xs[base + i], -plan.xs[base + k]);
    if (delta.hi == 0.0) continue;
    const DoubleDouble w_delta = dd_mul_d(delta, plan.w[j]);
    sum_d = dd_add(sum_d, dd_mul(w_delta, delta));
    const DoubleDouble y{plan.yh[base + i], plan.yl[base + i]};
    const DoubleDouble t = dd_add(dd_sub(dd_mul_d(y, count), plan.s1[j]), delta);
    sum_e = dd_add(sum_e, dd_mul(w_delta, t));
  }
  return dd_sub(dd_mul(dd_mul_d(plan.self_dd[i], plan.n_plus_2), sum_d), dd_mul(sum_e, sum_e));
}

// d = N / (2 s (s + C)), s = sqrt(S_i S_k).
double near_distance(const RoundedPlan &plan, std::ptrdiff_t i, std::ptrdiff_t k,
                     const DoubleDouble &cross) {
  const DoubleDouble numerator = near_numerator(plan, i, k, cross);
  if (numerator.hi == 0.0) return 0.0;
  const DoubleDouble s = dd_mul(plan.root[i], plan.root[k]);
  const DoubleDouble denominator = dd_mul(dd_scale(s, 2.0), dd_add(s, cross));
  const DoubleDouble d = dd_div(numerator, denominator);
  return d.hi + d.lo;
}

// A pair beside a self-sum that is zero or of the other sign: fngdm's own
// closing on the exact sums rounded to double. Opposite signs give NaN and
// EDOM whatever the rounded product; beside a zero, 0.5 - C / (+-0) takes
// only the sign of C and whether it is zero, and those are the exact ones,
// which the kernel's cross-sum need not give.
double special_distance(const RoundedPlan &plan, std::ptrdiff_t i, std::ptrdiff_t k,
                        bool &domain_error) {
  const double si = plan.self[i], sk = plan.self[k];
  const bool opposite = (si < 0.0 && sk > 0.0) || (si > 0.0 && sk < 0.0);
  const double product = opposite ? -1.0 : si * sk;
  domain_error |= !(product >= 0.0);
  if (opposite) return __builtin_nan("");
  const double cross = static_cast<double>(cross_sign_beside_zero(plan, i, k));
  const double root = std::sqrt(product);
  return 0.5 - cross / (root + root);
}

// Whether a self-sum of the pair is zero or of the other sign.
bool special_pair(const RoundedPlan &plan, std::ptrdiff_t i, std::ptrdiff_t k) {
  const double si = plan.self_dd[i].hi, sk = plan.self_dd[k].hi;
  return !((si > 0.0 && sk > 0.0) || (si < 0.0 && sk < 0.0));
}

}  // namespace

bool rounded_pairs(const RoundedKernels &kernels, const RoundedPlan &plan, std::ptrdiff_t i,
                   std::ptrdiff_t k_begin, std::ptrdiff_t k_end, double *out) {
  if (plan.outcome != RoundedOutcome::pairs) {
    for (std::ptrdiff_t k = k_begin; k < k_end; ++k) out[k - k_begin] = __builtin_nan("");
    return plan.edom && k_begin < k_end;
  }
  bool domain_error = false;
  alignas(64) double ch[kRoundedLanes], cl[kRoundedLanes];
  for (std::ptrdiff_t k0 = k_begin; k0 < k_end; k0 += kRoundedLanes) {
    const std::ptrdiff_t count = k_end - k0 < kRoundedLanes ? k_end - k0 : kRoundedLanes;
    double *d = out + (k0 - k_begin);
    const bool attention = kernels.pairs(plan, i, k0, count, d, ch, cl);
    if (!attention && plan.all_positive) continue;
    for (std::ptrdiff_t t = 0; t < count; ++t) {
      if (!plan.all_positive && special_pair(plan, i, k0 + t)) {
        d[t] = special_distance(plan, i, k0 + t, domain_error);
        continue;
      }
      const double value = d[t];
      if (value < kRoundedNear && value > -kRoundedNear)
        d[t] = near_distance(plan, i, k0 + t, {ch[t], cl[t]});
    }
  }
  return domain_error;
}

bool gdm_rounded_matrix(const RoundedKernels &kernels, const GdmInput &in, double *d,
                        bool &domain_error) {
  RoundedPlan plan;
  if (!prepare_rounded(in, plan)) return false;
  // Both cells of every pair as its tile is closed: no second pass over
  // the matrix.
  domain_error = sweep(RoundedTiles{kernels, plan}, rows_region(in.n, 0, in.n),
                       MatrixCells{in.n, d});
  release_rounded(plan);
  return true;
}

}  // namespace orvandel
