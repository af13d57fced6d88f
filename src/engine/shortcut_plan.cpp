// Which tables take the whole-table shortcut: those where every term and
// every partial sum of the literal loops, and every intermediate of the
// closed form, is an exact multiple of one power of two below 2^53 times it.
// Decided in integer arithmetic on the bit patterns alone, so the decision
// cannot depend on the rounding mode.
#include <climits>
#include <cstdint>

#include "core/coefficient.h"
#include "core/dyadic.h"
#include "engine/shortcut.h"

namespace orvandel {
namespace {

constexpr std::uint64_t kExact = std::uint64_t{1} << 53;  // every multiple up to here is exact
constexpr std::uint64_t kPast = kExact + 1;               // any count past the bound

// 2^53 times the unit must stay finite: 2^(53 + 970) is the largest such power.
constexpr int kHighestUnit = 1023 - 53;
constexpr int kLowestUnit = -1074;

std::uint64_t bounded_product(std::uint64_t a, std::uint64_t b) {
  std::uint64_t p;
  if (__builtin_mul_overflow(a, b, &p) || p > kExact) return kPast;
  return p;
}

std::uint64_t bounded_sum(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t s = a + b;  // both at most kPast
  return s > kExact ? kPast : s;
}

// odd * 2^shift, or kPast beyond 2^53.
std::uint64_t bounded_shift(std::uint64_t odd, int shift) {
  if (shift > 53 || bit_length(odd) + shift > 54) return kPast;
  const std::uint64_t v = odd << shift;
  return v > kExact ? kPast : v;
}

ShortcutPlan ordinal_plan(const GdmInput &in) {
  // Every term is +-w_j or a zero and a pair has n - 1 terms per variable, a
  // self-sum n (a NaN object's own term is w_j too), so every partial sum is
  // a multiple of 2^lowest of at most n * sum_j |w_j| in magnitude.
  int lowest = INT_MAX;
  std::ptrdiff_t active = 0;
  for (std::ptrdiff_t j = 0; j < in.m; ++j) {
    Dyadic w;
    const DoubleKind kind = decode(in.w[j], w);
    if (kind == DoubleKind::special) return {};
    if (kind == DoubleKind::zero) continue;
    ++active;
    if (w.exponent < lowest) lowest = w.exponent;
  }
  if (active == 0) return {GdmPath::ordinal_shortcut, 0, 0};
  if (lowest > kHighestUnit) return {};
  std::uint64_t total = 0;
  for (std::ptrdiff_t j = 0; j < in.m; ++j) {
    Dyadic w;
    if (decode(in.w[j], w) != DoubleKind::finite) continue;
    total = bounded_sum(total, bounded_shift(w.odd, w.exponent - lowest));
  }
  if (bounded_product(total, static_cast<std::uint64_t>(in.n)) > kExact) return {};
  return {GdmPath::ordinal_shortcut, lowest, active};
}

// Zero weight: every term is (d * +-0) * d' = +-0 as long as every
// difference d is finite, which |x| < 2^1022 guarantees in any rounding mode.
bool differences_finite(const double *col, std::ptrdiff_t n) {
  constexpr int kField1022 = 1022 + 1023;
  for (std::ptrdiff_t o = 0; o < n; ++o)
    if (exponent_field(col[o]) >= kField1022) return false;
  return true;
}

}  // namespace

ColumnExtent column_extent(const double *col, std::ptrdiff_t n) {
  ColumnExtent e;
  e.unit = INT_MAX;
  for (std::ptrdiff_t o = 0; o < n; ++o) {
    Dyadic v;
    const DoubleKind kind = decode(col[o], v);
    if (kind == DoubleKind::special) return {};
    if (kind == DoubleKind::finite && v.exponent < e.unit) e.unit = v.exponent;
  }
  e.usable = true;
  if (e.unit == INT_MAX) return e;  // all zeros: a constant column
  std::int64_t low = INT64_MAX, high = INT64_MIN;
  for (std::ptrdiff_t o = 0; o < n; ++o) {
    Dyadic v;
    std::int64_t scaled = 0;
    if (decode(col[o], v) == DoubleKind::finite) {
      // A value of at least 2^54 units lies more than 2^53 units from the one
      // whose lowest bit is the unit: past every bound below.
      const int shift = v.exponent - e.unit;
      if (shift > 53 || bit_length(v.odd) + shift > 54) return {};
      scaled = static_cast<std::int64_t>(v.odd << shift);
      if (v.negative) scaled = -scaled;
    }
    if (scaled < low) low = scaled;
    if (scaled > high) high = scaled;
  }
  e.low = low;
  e.range = static_cast<std::uint64_t>(high - low);
  return e;
}

std::int64_t scaled_value(double v, int unit) {
  Dyadic d;
  if (decode(v, d) != DoubleKind::finite) return 0;
  const std::int64_t s = static_cast<std::int64_t>(d.odd << (d.exponent - unit));
  return d.negative ? -s : s;
}

namespace {

ShortcutPlan metric_plan(const GdmInput &in) {
  // Column j: values multiples of 2^u_j, range Q_j units; weight
  // W_j * 2^e_j, W_j odd. Every literal term of j is a multiple of
  // 2^(2 u_j + e_j), so all are multiples of 2^lowest, the least of these.
  int lowest = INT_MAX;
  std::ptrdiff_t active = 0;
  for (std::ptrdiff_t j = 0; j < in.m; ++j) {
    const double *col = in.x + j * in.n;
    Dyadic w;
    const DoubleKind kind = decode(in.w[j], w);
    if (kind == DoubleKind::special) return {};
    if (kind == DoubleKind::zero) {
      if (!differences_finite(col, in.n)) return {};
      continue;
    }
    const ColumnExtent e = column_extent(col, in.n);
    if (!e.usable) return {};
    if (e.range == 0) continue;
    ++active;
    const int unit = 2 * e.unit + w.exponent;
    if (unit < lowest) lowest = unit;
  }
  if (active == 0) return {GdmPath::metric_shortcut, 0, 0};
  if (lowest < kLowestUnit || lowest > kHighestUnit) return {};
  // With g_j = W_j * 2^(2 u_j + e_j - lowest) and H_j = ceil(Q_j / 2):
  // (n - 1) * sum |g_j| Q_j^2 bounds every literal partial sum (a self-sum
  // has n - 1 nonzero terms per variable, a cross-sum n - 1 terms), and
  // (3n + 3) * sum |g_j| H_j^2 every intermediate of the closed form, in
  // units of 2^lowest.
  std::uint64_t literal_bound = 0, closed_bound = 0;
  for (std::ptrdiff_t j = 0; j < in.m; ++j) {
    Dyadic w;
    if (decode(in.w[j], w) != DoubleKind::finite) continue;
    const ColumnExtent e = column_extent(in.x + j * in.n, in.n);
    if (e.range == 0) continue;
    const std::uint64_t g = bounded_shift(w.odd, 2 * e.unit + w.exponent - lowest);
    const std::uint64_t half = e.range / 2 + e.range % 2;
    literal_bound = bounded_sum(literal_bound, bounded_product(g, bounded_product(e.range, e.range)));
    closed_bound = bounded_sum(closed_bound, bounded_product(g, bounded_product(half, half)));
  }
  const std::uint64_t n = static_cast<std::uint64_t>(in.n);
  if (bounded_product(literal_bound, n - 1) > kExact) return {};
  if (bounded_product(closed_bound, 3 * n + 3) > kExact) return {};
  return {GdmPath::metric_shortcut, lowest, active};
}

}  // namespace

ShortcutPlan plan_shortcut(const GdmInput &in) {
  if (in.n < 2) return {};
  if (in.scale == kOrdinal) return ordinal_plan(in);
  if (in.scale == kMetric) return metric_plan(in);
  return {};
}

}  // namespace orvandel
