// Vector kernels of the whole-table shortcut, written once over a vector
// type V (VecSse2, VecAvx2). Lanes are the columns k of one row i; each row
// takes Vecs vectors of columns at a time, so a variable's row values are
// broadcast once for all of them. Every product and sum here is exact, so
// the order of the variables does not matter; the closing pass rounds as
// the literal driver does, one lane per pair.
#pragma once

#include <cstddef>

#include "core/gdm_closing.h"
#include "core/shortcut_kernels.h"

namespace orvandel {
namespace shortcut_vector {

template <class V, int Vecs>
void ordinal_row(const ShortcutTile &tile, int vars, const double *rank, const double *cap,
                 const double *weight, double top, std::ptrdiff_t t0, std::ptrdiff_t count,
                 double *out) {
  using D = typename V::D;
  constexpr std::ptrdiff_t Lanes = V::W * Vecs;
  static_assert(kShortcutLanes % Lanes == 0, "whole vectors fill the tile");
  const D high = V::set1(top);
  for (std::ptrdiff_t t = t0 - t0 % Lanes; t < count; t += Lanes) {
    D acc[Vecs];
#pragma GCC unroll 8
    for (int v = 0; v < Vecs; ++v) acc[v] = V::zero();
    for (int j = 0; j < vars; ++j) {
      const D r = V::set1(rank[j]), c = V::set1(cap[j]), w = V::set1(weight[j]);
      const double *column = &tile.value[j][t];
#pragma GCC unroll 8
      for (int v = 0; v < Vecs; ++v) {
        const D apart = V::abs(V::sub(r, V::load(column + v * V::W)));
        acc[v] = V::add(acc[v], V::mul(w, V::min(V::sub(high, apart), c)));
      }
    }
#pragma GCC unroll 8
    for (int v = 0; v < Vecs; ++v) V::store(out + t + v * V::W, acc[v]);
  }
}

template <class V, int Vecs>
void metric_row(const ShortcutTile &tile, int vars, const double *factor, double rho,
                double unit, std::ptrdiff_t t0, std::ptrdiff_t count, double *out) {
  using D = typename V::D;
  constexpr std::ptrdiff_t Lanes = V::W * Vecs;
  static_assert(kShortcutLanes % Lanes == 0, "whole vectors fill the tile");
  const D row_constant = V::set1(rho), scale = V::set1(unit);
  for (std::ptrdiff_t t = t0 - t0 % Lanes; t < count; t += Lanes) {
    D acc[Vecs];
#pragma GCC unroll 8
    for (int v = 0; v < Vecs; ++v) acc[v] = V::zero();
    for (int j = 0; j < vars; ++j) {
      const D f = V::set1(factor[j]);
      const double *column = &tile.value[j][t];
#pragma GCC unroll 8
      for (int v = 0; v < Vecs; ++v)
        acc[v] = V::add(acc[v], V::mul(f, V::load(column + v * V::W)));
    }
    const double *b = &tile.value[vars][t];
#pragma GCC unroll 8
    for (int v = 0; v < Vecs; ++v)
      V::store(out + t + v * V::W,
               V::mul(V::sub(V::add(acc[v], row_constant), V::load(b + v * V::W)), scale));
  }
}

template <class V>
bool close_row(double s_i, const double *s_k, const double *cross, double *dist,
               std::ptrdiff_t count) {
  using D = typename V::D;
  const D si = V::set1(s_i), half = V::set1(0.5), zero = V::zero();
  typename V::M fine = V::greater_equal(zero, zero);
  std::ptrdiff_t t = 0;
  for (; t + V::W <= count; t += V::W) {
    const D product = V::mul(si, V::load(s_k + t));
    fine = V::both(fine, V::greater_equal(product, zero));
    const D root = V::sqrt(product);
    V::store(dist + t, V::sub(half, V::div(V::load(cross + t), V::add(root, root))));
  }
  bool domain_error = !V::all(fine);
  for (; t < count; ++t) dist[t] = gdm_distance(s_i, s_k[t], cross[t], domain_error);
  return domain_error;
}

}  // namespace shortcut_vector
}  // namespace orvandel
