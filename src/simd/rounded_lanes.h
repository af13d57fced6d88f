// The kernels of the correctly rounded distance, written once for any lane
// type: a double (one lane) or a GCC vector of doubles. Each translation unit
// instantiates them for its own instruction set with its own products:
// Veltkamp/Dekker splitting, or one fused multiply-add per product. Every
// lane runs the same sequence of IEEE operations, so the lanes, the vector
// width and the place of a pair in a tile change no bit.
#pragma once

#include <cstddef>
#include <cstring>

#include "core/rounded_kernels.h"
#include "core/rounded_terms.h"

namespace orvandel {
// Each file built for an instruction set keeps its own copy of everything
// here, as the vector types' headers do: no inline function compiled for one
// set can stand in for another's at link time.
namespace {
namespace rounded_lanes {

typedef double v2d __attribute__((vector_size(16)));
typedef double v4d __attribute__((vector_size(32)));
typedef double v8d __attribute__((vector_size(64)));

template <class V>
struct Lane;

template <>
struct Lane<double> {
  static constexpr int width = 1;
  static double load(const double *p) { return *p; }
  static void store(double *p, double v) { *p = v; }
  static double broadcast(double v) { return v; }
  static double min(double a, double b) { return a < b ? a : b; }
  // |a|: the sign bit cleared.
  static double abs(double a) { return __builtin_fabs(a); }
  // Every lane's magnitude at least limit (a NaN lane is not).
  static bool all_outside(double v, double limit) { return v >= limit || v <= -limit; }
};

#if defined(__SSE2__)
template <>
struct Lane<v2d> {
  static constexpr int width = 2;
  static v2d load(const double *p) {
    v2d v;
    std::memcpy(&v, p, sizeof v);
    return v;
  }
  static void store(double *p, v2d v) { std::memcpy(p, &v, sizeof v); }
  static v2d broadcast(double v) { return v2d{v, v}; }
  static v2d min(v2d a, v2d b) { return a < b ? a : b; }
  static v2d abs(v2d a) {
    typedef long long v2di __attribute__((vector_size(sizeof(v2d))));
    return reinterpret_cast<v2d>(reinterpret_cast<v2di>(a) & ~(v2di{} + (1ll << 63)));
  }
  static bool all_outside(v2d v, double limit) {
    const auto m = (v >= limit) | (v <= -limit);
    return (m[0] & m[1]) != 0;
  }
};
#endif

#if defined(__AVX__)
template <>
struct Lane<v4d> {
  static constexpr int width = 4;
  static v4d load(const double *p) {
    v4d v;
    std::memcpy(&v, p, sizeof v);
    return v;
  }
  static void store(double *p, v4d v) { std::memcpy(p, &v, sizeof v); }
  static v4d broadcast(double v) { return v4d{v, v, v, v}; }
  static v4d min(v4d a, v4d b) { return a < b ? a : b; }
  static v4d abs(v4d a) {
    typedef long long v4di __attribute__((vector_size(sizeof(v4d))));
    return reinterpret_cast<v4d>(reinterpret_cast<v4di>(a) & ~(v4di{} + (1ll << 63)));
  }
  static bool all_outside(v4d v, double limit) {
    const auto m = (v >= limit) | (v <= -limit);
    return (m[0] & m[1] & m[2] & m[3]) != 0;
  }
};
#endif

// Eight lanes: zmm registers, or (for a file that asks with
// ORVANDEL_EIGHT_LANES) pairs of ymm ones as the compiler lowers them.
#if defined(__AVX512F__) || (defined(__AVX__) && defined(ORVANDEL_EIGHT_LANES))
template <>
struct Lane<v8d> {
  static constexpr int width = 8;
  static v8d load(const double *p) {
    v8d v;
    std::memcpy(&v, p, sizeof v);
    return v;
  }
  static void store(double *p, v8d v) { std::memcpy(p, &v, sizeof v); }
  static v8d broadcast(double v) { return v8d{v, v, v, v, v, v, v, v}; }
  static v8d min(v8d a, v8d b) { return a < b ? a : b; }
  static v8d abs(v8d a) {
    typedef long long v8di __attribute__((vector_size(sizeof(v8d))));
    return reinterpret_cast<v8d>(reinterpret_cast<v8di>(a) & ~(v8di{} + (1ll << 63)));
  }
  static bool all_outside(v8d v, double limit) {
    const auto m = (v >= limit) | (v <= -limit);
    return (m[0] & m[1] & m[2] & m[3] & m[4] & m[5] & m[6] & m[7]) != 0;
  }
};
#endif

// The rounding error of a product p = fl(a * b), exactly: Products::fused
// says whether error(a, b, p) is one fused multiply-add or the driver must
// pass the halves for Dekker's product.
template <class V>
inline V dekker_error(V a_hi, V a_lo, V b_hi, V b_lo, V p) {
  return ((a_hi * b_hi - p) + a_hi * b_lo + a_lo * b_hi) + a_lo * b_lo;
}

template <class V>
inline V split_hi(V a) {
  const V c = a * Lane<V>::broadcast(134217729.0);
  return c - (c - a);
}

// err(a, b, p) = a * b - p exactly, for p = fl(a * b); the halves ah/al of a
// and bh/bl of b are used only without fused multiply-add.
template <class Products, class V>
inline V product_error(V a, V ah, V al, V b, V bh, V bl, V p) {
  if constexpr (Products::fused) {
    (void)ah, (void)al, (void)bh, (void)bl;
    return Products::error(a, b, p);
  } else {
    (void)a, (void)b;
    return dekker_error(ah, al, bh, bl, p);
  }
}

// acc_hi + acc_lo += p + rest (a product and its error), where acc_hi
// stays a power of two K plus a partial sum of at
// most K/2 in magnitude: the error of the high parts' sum is then exactly
// p - (s - acc_hi) (Dekker), and K is taken off exactly at the end.
template <class V>
inline void accumulate_above(V &acc_hi, V &acc_lo, V p, V rest) {
  const V s = acc_hi + p;
  const V t = p - (s - acc_hi);
  acc_hi = s;
  acc_lo = acc_lo + (t + rest);
}

// (acc_hi - K) + acc_lo, normalized: the difference is exact (Sterbenz).
template <class V>
inline void take_off(V &acc_hi, V &acc_lo, V base) {
  const V g = acc_hi - base;
  const V s = g + acc_lo;
  const V bb = s - g;
  acc_lo = (g - (s - bb)) + (acc_lo - bb);
  acc_hi = s;
}

template <class V>
inline void fast_sum(V &hi, V &lo) {
  const V s = hi + lo;
  lo = lo - (s - hi);
  hi = s;
}

// (xh, xl) * (yh, yl): the halves of xh are formed here, those of yh given.
template <class Products, class V>
inline void multiply(V &xh, V &xl, V yh, V yl, V ysh, V ysl) {
  V xsh = xh, xsl = xh;
  if constexpr (!Products::fused) {
    xsh = split_hi(xh);
    xsl = xh - xsh;
  }
  const V p = xh * yh;
  V e = product_error<Products>(xh, xsh, xsl, yh, ysh, ysl, p);
  e = e + (xh * yl + xl * yh);
  xh = p;
  xl = e;
  fast_sum(xh, xl);
}

// The closing of U vectors of pairs from their cross-sums (ch, cl): d = 0.5
// - C rho_i rho_k / 2, rounded once.
// Returns false when every lane's |d| is at least kRoundedNear: no lane
// needs the driver's attention.
template <class Products, class V, int U>
inline bool close(const RoundedPlan &plan, std::ptrdiff_t i, std::ptrdiff_t k, V *ch, V *cl,
                  double *d, double *out_ch, double *out_cl) {
  bool attention = false;
  using L = Lane<V>;
  constexpr int W = L::width;
  const V rih = L::broadcast(plan.rh[i]), ril = L::broadcast(plan.rl[i]);
  const V rish = L::broadcast(plan.rsh[i]), risl = L::broadcast(plan.rsl[i]);
  const V half = L::broadcast(0.5);
  for (int u = 0; u < U; ++u) {
    const std::ptrdiff_t o = k + u * W;
    L::store(out_ch + u * W, ch[u]);
    L::store(out_cl + u * W, cl[u]);
    V qh = ch[u], ql = cl[u];
    multiply<Products>(qh, ql, rih, ril, rish, risl);
    multiply<Products>(qh, ql, L::load(plan.rh + o), L::load(plan.rl + o), L::load(plan.rsh + o),
                       L::load(plan.rsl + o));
    const V nhq = -(qh * half);  // exact
    const V s = half + nhq;
    const V bb = s - half;
    V e = (half - (s - bb)) + (nhq - bb);
    e = e - ql * half;
    const V result = s + e;
    L::store(d + u * W, result);
    attention |= !L::all_outside(result, kRoundedNear);
  }
  return attention;
}

// U vectors of metric pairs (i, k + lane): C = sum_j f_ij y_kj - v_i - v_k
// with f = (n + 2) w y, the sum started from -v_i.
template <class Products, class V, int U>
inline bool metric_vectors(const RoundedPlan &plan, std::ptrdiff_t i, std::ptrdiff_t k, double *d,
                           double *out_ch, double *out_cl) {
  using L = Lane<V>;
  constexpr int W = L::width;
  const std::ptrdiff_t n = plan.n;
  V ah[U], al[U];
  const V base = L::broadcast(plan.base[i]);
  // The sum's start, -v_i above the base, is the row's own: formed once, in
  // the same operations as in every lane.
  double start_hi = plan.base[i], start_lo = 0.0;
  accumulate_above(start_hi, start_lo, -plan.vh[i], -plan.vl[i]);
  for (int u = 0; u < U; ++u) {
    ah[u] = L::broadcast(start_hi);
    al[u] = L::broadcast(start_lo);
  }
  for (std::ptrdiff_t j = 0; j < plan.active; ++j) {
    const std::ptrdiff_t base = j * n;
    const V fh = L::broadcast(plan.fh[base + i]), fl = L::broadcast(plan.fl[base + i]);
    const V fsh = L::broadcast(plan.fsh[base + i]), fsl = L::broadcast(plan.fsl[base + i]);
    for (int u = 0; u < U; ++u) {
      const std::ptrdiff_t o = base + k + u * W;
      const V yh = L::load(plan.yh + o), yl = L::load(plan.yl + o);
      const V p = fh * yh;
      V bh = yh, bl = yh;
      if constexpr (!Products::fused) {
        bh = L::load(plan.ysh + o);
        bl = L::load(plan.ysl + o);
      }
      const V e = product_error<Products>(fh, fsh, fsl, yh, bh, bl, p);
      accumulate_above(ah[u], al[u], p, e + (fh * yl + fl * yh));
    }
  }
  V ch[U], cl[U];
  for (int u = 0; u < U; ++u) {
    const std::ptrdiff_t o = k + u * W;
    accumulate_above(ah[u], al[u], -L::load(plan.vh + o), -L::load(plan.vl + o));
    ch[u] = ah[u];
    cl[u] = al[u];
    take_off(ch[u], cl[u], base);
  }
  return close<Products, V, U>(plan, i, k, ch, cl, d, out_ch, out_cl);
}

// U vectors of ordinal pairs (i, k + lane).
template <class Products, class V, int U>
inline bool ordinal_vectors(const RoundedPlan &plan, std::ptrdiff_t i, std::ptrdiff_t k, double *d,
                            double *out_ch, double *out_cl) {
  using L = Lane<V>;
  constexpr int W = L::width;
  const std::ptrdiff_t n = plan.n;
  const V top = L::broadcast(plan.top);
  const V zero = L::broadcast(0.0);
  const V base = L::broadcast(plan.base[i]);
  V ah[U], al[U];
  for (int u = 0; u < U; ++u) {
    ah[u] = base;
    al[u] = zero;
  }
  for (std::ptrdiff_t j = 0; j < plan.active; ++j) {
    const std::ptrdiff_t base = j * n;
    const V ri = L::broadcast(plan.rank[base + i]), ci = L::broadcast(plan.cap[base + i]);
    const V w = L::broadcast(plan.w[j]);
    const V wh = L::broadcast(plan.wsh[j]), wl = L::broadcast(plan.wsl[j]);
    for (int u = 0; u < U; ++u) {
      // top - |diff| is min(top - diff, top + diff): every one of them an
      // integer, exact.
      const V diff = ri - L::load(plan.rank + base + k + u * W);
      const V v = L::min(top - L::abs(diff), ci);
      const V p = w * v;
      // v is an integer below 2^26: its own halves are v and 0.
      const V e = product_error<Products>(w, wh, wl, v, v, zero, p);
      accumulate_above(ah[u], al[u], p, e);
    }
  }
  V ch[U], cl[U];
  for (int u = 0; u < U; ++u) {
    ch[u] = ah[u];
    cl[u] = al[u];
    take_off(ch[u], cl[u], base);
  }
  return close<Products, V, U>(plan, i, k, ch, cl, d, out_ch, out_cl);
}

// The kernel: U vectors at a time, then single vectors, then single lanes.
template <class Products, class V, int U>
bool pairs(const RoundedPlan &plan, std::ptrdiff_t i, std::ptrdiff_t k0, std::ptrdiff_t count,
           double *d, double *ch, double *cl) {
  constexpr int W = Lane<V>::width;
  std::ptrdiff_t t = 0;
  bool attention = false;
  if (plan.ordinal) {
    for (; t + U * W <= count; t += U * W)
      attention = ordinal_vectors<Products, V, U>(plan, i, k0 + t, d + t, ch + t, cl + t) | attention;
    for (; t + W <= count; t += W)
      attention = ordinal_vectors<Products, V, 1>(plan, i, k0 + t, d + t, ch + t, cl + t) | attention;
    for (; t < count; ++t)
      attention = ordinal_vectors<Products, double, 1>(plan, i, k0 + t, d + t, ch + t, cl + t) | attention;
  } else {
    for (; t + U * W <= count; t += U * W)
      attention = metric_vectors<Products, V, U>(plan, i, k0 + t, d + t, ch + t, cl + t) | attention;
    for (; t + W <= count; t += W)
      attention = metric_vectors<Products, V, 1>(plan, i, k0 + t, d + t, ch + t, cl + t) | attention;
    for (; t < count; ++t)
      attention = metric_vectors<Products, double, 1>(plan, i, k0 + t, d + t, ch + t, cl + t) | attention;
  }
  return attention;
}

struct SplitProducts {
  static constexpr bool fused = false;
};

}  // namespace rounded_lanes
}  // namespace
}  // namespace orvandel
