// The generalized distance in multiple precision (MPFR): the exact sums of
// the definition for small tables, exact closed forms for larger ones, and
// the distance from them at thousands of bits, against which a double can
// be checked for correct or faithful rounding.
#pragma once

#include <mpfr.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace testing_support {

// Enough bits that every sum below is exact: products of three doubles
// whose exponents lie within +-1100, summed over up to a few million terms.
inline constexpr mpfr_prec_t kExactBits = 4400;

// The precision of the Big values made from here on, on this thread: set
// per table by ExactPrecision.
inline mpfr_prec_t &big_bits() {
  thread_local mpfr_prec_t bits = kExactBits;
  return bits;
}

class Big {
 public:
  explicit Big(mpfr_prec_t bits = big_bits()) { mpfr_init2(v_, bits); mpfr_set_zero(v_, 1); }
  Big(const Big &other) {
    mpfr_init2(v_, mpfr_get_prec(other.v_));
    mpfr_set(v_, other.v_, MPFR_RNDN);
  }
  Big &operator=(const Big &other) {
    if (this != &other) {
      mpfr_set_prec(v_, mpfr_get_prec(other.v_));
      mpfr_set(v_, other.v_, MPFR_RNDN);
    }
    return *this;
  }
  ~Big() { mpfr_clear(v_); }
  mpfr_ptr get() { return v_; }
  mpfr_srcptr get() const { return v_; }

 private:
  mpfr_t v_;
};

// Bits that keep every sum of one table exact: products of up to four
// doubles (the closed forms' w * x * x * n and w * x * s1) spread over the
// table's range of exponents, and room for the number of terms.
inline mpfr_prec_t exact_bits(const double *x, std::ptrdiff_t count, const double *w,
                              std::ptrdiff_t m) {
  int lowest = 4000, highest = -4000;
  auto see = [&](double v) {
    if (v == 0.0 || !std::isfinite(v)) return;
    int e;
    std::frexp(v, &e);
    if (e < lowest) lowest = e;
    if (e > highest) highest = e;
  };
  for (std::ptrdiff_t e = 0; e < count; ++e) see(x[e]);
  for (std::ptrdiff_t j = 0; j < m; ++j) see(w[j]);
  if (lowest > highest) return 256;
  return static_cast<mpfr_prec_t>(4 * (highest - lowest + 53) + 256);
}

// Big values of one table at its exact_bits, for the life of a scope.
class ExactPrecision {
 public:
  explicit ExactPrecision(mpfr_prec_t bits) : saved_(big_bits()) { big_bits() = bits; }
  ~ExactPrecision() { big_bits() = saved_; }
  ExactPrecision(const ExactPrecision &) = delete;
  ExactPrecision &operator=(const ExactPrecision &) = delete;

 private:
  mpfr_prec_t saved_;
};

// acc += a * b * c exactly (a, b, c doubles or exact values).
inline void add_product(Big &acc, double a, double b, double c) {
  Big t;
  mpfr_set_d(t.get(), a, MPFR_RNDN);
  mpfr_mul_d(t.get(), t.get(), b, MPFR_RNDN);
  mpfr_mul_d(t.get(), t.get(), c, MPFR_RNDN);
  mpfr_add(acc.get(), acc.get(), t.get(), MPFR_RNDN);
}

// The exact sums of one table: S_i and C_ik (i < k, at [i * n + k]).
struct ExactSums {
  std::ptrdiff_t n = 0;
  std::vector<Big> self, cross;
  // The same with every weight's magnitude: the scale that the error of a
  // table with negative weights is measured against.
  std::vector<Big> abs_self;
};

inline double ordinal_sign(double a, double b) { return a > b ? 1.0 : a == b ? 0.0 : -1.0; }

inline double coefficient(double a, double b, int scale) {
  return scale == 1 ? a - b : ordinal_sign(a, b);
}

