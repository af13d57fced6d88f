// Vector dominance counts, written once over a vector type V. Lanes are
// neighbouring values of y, compared with Xs broadcast values of x at a time;
// y is taken in blocks that stay in the first-level cache while every x
// passes over them. Counts are 64-bit integer lanes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/dominance_kernels.h"

namespace orvandel {
namespace dominance_vector {

inline constexpr std::ptrdiff_t kBlock = 2048;  // values of y: 16 KiB

template <class V, int Xs>
DominanceCounts dominance_counts(const double *x, std::ptrdiff_t nx, const double *y,
                                 std::ptrdiff_t ny) {
  using D = typename V::D;
  using I = typename V::I;
  constexpr std::ptrdiff_t W = V::W;
  I greater[Xs], ties[Xs];
#pragma GCC unroll 8
  for (int q = 0; q < Xs; ++q) greater[q] = ties[q] = V::count_zero();
  DominanceCounts counts{0, 0};
  for (std::ptrdiff_t y0 = 0; y0 < ny; y0 += kBlock) {
    const std::ptrdiff_t y1 = ny - y0 < kBlock ? ny : y0 + kBlock;
    const std::ptrdiff_t y_vectors_end = y0 + (y1 - y0) / W * W;
    for (std::ptrdiff_t i0 = 0; i0 < nx; i0 += Xs) {
      const int group = nx - i0 < Xs ? static_cast<int>(nx - i0) : Xs;
      D xb[Xs];
#pragma GCC unroll 8
      for (int q = 0; q < Xs; ++q) xb[q] = V::set1(q < group ? x[i0 + q] : 0.0);
      if (group == Xs) {
        for (std::ptrdiff_t jv = y0; jv < y_vectors_end; jv += W) {
          const D yv = V::load(y + jv);
#pragma GCC unroll 8
          for (int q = 0; q < Xs; ++q) {
            greater[q] = V::count(greater[q], V::greater(yv, xb[q]));
            ties[q] = V::count(ties[q], V::equal(yv, xb[q]));
          }
        }
      } else {
        for (std::ptrdiff_t jv = y0; jv < y_vectors_end; jv += W) {
          const D yv = V::load(y + jv);
          for (int q = 0; q < group; ++q) {
            greater[q] = V::count(greater[q], V::greater(yv, xb[q]));
            ties[q] = V::count(ties[q], V::equal(yv, xb[q]));
          }
        }
      }
      for (int q = 0; q < group; ++q) {
        const double xi = x[i0 + q];
        for (std::ptrdiff_t j = y_vectors_end; j < y1; ++j) {
          counts.greater += y[j] > xi;
          counts.ties += y[j] == xi;
        }
      }
    }
  }
  alignas(64) std::int64_t lanes[W];
  for (int q = 0; q < Xs; ++q) {
    V::store_counts(lanes, greater[q]);
    for (std::ptrdiff_t t = 0; t < W; ++t) counts.greater += lanes[t];
    V::store_counts(lanes, ties[q]);
    for (std::ptrdiff_t t = 0; t < W; ++t) counts.ties += lanes[t];
  }
  return counts;
}

}  // namespace dominance_vector
}  // namespace orvandel
