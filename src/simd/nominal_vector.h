// Vector mismatch counts, written once over a vector type V. Lanes are
// neighbouring columns k; a tile of Rows rows by Vecs vectors keeps its
// match counts in 64-bit integer lanes, one ordered-equal compare and one
// integer add per cell and variable.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/nominal_kernels.h"

namespace orvandel {
namespace nominal_vector {

template <class V, int Rows, int Vecs>
void mismatch_counts(const double *x, std::ptrdiff_t n, std::ptrdiff_t m,
                     std::ptrdiff_t i_begin, std::ptrdiff_t rows, std::ptrdiff_t k_begin,
                     std::ptrdiff_t count, std::int64_t *mismatches) {
  using D = typename V::D;
  using I = typename V::I;
  constexpr std::ptrdiff_t W = V::W, Lanes = Vecs * W;
  if (n < Lanes) {
    for (std::ptrdiff_t r = 0; r < rows; ++r)
      for (std::ptrdiff_t t = 0; t < count; ++t) {
        std::int64_t differ = 0;
        for (std::ptrdiff_t j = 0; j < m; ++j)
          differ += !(x[j * n + k_begin + t] == x[j * n + i_begin + r]);
        mismatches[r * kMismatchCols + t] = differ;
      }
    return;
  }
  for (std::ptrdiff_t r0 = 0; r0 < rows; r0 += Rows) {
    // A short last row tile repeats its last row.
    std::ptrdiff_t i[Rows];
    for (int r = 0; r < Rows; ++r) i[r] = i_begin + (r0 + r < rows ? r0 + r : rows - 1);
    for (std::ptrdiff_t t0 = 0; t0 < count; t0 += Lanes) {
      // The last tile moves back to end at object n - 1.
      const std::ptrdiff_t k0 = k_begin + t0 < n - Lanes ? k_begin + t0 : n - Lanes;
      I matches[Rows][Vecs];
#pragma GCC unroll 16
      for (int r = 0; r < Rows; ++r)
#pragma GCC unroll 4
        for (int v = 0; v < Vecs; ++v) matches[r][v] = V::count_zero();
      for (std::ptrdiff_t j = 0; j < m; ++j) {
        const double *col = x + j * n;
        D xk[Vecs];
#pragma GCC unroll 4
        for (int v = 0; v < Vecs; ++v) xk[v] = V::load(col + k0 + v * W);
#pragma GCC unroll 16
        for (int r = 0; r < Rows; ++r) {
          const D xi = V::set1(col[i[r]]);
#pragma GCC unroll 4
          for (int v = 0; v < Vecs; ++v) matches[r][v] = V::count(matches[r][v], V::equal(xk[v], xi));
        }
      }
      const I total = V::count_fill(m);
      if (k0 == k_begin + t0) {
        for (int r = 0; r < Rows && r0 + r < rows; ++r)
#pragma GCC unroll 4
          for (int v = 0; v < Vecs; ++v)
            V::store_counts(mismatches + (r0 + r) * kMismatchCols + t0 + v * W,
                            V::count_difference(total, matches[r][v]));
      } else {
        // The moved last tile: only its lanes past the previous tile.
        alignas(64) std::int64_t lanes[Lanes];
        for (int r = 0; r < Rows && r0 + r < rows; ++r) {
#pragma GCC unroll 4
          for (int v = 0; v < Vecs; ++v)
            V::store_counts(lanes + v * W, V::count_difference(total, matches[r][v]));
          for (std::ptrdiff_t lane = k_begin + t0 - k0; lane < Lanes; ++lane)
            mismatches[(r0 + r) * kMismatchCols + k0 + lane - k_begin] = lanes[lane];
        }
      }
    }
  }
}

}  // namespace nominal_vector
}  // namespace orvandel