// The definition term by term: O(m n^3), small n only. The metric
// differences are formed exactly in MPFR.
inline ExactSums definition_sums(const double *x, std::ptrdiff_t n, std::ptrdiff_t m, int scale,
                                 const double *w) {
  ExactSums s;
  s.n = n;
  s.self.resize(static_cast<std::size_t>(n));
  s.abs_self.resize(static_cast<std::size_t>(n));
  s.cross.resize(static_cast<std::size_t>(n * n));
  auto coef = [&](std::ptrdiff_t i, std::ptrdiff_t l, std::ptrdiff_t j, Big &out) {
    const double a = x[j * n + i], b = x[j * n + l];
    if (scale == 1) {
      mpfr_set_d(out.get(), a, MPFR_RNDN);
      mpfr_sub_d(out.get(), out.get(), b, MPFR_RNDN);
    } else {
      mpfr_set_d(out.get(), ordinal_sign(a, b), MPFR_RNDN);
    }
  };
  Big a, b, t;
  for (std::ptrdiff_t i = 0; i < n; ++i)
    for (std::ptrdiff_t j = 0; j < m; ++j)
      for (std::ptrdiff_t l = 0; l < n; ++l) {
        coef(i, l, j, a);
        mpfr_sqr(t.get(), a.get(), MPFR_RNDN);
        mpfr_mul_d(a.get(), t.get(), w[j], MPFR_RNDN);
        mpfr_add(s.self[i].get(), s.self[i].get(), a.get(), MPFR_RNDN);
        mpfr_mul_d(a.get(), t.get(), std::fabs(w[j]), MPFR_RNDN);
        mpfr_add(s.abs_self[i].get(), s.abs_self[i].get(), a.get(), MPFR_RNDN);
      }
  for (std::ptrdiff_t i = 0; i < n; ++i)
    for (std::ptrdiff_t k = i + 1; k < n; ++k) {
      Big &c = s.cross[i * n + k];
      for (std::ptrdiff_t j = 0; j < m; ++j) {
        coef(i, k, j, a);
        coef(k, i, j, b);
        mpfr_mul(t.get(), a.get(), b.get(), MPFR_RNDN);
        mpfr_mul_d(t.get(), t.get(), w[j], MPFR_RNDN);
        mpfr_add(c.get(), c.get(), t.get(), MPFR_RNDN);
      }
      for (std::ptrdiff_t j = 0; j < m; ++j)
        for (std::ptrdiff_t l = 0; l < n; ++l) {
          if (l == i || l == k) continue;
          coef(i, l, j, a);
          coef(k, l, j, b);
          mpfr_mul(t.get(), a.get(), b.get(), MPFR_RNDN);
          mpfr_mul_d(t.get(), t.get(), w[j], MPFR_RNDN);
          mpfr_add(c.get(), c.get(), t.get(), MPFR_RNDN);
        }
    }
  return s;
}

