// Exact sums for the correctly rounded plan: wide fixed-point integers built
// from the bits of the doubles, so that no rounding mode touches them.
#include "engine/rounded_exact.h"

#include <cstdint>

#include "distance/double_double.h"
#include "distance/dyadic.h"

namespace orvandel {
namespace {

// 32-bit limbs, least significant first: every product of two limbs fits in
// 64 bits on every target.
using Limb = std::uint32_t;
constexpr int kLimbBits = 32;

// Capacities. A double as an integer in units of a lower power of two is
// below 2^2098 (53 bits placed anywhere from 2^-1074 to 2^1024): a
// difference of two below 2^2099, its square below 2^4198; a count of
// objects below 2^63.
constexpr int kValue = 68;    // X, a difference X - X'
constexpr int kSum = 72;      // P = sum X, n X and n X - 2P
constexpr int kSquare = 140;  // R = sum X^2, X (n X - 2P), T, a square
constexpr int kTerm = 148;    // a square or T times a weight's odd part and n + 2
// A sum of such terms times 2^(weight exponent + 2 units), from 2^(-1074 -
// 2148) up to below 2^(971 + 2048 + 53 + 2 + 64), summed over up to 2^63
// terms, with a sign bit.
constexpr int kAccumulator = 206;

// A signed wide integer in caller's storage: len has no leading zero limb.
struct Wide {
  Limb *d;
  int len;
  bool negative;
};

int trim(const Limb *a, int len) {
  while (len > 0 && a[len - 1] == 0) --len;
  return len;
}

int compare(const Limb *a, int la, const Limb *b, int lb) {
  if (la != lb) return la < lb ? -1 : 1;
  for (int i = la - 1; i >= 0; --i)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}

// out = a + b; out may be a or b.
int add(const Limb *a, int la, const Limb *b, int lb, Limb *out) {
  const int len = la > lb ? la : lb;
  std::uint64_t carry = 0;
  for (int i = 0; i < len; ++i) {
    carry += static_cast<std::uint64_t>(i < la ? a[i] : 0) + (i < lb ? b[i] : 0);
    out[i] = static_cast<Limb>(carry);
    carry >>= kLimbBits;
  }
  if (carry == 0) return len;
  out[len] = static_cast<Limb>(carry);
  return len + 1;
}

// out = a - b for a >= b; out may be a or b.
int subtract(const Limb *a, int la, const Limb *b, int lb, Limb *out) {
  std::uint64_t borrow = 0;
  for (int i = 0; i < la; ++i) {
    const std::uint64_t taken = static_cast<std::uint64_t>(i < lb ? b[i] : 0) + borrow;
    borrow = a[i] < taken ? 1 : 0;
    out[i] = static_cast<Limb>(static_cast<std::uint64_t>(a[i]) - taken);
  }
  return trim(out, la);
}

// out = a * b; out distinct from both.
int multiply(const Limb *a, int la, const Limb *b, int lb, Limb *out) {
  if (la == 0 || lb == 0) return 0;
  for (int i = 0; i < la + lb; ++i) out[i] = 0;
  for (int i = 0; i < la; ++i) {
    std::uint64_t carry = 0;
    const std::uint64_t ai = a[i];
    for (int j = 0; j < lb; ++j) {
      carry += ai * b[j] + out[i + j];
      out[i + j] = static_cast<Limb>(carry);
      carry >>= kLimbBits;
    }
    out[i + lb] = static_cast<Limb>(carry);
  }
  return trim(out, la + lb);
}

// out = v * 2^shift, shift >= 0.
int from_shifted(std::uint64_t v, std::int64_t shift, Limb *out) {
  const int whole = static_cast<int>(shift / kLimbBits), part = static_cast<int>(shift % kLimbBits);
  for (int i = 0; i < whole; ++i) out[i] = 0;
  Limb pieces[3] = {static_cast<Limb>(v), static_cast<Limb>(v >> kLimbBits), 0};
  if (part != 0) {
    pieces[2] = pieces[1] >> (kLimbBits - part);
    pieces[1] = (pieces[1] << part) | (pieces[0] >> (kLimbBits - part));
    pieces[0] <<= part;
  }
  for (int i = 0; i < 3; ++i) out[whole + i] = pieces[i];
  return trim(out, whole + 3);
}

// out = a + b with signs; out's storage distinct from both.
void signed_add(const Wide &a, const Wide &b, Wide &out) {
  if (a.negative == b.negative) {
    out.len = add(a.d, a.len, b.d, b.len, out.d);
    out.negative = a.negative && out.len != 0;
  } else if (compare(a.d, a.len, b.d, b.len) >= 0) {
    out.len = subtract(a.d, a.len, b.d, b.len, out.d);
    out.negative = a.negative && out.len != 0;
  } else {
    out.len = subtract(b.d, b.len, a.d, a.len, out.d);
    out.negative = b.negative && out.len != 0;
  }
}

int bit_length32(Limb v) { return v == 0 ? 0 : kLimbBits - __builtin_clz(v); }

std::int64_t magnitude_bits(const Limb *a, int len) {
  return len == 0 ? 0 : static_cast<std::int64_t>(len - 1) * kLimbBits + bit_length32(a[len - 1]);
}

bool bit_at(const Limb *a, int len, std::int64_t index) {
  if (index < 0 || index >= static_cast<std::int64_t>(len) * kLimbBits) return false;
  return ((a[index / kLimbBits] >> (index % kLimbBits)) & 1u) != 0;
}

bool any_below(const Limb *a, int len, std::int64_t index) {
  if (index <= 0) return false;
  const std::int64_t whole = index / kLimbBits;
  for (std::int64_t i = 0; i < whole && i < len; ++i)
    if (a[i] != 0) return true;
  const int part = static_cast<int>(index % kLimbBits);
  return whole < len && part != 0 && (a[whole] & ((Limb{1} << part) - 1)) != 0;
}

// Bits [low, low + count) of a, count <= 54.
std::uint64_t bits_from(const Limb *a, int len, std::int64_t low, int count) {
  std::uint64_t v = 0;
  for (int b = count - 1; b >= 0; --b) v = (v << 1) | (bit_at(a, len, low + b) ? 1u : 0u);
  return v;
}

// v * 2^e where the product is a double: exact in any rounding mode.
double exact_scaled(double v, std::int64_t e) {
  while (e > 1000) {
    v *= power_of_two(1000);
    e -= 1000;
  }
  while (e < -1000) {
    v *= power_of_two(-1000);
    e += 1000;
  }
  return v * power_of_two(static_cast<int>(e));
}

// The double nearest to m * 2^e (ties to even), m > 0; inexact when it is
// not m * 2^e itself. With rest, what it leaves (m 2^e less it, as a
// magnitude and sign in units of 2^e) goes there, and a value below half the
// least subnormal gives that subnormal rather than zero, so that a self-sum
// keeps its sign.
double nearest_double(const Limb *m, int len, std::int64_t e, Wide *rest, bool &inexact) {
  if (rest != nullptr) {
    rest->len = 0;
    rest->negative = false;
  }
  inexact = false;
  const std::int64_t top = magnitude_bits(m, len) - 1;
  std::int64_t cut = top - 52;
  if (cut < -1074 - e) cut = -1074 - e;
  if (cut <= 0)
    return exact_scaled(static_cast<double>(bits_from(m, len, 0, static_cast<int>(top + 1))), e);
  const int kept = top - cut + 1 > 0 ? static_cast<int>(top - cut + 1) : 0;
  std::uint64_t q = bits_from(m, len, cut, kept);
  const bool half = bit_at(m, len, cut - 1);
  const bool sticky = any_below(m, len, cut - 1);
  inexact = half || sticky;
  const bool up = half && (sticky || (q & 1u) != 0);
  if (up) ++q;
  if (q == 0) return rest != nullptr ? power_of_two(-1074) : 0.0;
  if (rest != nullptr && inexact) {
    // The low cut bits, or 2^cut less them where rounded up.
    const int limbs = static_cast<int>((cut + kLimbBits - 1) / kLimbBits);
    for (int i = 0; i < limbs; ++i) rest->d[i] = i < len ? m[i] : 0;
    const int part = static_cast<int>(cut % kLimbBits);
    if (part != 0) rest->d[limbs - 1] &= (Limb{1} << part) - 1;
    rest->len = trim(rest->d, limbs);
    if (up) {
      Limb power[kAccumulator + 2];
      const int plen = from_shifted(1, cut, power);
      rest->len = subtract(power, plen, rest->d, rest->len, rest->d);
      rest->negative = rest->len != 0;
    }
  }
  return exact_scaled(static_cast<double>(q), cut + e);
}

// A two's complement fixed-point sum in units of 2^lowest.
struct Accumulator {
  Limb d[kAccumulator];
  int limbs = 1;
  std::int64_t lowest = 0;
};

// The span of a sum's terms, to size its accumulator.
struct Window {
  std::int64_t lowest = 0, highest = 0;
  bool any = false;
  void see(std::int64_t low, std::int64_t high) {
    if (!any || low < lowest) lowest = low;
    if (!any || high > highest) highest = high;
    any = true;
  }
  // Limbs for up to `terms` terms each below 2^highest, and a sign bit.
  int limbs(std::uint64_t terms) const {
    if (!any) return 1;
    return static_cast<int>((highest - lowest + bit_length(terms) + 2) / kLimbBits + 1);
  }
};

void clear(Limb *acc, int limbs, std::int64_t lowest, Accumulator *whole = nullptr) {
  for (int i = 0; i < limbs; ++i) acc[i] = 0;
  if (whole != nullptr) {
    whole->limbs = limbs;
    whole->lowest = lowest;
  }
}

// acc (limbs limbs, units 2^lowest) += +-m * 2^exponent, exponent >= lowest.
void accumulate(Limb *acc, int limbs, std::int64_t lowest, const Limb *m, int len,
                std::int64_t exponent, bool negative) {
  const std::int64_t shift = exponent - lowest;
  const int whole = static_cast<int>(shift / kLimbBits), part = static_cast<int>(shift % kLimbBits);
  std::uint64_t carry = 0;  // or the borrow
  for (int i = whole; i < limbs; ++i) {
    const int k = i - whole;
    if (k > len && carry == 0) break;
    Limb piece = 0;
    if (k < len) piece = m[k] << part;
    if (part != 0 && k >= 1 && k - 1 < len) piece |= m[k - 1] >> (kLimbBits - part);
    if (negative) {
      const std::uint64_t taken = static_cast<std::uint64_t>(piece) + carry;
      carry = acc[i] < taken ? 1 : 0;
      acc[i] = static_cast<Limb>(static_cast<std::uint64_t>(acc[i]) - taken);
    } else {
      carry += static_cast<std::uint64_t>(acc[i]) + piece;
      acc[i] = static_cast<Limb>(carry);
      carry >>= kLimbBits;
    }
  }
}

void accumulate(Accumulator &acc, const Limb *m, int len, std::int64_t exponent, bool negative) {
  accumulate(acc.d, acc.limbs, acc.lowest, m, len, exponent, negative);
}

// The magnitude of a two's complement sum into out; returns its length.
int magnitude_of(const Limb *acc, int limbs, Limb *out, bool &negative) {
  negative = (acc[limbs - 1] >> (kLimbBits - 1)) != 0;
  if (negative) {
    std::uint64_t carry = 1;
    for (int i = 0; i < limbs; ++i) {
      carry += static_cast<Limb>(~acc[i]);
      out[i] = static_cast<Limb>(carry);
      carry >>= kLimbBits;
    }
  } else {
    for (int i = 0; i < limbs; ++i) out[i] = acc[i];
  }
  return trim(out, limbs);
}

int sign_of(const Limb *acc, int limbs) {
  if ((acc[limbs - 1] >> (kLimbBits - 1)) != 0) return -1;
  for (int i = 0; i < limbs; ++i)
    if (acc[i] != 0) return 1;
  return 0;
}

// The double-double nearest to the sum times 2^e: hi the nearest double, lo
// the one nearest to what is left. exact: hi + lo is the sum itself.
DoubleDouble pair_of(const Limb *acc, int limbs, std::int64_t e, bool &exact) {
  Limb magnitude[kAccumulator];
  bool negative = false;
  const int len = magnitude_of(acc, limbs, magnitude, negative);
  exact = true;
  if (len == 0) return DoubleDouble{};
  Limb rest_limbs[kAccumulator];
  Wide rest{rest_limbs, 0, false};
  bool inexact = false;
  double hi = nearest_double(magnitude, len, e, &rest, inexact);
  double lo = 0.0;
  if (rest.len != 0) {
    lo = nearest_double(rest.d, rest.len, e, nullptr, inexact);
    if (rest.negative) lo = -lo;
  }
  exact = !inexact;
  if (negative) {
    hi = -hi;
    lo = -lo;
  }
  return {hi, lo};
}

// v as a signed integer in units of 2^units (units at most v's lowest bit).
void wide_of(double v, std::int64_t units, Wide &out) {
  Dyadic d;
  if (decode(v, d) != DoubleKind::finite) {
    out.len = 0;
    out.negative = false;
    return;
  }
  out.len = from_shifted(d.odd, d.exponent - units, out.d);
  out.negative = d.negative;
}

// A column's values as integers: the exponent of the lowest set bit of any,
// and a bound 2^high on every magnitude.
struct ColumnUnit {
  int low = 0;
  int high = 0;
  bool any = false;
  void see(double v) {
    Dyadic d;
    if (decode(v, d) != DoubleKind::finite) return;
    const int top = d.exponent + bit_length(d.odd);
    if (!any || d.exponent < low) low = d.exponent;
    if (!any || top > high) high = top;
    any = true;
  }
};

ColumnUnit column_unit(const double *col, std::ptrdiff_t n) {
  ColumnUnit u;
  for (std::ptrdiff_t o = 0; o < n; ++o) u.see(col[o]);
  return u;
}

std::uint64_t count_of(std::ptrdiff_t v) { return static_cast<std::uint64_t>(v); }

// The certified bound's factor: each operation of the plain sums within a
// unit in the last place (2^-52 relative) in any rounding mode, the scaled
// columns within 2^-52 of theirs; twice what so many steps can make.
double bound_factor(std::ptrdiff_t steps) {
  return 0x1p-48 + (static_cast<double>(steps) + 8.0) * 0x1p-50;
}
// Underflow, at most the least subnormal an operation, stays below this;
// every bound of a metric plan is at least 1.
constexpr double kUnderflow = 0x1p-900;

// Whether the plain sum settles the sign: |approx| past its bound, and the
// double-double sum of the same sign.
bool decided(double approx, double bound, const DoubleDouble &self) {
  const double magnitude = approx < 0.0 ? -approx : approx;
  if (!(magnitude > bound)) return false;
  return approx > 0.0 ? self.hi > 0.0 : self.hi < 0.0;
}

// What a round of exact self-sums found.
struct ExactRound {
  bool zero = false;        // a self-sum is zero
  bool all_exact = true;    // every one formed is its double-double exactly
};

// The metric objects marked in plan.rsl, exactly from the table's numbers,
// in batches whose accumulators fit the free split arrays (or one on the
// stack): column by column, P = sum X and R = sum X^2, then per object
// T = X (n X - 2P) + R = sum_l (X - X_l)^2 times the weight into its sum.
void exact_metric(const GdmInput &in, const std::ptrdiff_t *chosen, int common,
                  RoundedPlan &plan, ExactRound &round) {
  const std::ptrdiff_t n = plan.n, active = plan.active;
  Window window;
  for (std::ptrdiff_t a = 0; a < active; ++a) {
    const ColumnUnit unit = column_unit(in.x + chosen[a] * n, n);
    Dyadic w;
    decode(in.w[chosen[a]], w);
    const std::int64_t low = static_cast<std::int64_t>(w.exponent) + 2 * unit.low;
    window.see(low, low + 53 + 2 * (static_cast<std::int64_t>(unit.high) - unit.low) + 2 +
                        bit_length(count_of(n)));
  }
  const int limbs = window.limbs(count_of(active));
  Limb spare[kAccumulator];
  Limb *room = reinterpret_cast<Limb *>(plan.fh);
  const std::int64_t room_limbs = std::int64_t{4} * active * n *
                                  static_cast<std::int64_t>(sizeof(double) / sizeof(Limb));
  std::ptrdiff_t batch = room_limbs / limbs < n ? static_cast<std::ptrdiff_t>(room_limbs / limbs) : n;
  if (batch < 1) {
    room = spare;
    batch = 1;
  }

  Limb p_pos[kSum], p_neg[kSum], p_d[kSum], two_p_d[kSum], r_d[kSquare];
  Limb x_d[kValue], nx_d[kSum], u_d[kSum], xu_d[kSquare], t_d[kSquare], square_d[kSquare];
  Limb w_d[3], n_d[3], term_d[kTerm];
  const int n_len = from_shifted(count_of(n), 0, n_d);
  std::ptrdiff_t start = 0;
  while (start < n) {
    std::ptrdiff_t end = start, taken = 0;
    while (end < n && taken < batch) {
      if (plan.rsl[end] != 0.0) ++taken;
      ++end;
    }
    if (taken == 0) break;
    for (std::ptrdiff_t e = 0; e < taken * limbs; ++e) room[e] = 0;
    for (std::ptrdiff_t a = 0; a < active; ++a) {
      const double *col = in.x + chosen[a] * n;
      const ColumnUnit unit = column_unit(col, n);
      int pp = 0, pn = 0, rl = 0;
      for (std::ptrdiff_t l = 0; l < n; ++l) {
        Wide x{x_d, 0, false};
        wide_of(col[l], unit.low, x);
        if (x.len == 0) continue;
        if (x.negative)
          pn = add(p_neg, pn, x.d, x.len, p_neg);
        else
          pp = add(p_pos, pp, x.d, x.len, p_pos);
        const int sl = multiply(x.d, x.len, x.d, x.len, square_d);
        rl = add(r_d, rl, square_d, sl, r_d);
      }
      Wide p{p_d, 0, false};
      signed_add(Wide{p_pos, pp, false}, Wide{p_neg, pn, true}, p);
      // -2P, so that n X - 2P is a sum.
      const int two_p_len = add(p.d, p.len, p.d, p.len, two_p_d);
      const Wide minus_two_p{two_p_d, two_p_len, !p.negative && two_p_len != 0};
      const Wide r{r_d, rl, false};
      Dyadic w;
      decode(in.w[chosen[a]], w);
      const int w_len = from_shifted(w.odd, 0, w_d);
      const std::int64_t exponent = static_cast<std::int64_t>(w.exponent) + 2 * unit.low;
      std::ptrdiff_t slot = 0;
      for (std::ptrdiff_t o = start; o < end; ++o) {
        if (plan.rsl[o] == 0.0) continue;
        Limb *acc = room + slot * limbs;
        ++slot;
        Wide x{x_d, 0, false};
        wide_of(col[o], unit.low, x);
        Wide xu{xu_d, 0, false};
        if (x.len != 0) {
          Wide u{u_d, 0, false};
          signed_add(Wide{nx_d, multiply(x.d, x.len, n_d, n_len, nx_d), x.negative}, minus_two_p,
                     u);
          xu.len = multiply(x.d, x.len, u.d, u.len, xu_d);
          xu.negative = xu.len != 0 && x.negative != u.negative;
        }
        Wide t{t_d, 0, false};
        signed_add(xu, r, t);
        if (t.len == 0) continue;
        const int term_len = multiply(t.d, t.len, w_d, w_len, term_d);
        accumulate(acc, limbs, window.lowest, term_d, term_len, exponent,
                   w.negative != t.negative);
      }
    }
    std::ptrdiff_t slot = 0;
    for (std::ptrdiff_t o = start; o < end; ++o) {
      if (plan.rsl[o] == 0.0) continue;
      bool exact = true;
      plan.self_dd[o] = pair_of(room + slot * limbs, limbs, window.lowest + common, exact);
      round.zero |= plan.self_dd[o].hi == 0.0;
      round.all_exact &= exact;
      plan.rsl[o] = 0.0;
      ++slot;
    }
    start = end;
  }
}

// The ordinal self-sum of object o exactly: sum_j w_j cap_oj, caps integers
// below 2^53.
DoubleDouble exact_ordinal(const GdmInput &in, const std::ptrdiff_t *chosen, int common,
                           const RoundedPlan &plan, std::ptrdiff_t o, bool &exact) {
  const std::ptrdiff_t n = plan.n;
  Window window;
  for (std::ptrdiff_t a = 0; a < plan.active; ++a) {
    Dyadic w;
    if (plan.cap[a * n + o] == 0.0 || decode(in.w[chosen[a]], w) != DoubleKind::finite) continue;
    window.see(w.exponent, static_cast<std::int64_t>(w.exponent) + 53 + 64);
  }
  Accumulator acc;
  clear(acc.d, window.limbs(count_of(plan.active)), window.lowest, &acc);
  Limb w_d[3], c_d[3], term_d[6];
  for (std::ptrdiff_t a = 0; a < plan.active; ++a) {
    const double cap = plan.cap[a * n + o];
    Dyadic w;
    if (cap == 0.0 || decode(in.w[chosen[a]], w) != DoubleKind::finite) continue;
    const int term_len = multiply(w_d, from_shifted(w.odd, 0, w_d), c_d,
                                  from_shifted(static_cast<std::uint64_t>(cap), 0, c_d), term_d);
    accumulate(acc, term_d, term_len, w.exponent, w.negative);
  }
  return pair_of(acc.d, acc.limbs, acc.lowest + common, exact);
}

// One self-sum's double-double into the cross-sum's accumulator, or its
// span into the window.
void see_pair(const DoubleDouble &s, Window &window) {
  const double parts[2] = {s.hi, s.lo};
  for (double v : parts) {
    Dyadic d;
    if (decode(v, d) == DoubleKind::finite)
      window.see(d.exponent, static_cast<std::int64_t>(d.exponent) + bit_length(d.odd));
  }
}

void add_pair(const DoubleDouble &s, Accumulator &acc) {
  Limb v_d[3];
  const double parts[2] = {s.hi, s.lo};
  for (double v : parts) {
    Dyadic d;
    if (decode(v, d) == DoubleKind::finite)
      accumulate(acc, v_d, from_shifted(d.odd, 0, v_d), d.exponent, d.negative);
  }
}

// -(n + 2) w_j (x_ij - x_kj)^2 for every active column into acc (or the
// spans into window): 2 C less the self-sums.
template <bool kAdd>
void add_differences(const RoundedPlan &plan, std::ptrdiff_t i, std::ptrdiff_t k, Window &window,
                     Accumulator *acc) {
  const std::ptrdiff_t n = plan.n;
  const std::uint64_t n_plus_2 = static_cast<std::uint64_t>(plan.n_plus_2);
  Limb xi_d[kValue], xk_d[kValue], delta_d[kValue], square_d[kSquare], wsq_d[kTerm],
      term_d[kTerm], w_d[3], m_d[3];
  const int m_len = from_shifted(n_plus_2, 0, m_d);
  for (std::ptrdiff_t j = 0; j < plan.active; ++j) {
    const double a = plan.xs[j * n + i], b = plan.xs[j * n + k];
    Dyadic w;
    if (a == b || decode(plan.w[j], w) != DoubleKind::finite) continue;
    ColumnUnit unit;
    unit.see(a);
    unit.see(b);
    const std::int64_t exponent = static_cast<std::int64_t>(w.exponent) + 2 * unit.low;
    if (!kAdd) {
      window.see(exponent, exponent + 53 + 2 * (static_cast<std::int64_t>(unit.high) - unit.low) +
                               2 + bit_length(n_plus_2));
      continue;
    }
    Wide xi{xi_d, 0, false}, xk{xk_d, 0, false}, delta{delta_d, 0, false};
    wide_of(a, unit.low, xi);
    wide_of(b, unit.low, xk);
    xk.negative = !xk.negative && xk.len != 0;
    signed_add(xi, xk, delta);
    const int sq = multiply(delta.d, delta.len, delta.d, delta.len, square_d);
    const int wsq = multiply(square_d, sq, w_d, from_shifted(w.odd, 0, w_d), wsq_d);
    const int len = multiply(wsq_d, wsq, m_d, m_len, term_d);
    accumulate(*acc, term_d, len, exponent, !w.negative);
  }
}

// 2 C for a pair whose self-sum S_z is zero, exactly from the plan's
// numbers: S_s - (n + 2) D with S_s = sum_j w_j sum_l (x_sj - x_lj)^2
// formed here, O(m n).
int cross_sign_from_columns(const RoundedPlan &plan, std::ptrdiff_t i, std::ptrdiff_t k,
                            std::ptrdiff_t s) {
  const std::ptrdiff_t n = plan.n;
  Window window;
  for (std::ptrdiff_t j = 0; j < plan.active; ++j) {
    Dyadic w;
    if (decode(plan.w[j], w) != DoubleKind::finite) continue;
    const ColumnUnit unit = column_unit(plan.xs + j * n, n);
    if (!unit.any) continue;
    const std::int64_t exponent = static_cast<std::int64_t>(w.exponent) + 2 * unit.low;
    window.see(exponent, exponent + 53 + 2 * (static_cast<std::int64_t>(unit.high) - unit.low) +
                             2 + bit_length(static_cast<std::uint64_t>(plan.n_plus_2)));
  }
  Accumulator acc;
  clear(acc.d, window.limbs(count_of(plan.active) * (count_of(n) + 1)), window.lowest, &acc);
  Window unused;
  add_differences<true>(plan, i, k, unused, &acc);
  Limb xs_d[kValue], xl_d[kValue], delta_d[kValue], square_d[kSquare], term_d[kTerm], w_d[3];
  for (std::ptrdiff_t j = 0; j < plan.active; ++j) {
    Dyadic w;
    if (decode(plan.w[j], w) != DoubleKind::finite) continue;
    const double *col = plan.xs + j * n;
    const ColumnUnit unit = column_unit(col, n);
    if (!unit.any) continue;
    const int w_len = from_shifted(w.odd, 0, w_d);
    const std::int64_t exponent = static_cast<std::int64_t>(w.exponent) + 2 * unit.low;
    Wide xs{xs_d, 0, false};
    wide_of(col[s], unit.low, xs);
    for (std::ptrdiff_t l = 0; l < n; ++l) {
      if (col[l] == col[s]) continue;
      Wide xl{xl_d, 0, false}, delta{delta_d, 0, false};
      wide_of(col[l], unit.low, xl);
      xl.negative = !xl.negative && xl.len != 0;
      signed_add(xs, xl, delta);
      const int sq = multiply(delta.d, delta.len, delta.d, delta.len, square_d);
      const int len = multiply(square_d, sq, w_d, w_len, term_d);
      accumulate(acc, term_d, len, exponent, w.negative);
    }
  }
  return sign_of(acc.d, acc.limbs);
}

int metric_cross_sign(const RoundedPlan &plan, std::ptrdiff_t i, std::ptrdiff_t k) {
  const bool zero_i = plan.self_dd[i].hi == 0.0, zero_k = plan.self_dd[k].hi == 0.0;
  // 2 C = S_i + S_k - (n + 2) D: the self-sum that is not zero as the plan
  // has it, exactly its double-double or the nearest to it.
  const std::ptrdiff_t s = zero_i ? k : i;
  const DoubleDouble other = zero_i && zero_k ? DoubleDouble{} : plan.self_dd[s];
  Window window;
  add_differences<false>(plan, i, k, window, nullptr);
  see_pair(other, window);
  Accumulator acc;
  clear(acc.d, window.limbs(count_of(plan.active) + 2), window.lowest, &acc);
  add_differences<true>(plan, i, k, window, &acc);
  add_pair(other, acc);
  const int sign = sign_of(acc.d, acc.limbs);
  if ((zero_i && zero_k) || plan.exact_self) return sign;
  // Within 2^-105 of the self-sum (or the least subnormal) the nearest
  // double-double cannot tell: then the self-sum is formed again.
  Limb magnitude[kAccumulator];
  bool negative = false;
  const int len = magnitude_of(acc.d, acc.limbs, magnitude, negative);
  Dyadic hi;
  decode(other.hi, hi);
  const std::int64_t top = acc.lowest + magnitude_bits(magnitude, len) - 1;
  std::int64_t limit = static_cast<std::int64_t>(hi.exponent) + bit_length(hi.odd) - 1 - 100;
  if (limit < -1073) limit = -1073;
  if (len != 0 && top >= limit) return sign;
  return cross_sign_from_columns(plan, i, k, s);
}

// Ordinal: C = sum_j w_j v_j with the kernels' integer counts v.
int ordinal_cross_sign(const RoundedPlan &plan, std::ptrdiff_t i, std::ptrdiff_t k) {
  const std::ptrdiff_t n = plan.n;
  auto count = [&](std::ptrdiff_t j) {
    const double diff = plan.rank[j * n + i] - plan.rank[j * n + k];
    const double v = plan.top - (diff < 0.0 ? -diff : diff);
    const double cap = plan.cap[j * n + i];
    return v < cap ? v : cap;
  };
  Window window;
  for (std::ptrdiff_t j = 0; j < plan.active; ++j) {
    Dyadic w;
    if (count(j) == 0.0 || decode(plan.w[j], w) != DoubleKind::finite) continue;
    window.see(w.exponent, static_cast<std::int64_t>(w.exponent) + 53 + 64);
  }
  Accumulator acc;
  clear(acc.d, window.limbs(count_of(plan.active)), window.lowest, &acc);
  Limb w_d[3], c_d[3], term_d[6];
  for (std::ptrdiff_t j = 0; j < plan.active; ++j) {
    const double v = count(j);
    Dyadic w;
    if (v == 0.0 || decode(plan.w[j], w) != DoubleKind::finite) continue;
    const std::uint64_t magnitude = static_cast<std::uint64_t>(v < 0.0 ? -v : v);
    const int len = multiply(w_d, from_shifted(w.odd, 0, w_d), c_d,
                             from_shifted(magnitude, 0, c_d), term_d);
    accumulate(acc, term_d, len, w.exponent, w.negative != (v < 0.0));
  }
  return sign_of(acc.d, acc.limbs);
}

}  // namespace

void settle_metric_self_sums(const GdmInput &in, const std::ptrdiff_t *chosen, int common,
                             RoundedPlan &plan) {
  const std::ptrdiff_t n = plan.n, active = plan.active;
  plan.exact_self = active == 0;  // no term: every self-sum +0, exactly
  if (active == 0) return;
  // The plain sums in rh, their terms' magnitudes in rl, the objects to
  // form exactly marked in rsl: S_o = sum_j w_j (n y_o^2 - 2 y_o s1 + Q).
  double *approx = plan.rh, *bound = plan.rl, *pending = plan.rsl;
  const double count = static_cast<double>(n);
  for (std::ptrdiff_t o = 0; o < n; ++o) approx[o] = bound[o] = 0.0;
  for (std::ptrdiff_t a = 0; a < active; ++a) {
    const double *y = plan.yh + a * n;
    const double w = plan.w[a], aw = w < 0.0 ? -w : w;
    double s1 = 0.0, q = 0.0, spread = 0.0;
    for (std::ptrdiff_t l = 0; l < n; ++l) {
      s1 += y[l];
      q += y[l] * y[l];
      spread += y[l] < 0.0 ? -y[l] : y[l];
    }
    for (std::ptrdiff_t o = 0; o < n; ++o) {
      const double v = y[o], av = v < 0.0 ? -v : v, square = v * v;
      approx[o] += w * ((count * square - (v + v) * s1) + q);
      bound[o] += aw * ((count * square + (av + av) * spread) + q);
    }
  }
  const double factor = bound_factor(n + active);
  bool any = false;
  for (std::ptrdiff_t o = 0; o < n; ++o) {
    const bool sure = decided(approx[o], bound[o] * factor + kUnderflow, plan.self_dd[o]);
    pending[o] = sure ? 0.0 : 1.0;
    any |= !sure;
  }
  if (!any) return;
  ExactRound round;
  exact_metric(in, chosen, common, plan, round);
  if (!round.zero) return;
  // A zero self-sum: the pairs beside it close on the signs of cross-sums
  // formed from the others' self-sums, so every one is formed exactly (those
  // formed already come out the same).
  for (std::ptrdiff_t o = 0; o < n; ++o) pending[o] = 1.0;
  ExactRound all;
  exact_metric(in, chosen, common, plan, all);
  plan.exact_self = all.all_exact;
}

void settle_ordinal_self_sums(const GdmInput &in, const std::ptrdiff_t *chosen, int common,
                              RoundedPlan &plan) {
  const std::ptrdiff_t n = plan.n, active = plan.active;
  plan.exact_self = active == 0;
  if (active == 0) return;
  const double factor = bound_factor(active);
  // The objects formed exactly marked in rsl, written later.
  double *formed = plan.rsl;
  ExactRound round;
  for (std::ptrdiff_t o = 0; o < n; ++o) {
    double approx = 0.0, magnitudes = 0.0;
    for (std::ptrdiff_t a = 0; a < active; ++a) {
      const double w = plan.w[a], cap = plan.cap[a * n + o];
      approx += w * cap;
      magnitudes += (w < 0.0 ? -w : w) * cap;
    }
    formed[o] = 0.0;
    if (decided(approx, magnitudes * factor + kUnderflow, plan.self_dd[o])) continue;
    bool exact = true;
    plan.self_dd[o] = exact_ordinal(in, chosen, common, plan, o, exact);
    round.zero |= plan.self_dd[o].hi == 0.0;
    round.all_exact &= exact;
    formed[o] = 1.0;
  }
  if (!round.zero) return;
  for (std::ptrdiff_t o = 0; o < n; ++o) {
    if (formed[o] != 0.0) continue;
    bool exact = true;
    plan.self_dd[o] = exact_ordinal(in, chosen, common, plan, o, exact);
    round.all_exact &= exact;
  }
  plan.exact_self = round.all_exact;
}

int cross_sign_beside_zero(const RoundedPlan &plan, std::ptrdiff_t i, std::ptrdiff_t k) {
  return plan.ordinal ? ordinal_cross_sign(plan, i, k) : metric_cross_sign(plan, i, k);
}

}  // namespace orvandel
