// Exact sums for the correctly rounded plan: wide fixed-point integers built
// from the bits of the doubles, so that no rounding mode touches them.
#include "engine/rounded_exact.h"

#include <cstdint>

#include "core/double_double.h"
#include "core/dyadic.h"

namespace orvandel {
namespace {

// 32-bit limbs, least significant first: every product of two limbs fits in
// 64 bits on every target.
using Limb = std::uint32_t;
constexpr int kLimbBits = 32;

// Capacities. A term is a product of up to three doubles' odd parts (each
// below 2^53) and a count below 2^64; a column's sum of its values, or of
// their squares, spans at most 2 * 2098 bits (53 bits placed anywhere from
// 2^-1074 to 2^1024, squared) and 64 more for the count.
constexpr int kTerm = 10;
// A self-sum or cross-sum: terms times 2^(weight exponent + 2 units), from
// 2^(-1074 - 2148) up to below 2^(971 + 53 + 2048 + 64 + 2), summed over up
// to 2^63 terms, with a sign bit; a column's sums fit too.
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
    return times_power_of_two(
        static_cast<double>(bits_from(m, len, 0, static_cast<int>(top + 1))), e);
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
  return times_power_of_two(static_cast<double>(q), cut + e);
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

// A product of doubles' odd parts, their powers of two and signs, and a
// count: exact.
struct Term {
  Limb d[kTerm];
  int len = 0;
  std::int64_t exponent = 0;
  bool negative = false;
};

// hi:lo = a * b.
inline void multiply64(std::uint64_t a, std::uint64_t b, std::uint64_t &hi, std::uint64_t &lo) {
#if defined(__SIZEOF_INT128__)
  const unsigned __int128 p = static_cast<unsigned __int128>(a) * b;
  lo = static_cast<std::uint64_t>(p);
  hi = static_cast<std::uint64_t>(p >> 64);
#else
  const std::uint64_t a0 = a & 0xFFFFFFFFu, a1 = a >> 32, b0 = b & 0xFFFFFFFFu, b1 = b >> 32;
  const std::uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
  const std::uint64_t middle = (p00 >> 32) + (p01 & 0xFFFFFFFFu) + (p10 & 0xFFFFFFFFu);
  lo = (middle << 32) | (p00 & 0xFFFFFFFFu);
  hi = p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32);
#endif
}

// count * a * b * ... for up to three finite nonzero doubles: at most 64 +
// 3 * 53 bits, formed in 64-bit words.
void product(Term &t, std::uint64_t count, const Dyadic *const *factors, int many) {
  std::uint64_t words[4] = {count, 0, 0, 0};
  int len = 1;
  t.exponent = 0;
  t.negative = false;
  for (int f = 0; f < many; ++f) {
    const std::uint64_t odd = factors[f]->odd;
    std::uint64_t carry = 0;
    for (int i = 0; i < len; ++i) {
      std::uint64_t hi, lo;
      multiply64(words[i], odd, hi, lo);
      lo += carry;
      hi += lo < carry ? 1 : 0;
      words[i] = lo;
      carry = hi;
    }
    if (carry != 0) words[len++] = carry;
    t.exponent += factors[f]->exponent;
    t.negative = t.negative != factors[f]->negative;
  }
  for (int i = 0; i < len; ++i) {
    t.d[2 * i] = static_cast<Limb>(words[i]);
    t.d[2 * i + 1] = static_cast<Limb>(words[i] >> 32);
  }
  t.len = trim(t.d, 2 * len);
}

void accumulate(Accumulator &acc, const Term &t, bool negate = false) {
  accumulate(acc, t.d, t.len, t.exponent, t.negative != negate);
}

// The span of a double's bits: v = odd * 2^exponent below 2^top.
int top_of(const Dyadic &d) { return d.exponent + bit_length(d.odd); }

// A column's values: the lowest set bit of any and a bound 2^high on all.
struct ColumnUnit {
  int low = 0;
  int high = 0;
  bool any = false;
};

ColumnUnit column_unit(const double *col, std::ptrdiff_t n) {
  ColumnUnit u;
  for (std::ptrdiff_t o = 0; o < n; ++o) {
    Dyadic d;
    if (decode(col[o], d) != DoubleKind::finite) continue;
    if (!u.any || d.exponent < u.low) u.low = d.exponent;
    if (!u.any || top_of(d) > u.high) u.high = top_of(d);
    u.any = true;
  }
  return u;
}

// P = sum x and R = sum x^2 of a column, exactly, in units of 2^low and
// 2^(2 low).
void column_sums(const double *col, std::ptrdiff_t n, const ColumnUnit &unit, Accumulator &p,
                 Accumulator &r) {
  const int spread = bit_length(static_cast<std::uint64_t>(n)) + 2;
  clear(p.d, static_cast<int>((unit.high - unit.low + spread) / kLimbBits + 1), unit.low, &p);
  clear(r.d, static_cast<int>((2 * (unit.high - unit.low) + spread) / kLimbBits + 1),
        2 * static_cast<std::int64_t>(unit.low), &r);
  Limb v[3];
  Term square;
  for (std::ptrdiff_t l = 0; l < n; ++l) {
    Dyadic d;
    if (decode(col[l], d) != DoubleKind::finite) continue;
    accumulate(p, v, from_shifted(d.odd, 0, v), d.exponent, d.negative);
    const Dyadic *twice[2] = {&d, &d};
    product(square, 1, twice, 2);
    accumulate(r, square);
  }
}

// A two's complement sum as a signed magnitude.
struct Magnitude {
  Limb d[kAccumulator + 2];
  int len = 0;
  bool negative = false;
  std::int64_t exponent = 0;
};

void magnitude_of(const Accumulator &acc, Magnitude &m) {
  m.len = magnitude_of(acc.d, acc.limbs, m.d, m.negative);
  m.exponent = acc.lowest;
}

// m *= d (its odd part, power of two and sign).
void times(Magnitude &m, const Dyadic &d) {
  Limb odd[3], out[kAccumulator + 4];
  m.len = multiply(m.d, m.len, odd, from_shifted(d.odd, 0, odd), out);
  for (int i = 0; i < m.len; ++i) m.d[i] = out[i];
  m.exponent += d.exponent;
  m.negative = m.negative != d.negative;
}

// acc += +-(m * 2^shift * d).
void accumulate_times(Accumulator &acc, const Magnitude &m, const Dyadic &d, int shift,
                      bool negate) {
  if (m.len == 0) return;
  Limb odd[3], out[kAccumulator + 4];
  const int len = multiply(m.d, m.len, odd, from_shifted(d.odd, 0, odd), out);
  accumulate(acc, out, len, m.exponent + d.exponent + shift, (m.negative != d.negative) != negate);
}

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
  bool zero = false;      // a self-sum is zero
  bool all_exact = true;  // every one formed is its double-double exactly
};