// Closed forms, O(m n^2). Metric, about the origin: with s1 = sum x and Q =
// sum x^2, S_i = sum w (n x_i^2 - 2 x_i s1 + Q) and C_ik = (n + 2) sum w x_i
// x_k - v_i - v_k, v = sum w (x^2 + x s1 - Q/2). Ordinal: the integer count
// of each variable summed directly, O(n) a pair.
inline ExactSums closed_form_sums(const double *x, std::ptrdiff_t n, std::ptrdiff_t m, int scale,
                                  const double *w) {
  ExactSums s;
  s.n = n;
  s.self.resize(static_cast<std::size_t>(n));
  s.abs_self.resize(static_cast<std::size_t>(n));
  s.cross.resize(static_cast<std::size_t>(n * n));
  if (scale == 2) {
    std::vector<std::int64_t> count(static_cast<std::size_t>(n * n));
    for (std::ptrdiff_t j = 0; j < m; ++j) {
      const double *col = x + j * n;
      for (std::ptrdiff_t i = 0; i < n; ++i) {
        std::int64_t own = 0;
        for (std::ptrdiff_t l = 0; l < n; ++l) {
          const double a = ordinal_sign(col[i], col[l]);
          own += static_cast<std::int64_t>(a * a);
        }
        Big t;
        mpfr_set_d(t.get(), w[j], MPFR_RNDN);
        mpfr_mul_si(t.get(), t.get(), static_cast<long>(own), MPFR_RNDN);
        mpfr_add(s.self[i].get(), s.self[i].get(), t.get(), MPFR_RNDN);
        mpfr_abs(t.get(), t.get(), MPFR_RNDN);
        mpfr_add(s.abs_self[i].get(), s.abs_self[i].get(), t.get(), MPFR_RNDN);
        for (std::ptrdiff_t k = i + 1; k < n; ++k) {
          std::int64_t c = static_cast<std::int64_t>(ordinal_sign(col[i], col[k]) *
                                                     ordinal_sign(col[k], col[i]));
          for (std::ptrdiff_t l = 0; l < n; ++l)
            if (l != i && l != k)
              c += static_cast<std::int64_t>(ordinal_sign(col[i], col[l]) *
                                             ordinal_sign(col[k], col[l]));
          Big p;
          mpfr_set_d(p.get(), w[j], MPFR_RNDN);
          mpfr_mul_si(p.get(), p.get(), static_cast<long>(c), MPFR_RNDN);
          mpfr_add(s.cross[i * n + k].get(), s.cross[i * n + k].get(), p.get(), MPFR_RNDN);
        }
      }
    }
    return s;
  }
  std::vector<Big> v(static_cast<std::size_t>(n));
  for (std::ptrdiff_t j = 0; j < m; ++j) {
    const double *col = x + j * n;
    Big s1, q, t;
    for (std::ptrdiff_t l = 0; l < n; ++l) {
      mpfr_add_d(s1.get(), s1.get(), col[l], MPFR_RNDN);
      add_product(q, col[l], col[l], 1.0);
    }
    for (std::ptrdiff_t i = 0; i < n; ++i) {
      // S term: n x^2 - 2 x s1 + Q; v term: x^2 + x s1 - Q/2.
      Big st, vt, xs1;
      mpfr_mul_d(xs1.get(), s1.get(), col[i], MPFR_RNDN);
      add_product(st, col[i], col[i], static_cast<double>(n));
      mpfr_sub(st.get(), st.get(), xs1.get(), MPFR_RNDN);
      mpfr_sub(st.get(), st.get(), xs1.get(), MPFR_RNDN);
      mpfr_add(st.get(), st.get(), q.get(), MPFR_RNDN);
      add_product(vt, col[i], col[i], 1.0);
      mpfr_add(vt.get(), vt.get(), xs1.get(), MPFR_RNDN);
      mpfr_div_2ui(t.get(), q.get(), 1, MPFR_RNDN);
      mpfr_sub(vt.get(), vt.get(), t.get(), MPFR_RNDN);
      mpfr_mul_d(t.get(), st.get(), w[j], MPFR_RNDN);
      mpfr_add(s.self[i].get(), s.self[i].get(), t.get(), MPFR_RNDN);
      mpfr_mul_d(t.get(), st.get(), std::fabs(w[j]), MPFR_RNDN);
      mpfr_add(s.abs_self[i].get(), s.abs_self[i].get(), t.get(), MPFR_RNDN);
      mpfr_mul_d(t.get(), vt.get(), w[j], MPFR_RNDN);
      mpfr_add(v[i].get(), v[i].get(), t.get(), MPFR_RNDN);
    }
  }
  for (std::ptrdiff_t i = 0; i < n; ++i)
    for (std::ptrdiff_t k = i + 1; k < n; ++k) {
      Big &c = s.cross[i * n + k];
      for (std::ptrdiff_t j = 0; j < m; ++j) add_product(c, w[j], x[j * n + i], x[j * n + k]);
      mpfr_mul_ui(c.get(), c.get(), static_cast<unsigned long>(n + 2), MPFR_RNDN);
      mpfr_sub(c.get(), c.get(), v[i].get(), MPFR_RNDN);
      mpfr_sub(c.get(), c.get(), v[k].get(), MPFR_RNDN);
    }
  return s;
}

