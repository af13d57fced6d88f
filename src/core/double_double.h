// Double-double arithmetic: a value carried as an unevaluated sum hi + lo of
// two doubles, about 106 bits. The error-free transformations (TwoSum,
// TwoProd by Veltkamp/Dekker splitting) are exact under round-to-nearest as
// long as nothing overflows or falls below the normal range; under a
// directed rounding mode they are off by a few units of 2^-106 of the
// result, which is what keeps every result faithful there. They need the
// library's build flags: no contraction into fused multiply-adds, no
// fast-math reassociation.
#pragma once

namespace orvandel {

struct DoubleDouble {
  double hi = 0.0;
  double lo = 0.0;
};

// s + e == a + b exactly, s = fl(a + b) (Knuth).
inline DoubleDouble two_sum(double a, double b) {
  const double s = a + b;
  const double bb = s - a;
  const double e = (a - (s - bb)) + (b - bb);
  return {s, e};
}

// The same where |a| >= |b| or a == 0 (Dekker).
inline DoubleDouble fast_two_sum(double a, double b) {
  const double s = a + b;
  return {s, b - (s - a)};
}

// Veltkamp's split: a == hi + lo, each half with at most 26 significant bits
// (|a| below 2^996, so that the scaled copy stays finite).
inline DoubleDouble split(double a) {
  const double c = 134217729.0 * a;  // 2^27 + 1
  const double hi = c - (c - a);
  return {hi, a - hi};
}

// p + e == a * b exactly, p = fl(a * b), from the halves of both factors.
inline DoubleDouble two_prod_split(double a, const DoubleDouble &as, double b,
                                   const DoubleDouble &bs) {
  const double p = a * b;
  const double e = ((as.hi * bs.hi - p) + as.hi * bs.lo + as.lo * bs.hi) + as.lo * bs.lo;
  return {p, e};
}

inline DoubleDouble two_prod(double a, double b) {
  return two_prod_split(a, split(a), b, split(b));
}

inline DoubleDouble dd_from(double a) { return {a, 0.0}; }

inline DoubleDouble dd_neg(const DoubleDouble &a) { return {-a.hi, -a.lo}; }

// The accurate sum: relative error about 2^-106 even under cancellation.
inline DoubleDouble dd_add(const DoubleDouble &a, const DoubleDouble &b) {
  const DoubleDouble s = two_sum(a.hi, b.hi);
  const DoubleDouble t = two_sum(a.lo, b.lo);
  DoubleDouble r = fast_two_sum(s.hi, s.lo + t.hi);
  return fast_two_sum(r.hi, r.lo + t.lo);
}

inline DoubleDouble dd_sub(const DoubleDouble &a, const DoubleDouble &b) {
  return dd_add(a, dd_neg(b));
}

inline DoubleDouble dd_mul(const DoubleDouble &a, const DoubleDouble &b) {
  const DoubleDouble p = two_prod(a.hi, b.hi);
  return fast_two_sum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}

inline DoubleDouble dd_mul_d(const DoubleDouble &a, double b) {
  const DoubleDouble p = two_prod(a.hi, b);
  return fast_two_sum(p.hi, p.lo + a.lo * b);
}

// Exact for a power of two b (within the normal range).
inline DoubleDouble dd_scale(const DoubleDouble &a, double b) { return {a.hi * b, a.lo * b}; }

inline DoubleDouble dd_div(const DoubleDouble &a, const DoubleDouble &b) {
  const double q1 = a.hi / b.hi;
  DoubleDouble r = dd_sub(a, dd_mul_d(b, q1));
  const double q2 = r.hi / b.hi;
  r = dd_sub(r, dd_mul_d(b, q2));
  const double q3 = r.hi / b.hi;
  const DoubleDouble q = fast_two_sum(q1, q2);
  return dd_add(q, dd_from(q3));
}

// sqrt(a) for a > 0: one Newton step from the double root.
inline DoubleDouble dd_sqrt(const DoubleDouble &a) {
  const double x = __builtin_sqrt(a.hi);
  const DoubleDouble xx = two_prod(x, x);
  const double correction = ((a.hi - xx.hi) - xx.lo + a.lo) / (x + x);
  return fast_two_sum(x, correction);
}

}  // namespace orvandel