// Marks in plan.rsl for exact_metric: an object to form, one formed.
constexpr double kPending = 1.0, kFormed = 2.0;

// The metric objects marked in plan.rsl, exactly from the table's numbers:
// S_o = sum_j w_j (n x_oj^2 - 2 x_oj P_j + R_j), P_j = sum_l x_lj and R_j =
// sum_l x_lj^2, column by column: the per-object terms into an accumulator
// per object (in batches that fit the free split arrays, or one on the
// stack), sum_j w_j R_j into one for all.
void exact_metric(const GdmInput &in, const std::ptrdiff_t *chosen, int common,
                  RoundedPlan &plan, ExactRound &round) {
  const std::ptrdiff_t n = plan.n, active = plan.active;
  const std::uint64_t count = static_cast<std::uint64_t>(n);
  Window window;
  for (std::ptrdiff_t a = 0; a < active; ++a) {
    const ColumnUnit unit = column_unit(in.x + chosen[a] * n, n);
    Dyadic w;
    decode(in.w[chosen[a]], w);
    window.see(static_cast<std::int64_t>(w.exponent) + 2 * unit.low,
               static_cast<std::int64_t>(w.exponent) + 53 + 2 * unit.high +
                   bit_length(count) + 2);
  }
  const int limbs = window.limbs(3 * static_cast<std::uint64_t>(active) + 2);
  Accumulator spare;
  Limb *room = reinterpret_cast<Limb *>(plan.fh);
  const std::int64_t room_limbs = std::int64_t{4} * active * n *
                                  static_cast<std::int64_t>(sizeof(double) / sizeof(Limb));
  std::ptrdiff_t batch =
      room_limbs / limbs < n ? static_cast<std::ptrdiff_t>(room_limbs / limbs) : n;
  if (batch < 1) {
    room = spare.d;
    batch = 1;
  }
  Accumulator p, r, shared;
  Magnitude wp, wr, all;
  std::ptrdiff_t start = 0;
  while (start < n) {
    std::ptrdiff_t end = start, taken = 0;
    while (end < n && taken < batch) {
      if (plan.rsl[end] == kPending) ++taken;
      ++end;
    }
    if (taken == 0) break;
    for (std::ptrdiff_t e = 0; e < taken * limbs; ++e) room[e] = 0;
    clear(shared.d, limbs, window.lowest, &shared);
    for (std::ptrdiff_t a = 0; a < active; ++a) {
      const double *col = in.x + chosen[a] * n;
      column_sums(col, n, column_unit(col, n), p, r);
      Dyadic w;
      decode(in.w[chosen[a]], w);
      // w R into the sum every object takes; w P for each one's 2 x w P.
      magnitude_of(r, wr);
      accumulate_times(shared, wr, w, 0, false);
      magnitude_of(p, wp);
      times(wp, w);
      std::ptrdiff_t slot = 0;
      for (std::ptrdiff_t o = start; o < end; ++o) {
        if (plan.rsl[o] != kPending) continue;
        Limb *acc = room + slot * limbs;
        ++slot;
        Dyadic x;
        if (decode(col[o], x) != DoubleKind::finite) continue;
        Term square;
        const Dyadic *factors[3] = {&w, &x, &x};
        product(square, count, factors, 3);
        accumulate(acc, limbs, window.lowest, square.d, square.len, square.exponent,
                   square.negative);
        Limb odd[3], out[kAccumulator + 4];
        const int len = multiply(wp.d, wp.len, odd, from_shifted(x.odd, 0, odd), out);
        accumulate(acc, limbs, window.lowest, out, len, wp.exponent + x.exponent + 1,
                   wp.negative == x.negative);
      }
    }
    magnitude_of(shared, all);
    std::ptrdiff_t slot = 0;
    for (std::ptrdiff_t o = start; o < end; ++o) {
      if (plan.rsl[o] != kPending) continue;
      Limb *acc = room + slot * limbs;
      ++slot;
      accumulate(acc, limbs, window.lowest, all.d, all.len, all.exponent, all.negative);
      bool exact = true;
      plan.self_dd[o] = pair_of(acc, limbs, window.lowest + common, exact);
      round.zero |= plan.self_dd[o].hi == 0.0;
      round.all_exact &= exact;
      plan.rsl[o] = kFormed;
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
  clear(acc.d, window.limbs(static_cast<std::uint64_t>(plan.active)), window.lowest, &acc);
  for (std::ptrdiff_t a = 0; a < plan.active; ++a) {
    const double cap = plan.cap[a * n + o];
    Dyadic w;
    if (cap == 0.0 || decode(in.w[chosen[a]], w) != DoubleKind::finite) continue;
    Term t;
    const Dyadic *factors[1] = {&w};
    product(t, static_cast<std::uint64_t>(cap), factors, 1);
    accumulate(acc, t);
  }
  return pair_of(acc.d, acc.limbs, acc.lowest + common, exact);
}

// A self-sum's double-double: its span into a window, its value into a sum.
void see_pair(const DoubleDouble &s, Window &window) {
  const double parts[2] = {s.hi, s.lo};
  for (double v : parts) {
    Dyadic d;
    if (decode(v, d) == DoubleKind::finite) window.see(d.exponent, top_of(d));
  }
}

void add_pair(const DoubleDouble &s, Accumulator &acc) {
  const double parts[2] = {s.hi, s.lo};
  for (double v : parts) {
    Dyadic d;
    if (decode(v, d) != DoubleKind::finite) continue;
    Limb odd[3];
    accumulate(acc, odd, from_shifted(d.odd, 0, odd), d.exponent, d.negative);
  }
}

// -f w_j (x_ij - x_kj)^2 for every active column j, f the factor given
// (n + 2): the terms' span into window, or the terms into acc. A column
// whose two values have units at most 9 bits apart gives one term, (x -
// y)^2 in 64 bits; any other f w (x^2 - 2 x y + y^2), the same exact sum.
struct Column {
  Dyadic w, x, y;
  bool has_x, has_y;
};

bool column_of(const RoundedPlan &plan, std::ptrdiff_t j, std::ptrdiff_t i, std::ptrdiff_t k,
               Column &c) {
  const double a = plan.xs[j * plan.n + i], b = plan.xs[j * plan.n + k];
  if (a == b || decode(plan.w[j], c.w) != DoubleKind::finite) return false;
  c.has_x = decode(a, c.x) == DoubleKind::finite;
  c.has_y = decode(b, c.y) == DoubleKind::finite;
  return true;
}

void see_column(const Column &c, std::uint64_t factor, Window &window) {
  const Dyadic &p = c.has_x ? c.x : c.y, &q = c.has_y ? c.y : c.x;
  const int low = p.exponent < q.exponent ? p.exponent : q.exponent;
  const int high = top_of(p) > top_of(q) ? top_of(p) : top_of(q);
  window.see(static_cast<std::int64_t>(c.w.exponent) + 2 * low,
             static_cast<std::int64_t>(c.w.exponent) + 53 + 2 * high +
                 bit_length(2 * factor) + 1);
}

void add_column(const Column &c, std::uint64_t factor, Accumulator &acc) {
  Term t;
  if (c.has_x && c.has_y) {
    const int low = c.x.exponent < c.y.exponent ? c.x.exponent : c.y.exponent;
    const int gap = (c.x.exponent > c.y.exponent ? c.x.exponent : c.y.exponent) - low;
    // Two odd parts below 2^53 at most 9 bits apart: each below 2^62, their
    // difference below 2^63.
    if (gap <= 9) {
      const std::int64_t a = static_cast<std::int64_t>(c.x.odd << (c.x.exponent - low));
      const std::int64_t b = static_cast<std::int64_t>(c.y.odd << (c.y.exponent - low));
      const std::int64_t diff = (c.x.negative ? -a : a) - (c.y.negative ? -b : b);
      Dyadic delta;
      delta.odd = static_cast<std::uint64_t>(diff < 0 ? -diff : diff);
      delta.exponent = low;
      const Dyadic *factors[3] = {&c.w, &delta, &delta};
      product(t, factor, factors, 3);
      accumulate(acc, t, true);
      return;
    }
  }
  if (c.has_x) {
    const Dyadic *factors[3] = {&c.w, &c.x, &c.x};
    product(t, factor, factors, 3);
    accumulate(acc, t, true);
  }
  if (c.has_y) {
    const Dyadic *factors[3] = {&c.w, &c.y, &c.y};
    product(t, factor, factors, 3);
    accumulate(acc, t, true);
  }
  if (c.has_x && c.has_y) {
    const Dyadic *factors[3] = {&c.w, &c.x, &c.y};
    product(t, 2 * factor, factors, 3);
    accumulate(acc, t);
  }
}

template <class Extra>
void differences(const RoundedPlan &plan, std::ptrdiff_t i, std::ptrdiff_t k,
                 std::uint64_t factor, const DoubleDouble &other, std::uint64_t extra_terms,
                 Accumulator &acc, const Extra &extra) {
  Window window;
  see_pair(other, window);
  extra(&window, nullptr);
  for (std::ptrdiff_t j = 0; j < plan.active; ++j) {
    Column c;
    if (column_of(plan, j, i, k, c)) see_column(c, factor, window);
  }
  clear(acc.d, window.limbs(3 * static_cast<std::uint64_t>(plan.active) + 2 + extra_terms),
        window.lowest, &acc);
  add_pair(other, acc);
  extra(nullptr, &acc);
  for (std::ptrdiff_t j = 0; j < plan.active; ++j) {
    Column c;
    if (column_of(plan, j, i, k, c)) add_column(c, factor, acc);
  }
}

// 2 C for a pair whose other self-sum S_s the plan holds only to the
// nearest double-double: S_s - (n + 2) D with S_s = sum_j w_j (n x_sj^2 -
// 2 x_sj P_j + R_j) formed here from the plan's columns, O(m n).
int cross_sign_from_columns(const RoundedPlan &plan, std::ptrdiff_t i, std::ptrdiff_t k,
                            std::ptrdiff_t s) {
  const std::ptrdiff_t n = plan.n;
  const std::uint64_t count = static_cast<std::uint64_t>(n);
  auto self_terms = [&](Window *window, Accumulator *acc) {
    Accumulator p, r;
    Magnitude pm, rm;
    for (std::ptrdiff_t j = 0; j < plan.active; ++j) {
      Dyadic w;
      const double *col = plan.xs + j * n;
      const ColumnUnit unit = column_unit(col, n);
      if (!unit.any || decode(plan.w[j], w) != DoubleKind::finite) continue;
      if (window != nullptr) {
        window->see(static_cast<std::int64_t>(w.exponent) + 2 * unit.low,
                    static_cast<std::int64_t>(w.exponent) + 53 + 2 * unit.high +
                        bit_length(count) + 2);
        continue;
      }
      column_sums(col, n, unit, p, r);
      magnitude_of(r, rm);
      accumulate_times(*acc, rm, w, 0, false);
      Dyadic x;
      if (decode(col[s], x) != DoubleKind::finite) continue;
      Term square;
      const Dyadic *factors[3] = {&w, &x, &x};
      product(square, count, factors, 3);
      accumulate(*acc, square);
      // -2 x w P.
      magnitude_of(p, pm);
      times(pm, w);
      accumulate_times(*acc, pm, x, 1, true);
    }
  };
  Accumulator acc;
  differences(plan, i, k, static_cast<std::uint64_t>(plan.n_plus_2), DoubleDouble{},
              3 * static_cast<std::uint64_t>(plan.active), acc, self_terms);
  return sign_of(acc.d, acc.limbs);
}

int metric_cross_sign(const RoundedPlan &plan, std::ptrdiff_t i, std::ptrdiff_t k) {
  const bool zero_i = plan.self_dd[i].hi == 0.0, zero_k = plan.self_dd[k].hi == 0.0;
  auto nothing = [](Window *, Accumulator *) {};
  Accumulator acc;
  // Both zero: 2 C = -(n + 2) D, whose sign is that of -D.
  if (zero_i && zero_k) {
    differences(plan, i, k, 1, DoubleDouble{}, 0, acc, nothing);
    return sign_of(acc.d, acc.limbs);
  }
  // 2 C = S_s - (n + 2) D with the self-sum S_s that is not zero as the plan
  // has it: exactly its double-double, or the nearest to it.
  const std::ptrdiff_t s = zero_i ? k : i;
  const DoubleDouble other = plan.self_dd[s];
  differences(plan, i, k, static_cast<std::uint64_t>(plan.n_plus_2), other, 0, acc, nothing);
  const int sign = sign_of(acc.d, acc.limbs);
  if (plan.exact_self) return sign;
  // Within 2^-105 of the self-sum (or the least subnormal) the nearest
  // double-double cannot tell: then the self-sum is formed again.
  Magnitude m;
  magnitude_of(acc, m);
  Dyadic hi;
  decode(other.hi, hi);
  const std::int64_t top = m.exponent + magnitude_bits(m.d, m.len) - 1;
  std::int64_t limit = static_cast<std::int64_t>(top_of(hi)) - 1 - 100;
  if (limit < -1073) limit = -1073;
  if (m.len != 0 && top >= limit) return sign;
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
  clear(acc.d, window.limbs(static_cast<std::uint64_t>(plan.active)), window.lowest, &acc);
  for (std::ptrdiff_t j = 0; j < plan.active; ++j) {
    const double v = count(j);
    Dyadic w;
    if (v == 0.0 || decode(plan.w[j], w) != DoubleKind::finite) continue;
    Term t;
    const Dyadic *factors[1] = {&w};
    product(t, static_cast<std::uint64_t>(v < 0.0 ? -v : v), factors, 1);
    accumulate(acc, t, v < 0.0);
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
  std::ptrdiff_t undecided = 0;
  for (std::ptrdiff_t o = 0; o < n; ++o) {
    const bool sure = decided(approx[o], bound[o] * factor + kUnderflow, plan.self_dd[o]);
    pending[o] = sure ? 0.0 : kPending;
    undecided += !sure;
  }
  if (undecided == 0) return;
  ExactRound round;
  exact_metric(in, chosen, common, plan, round);
  if (!round.zero) return;
  // A zero self-sum: the pairs beside it close on the signs of cross-sums
  // formed from the others' self-sums, so every one is formed exactly.
  if (undecided < n) {
    for (std::ptrdiff_t o = 0; o < n; ++o) pending[o] = pending[o] == kFormed ? 0.0 : kPending;
    exact_metric(in, chosen, common, plan, round);
  }
  plan.exact_self = round.all_exact;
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