// The distance of pair i < k from the exact sums, to the sums' precision
// (the root and the quotient rounded once each). A value below 2^-(bits -
// 100) stands for an exact zero.
inline void exact_distance(const ExactSums &s, std::ptrdiff_t i, std::ptrdiff_t k, Big &out) {
  Big product, root;
  mpfr_mul(product.get(), s.self[i].get(), s.self[k].get(), MPFR_RNDN);
  mpfr_sqrt(root.get(), product.get(), MPFR_RNDN);
  mpfr_mul_2ui(root.get(), root.get(), 1, MPFR_RNDN);
  mpfr_div(out.get(), s.cross[i * s.n + k].get(), root.get(), MPFR_RNDN);
  mpfr_d_sub(out.get(), 0.5, out.get(), MPFR_RNDN);
  if (mpfr_number_p(out.get()) && !mpfr_zero_p(out.get()) &&
      mpfr_get_exp(out.get()) < -static_cast<long>(mpfr_get_prec(out.get()) - 100))
    mpfr_set_zero(out.get(), 1);
}

// d is the double nearest to the exact value (either one at a tie).
inline bool correctly_rounded(double d, const Big &exact) {
  const double nearest = mpfr_get_d(exact.get(), MPFR_RNDN);
  if (d == nearest) return true;
  Big a, b;
  mpfr_sub_d(a.get(), exact.get(), d, MPFR_RNDN);
  mpfr_sub_d(b.get(), exact.get(), nearest, MPFR_RNDN);
  return mpfr_cmpabs(a.get(), b.get()) == 0;
}

// d is within one unit in its last place of the exact value: one of the two
// doubles around it, or a neighbour of it where it is a double itself.
inline bool within_one_ulp(double d, const Big &exact) {
  if (!std::isfinite(d)) return false;
  const double toward = mpfr_cmp_d(exact.get(), d) > 0 ? INFINITY : -INFINITY;
  const double step = std::fabs(std::nextafter(d, toward) - d);
  Big err;
  mpfr_sub_d(err.get(), exact.get(), d, MPFR_RNDN);
  return mpfr_cmpabs(err.get(), Big().get()) == 0 || [&] {
    Big limit;
    mpfr_set_d(limit.get(), step, MPFR_RNDN);
    return mpfr_cmpabs(err.get(), limit.get()) <= 0;
  }();
}

// |d - exact| in units of 2^-k times the scale sqrt(A_i A_k / |S_i S_k|), A
// the sums with every weight's magnitude: the error measure for negative
// weights, returned as log2 of the ratio (-inf when exact).
inline double scaled_error_log2(double d, const Big &exact, const ExactSums &s, std::ptrdiff_t i,
                                std::ptrdiff_t k) {
  Big err, scale, t;
  mpfr_sub_d(err.get(), exact.get(), d, MPFR_RNDN);
  mpfr_abs(err.get(), err.get(), MPFR_RNDN);
  if (mpfr_zero_p(err.get())) return -INFINITY;
  mpfr_mul(scale.get(), s.abs_self[i].get(), s.abs_self[k].get(), MPFR_RNDN);
  mpfr_mul(t.get(), s.self[i].get(), s.self[k].get(), MPFR_RNDN);
  mpfr_abs(t.get(), t.get(), MPFR_RNDN);
  mpfr_div(scale.get(), scale.get(), t.get(), MPFR_RNDN);
  mpfr_sqrt(scale.get(), scale.get(), MPFR_RNDN);
  mpfr_div(err.get(), err.get(), scale.get(), MPFR_RNDN);
  long e;
  const double mant = mpfr_get_d_2exp(&e, err.get(), MPFR_RNDN);
  return std::log2(mant) + static_cast<double>(e);
}

}  // namespace testing_support
