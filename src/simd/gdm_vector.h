// Vector kernels of the generalized distance, written once over a vector
// type V (VecSse2, VecAvx2). Lanes are independent sums: self-sums of
// neighbouring objects, cross-sums of one row i with neighbouring columns k.
// Every sum gets its terms one at a time in the order of the literal loops.
//
// Cross-sums run on a tile of Rows rows by Vecs vectors of columns held in
// registers. For fixed j and l the row factor a(i,l,j) * w_j is the same for
// every column and the column coefficient a(k,l,j) the same for every row, so
// both are formed once per chunk of l and reused across the tile: a term
// costs one multiply and one add.
#pragma once

#include <cstddef>

#include "core/gdm_kernels.h"
#include "core/scale_traits.h"

namespace orvandel {
namespace gdm_vector {

template <class V, int Scale>
typename V::D coefficient(typename V::D a, typename V::D b) {
  return ScaleTraits<Scale>::template vector<V>(a, b);
}

// The same coefficient for one pair, in this instruction set's own copy.
template <class V, int Scale>
double scalar_coefficient(double a, double b) {
  return ScaleTraits<Scale>::template lane<V>(a, b);
}

template <class V>
std::ptrdiff_t smaller(std::ptrdiff_t a, std::ptrdiff_t b) { return a < b ? a : b; }

template <class V, int Scale>
double scalar_self_sum(const GdmInput &in, std::ptrdiff_t i) {
  double sum = 0.0;
  for (std::ptrdiff_t j = 0; j < in.m; ++j) {
    const double *col = in.x + j * in.n;
    const double wj = in.w[j];
    for (std::ptrdiff_t l = 0; l < in.n; ++l) {
      const double a = scalar_coefficient<V, Scale>(col[i], col[l]);
      sum += (wj * a) * a;
    }
  }
  return sum;
}

// Groups vectors of objects at a time, one accumulator each.
template <class V, int Scale, int Groups>
void self_sums(const GdmInput &in, std::ptrdiff_t begin, std::ptrdiff_t end, double *s) {
  using D = typename V::D;
  constexpr std::ptrdiff_t W = V::W, Lanes = Groups * W;
  const std::ptrdiff_t n = in.n;
  std::ptrdiff_t i = begin;
  for (; i + Lanes <= end; i += Lanes) {
    D acc[Groups];
#pragma GCC unroll 8
    for (int g = 0; g < Groups; ++g) acc[g] = V::zero();
    for (std::ptrdiff_t j = 0; j < in.m; ++j) {
      const double *col = in.x + j * n;
      const D wj = V::set1(in.w[j]);
      D xi[Groups];
#pragma GCC unroll 8
      for (int g = 0; g < Groups; ++g) xi[g] = V::load(col + i + g * W);
      for (std::ptrdiff_t l = 0; l < n; ++l) {
        const D xl = V::set1(col[l]);
#pragma GCC unroll 8
        for (int g = 0; g < Groups; ++g) {
          const D a = coefficient<V, Scale>(xi[g], xl);
          acc[g] = V::add(acc[g], V::mul(V::mul(wj, a), a));
        }
      }
    }
#pragma GCC unroll 8
    for (int g = 0; g < Groups; ++g) V::store(s + (i - begin) + g * W, acc[g]);
  }
  for (; i < end; ++i) s[i - begin] = scalar_self_sum<V, Scale>(in, i);
}

template <class V, int Scale>
double scalar_cross_sum(const GdmInput &in, std::ptrdiff_t i, std::ptrdiff_t k) {
  double sum = 0.0;
  for (std::ptrdiff_t j = 0; j < in.m; ++j) {
    const double *col = in.x + j * in.n;
    sum += (scalar_coefficient<V, Scale>(col[i], col[k]) * in.w[j]) *
           scalar_coefficient<V, Scale>(col[k], col[i]);
  }
  for (std::ptrdiff_t j = 0; j < in.m; ++j) {
    const double *col = in.x + j * in.n;
    const double wj = in.w[j];
    for (std::ptrdiff_t l = 0; l < in.n; ++l) {
      if (l == i || l == k) continue;
      sum += (scalar_coefficient<V, Scale>(col[i], col[l]) * wj) *
             scalar_coefficient<V, Scale>(col[k], col[l]);
    }
  }
  return sum;
}

// l values whose row factors and column coefficients are staged at a time.
inline constexpr std::ptrdiff_t kChunk = 64;

template <class V, int Scale, int Rows, int Vecs>
void cross_sums(const GdmInput &in, std::ptrdiff_t i_begin, std::ptrdiff_t rows,
                std::ptrdiff_t k_begin, std::ptrdiff_t count, double *cross) {
  using D = typename V::D;
  constexpr std::ptrdiff_t W = V::W, Lanes = Vecs * W, kMaxTiles = kCrossTile / Lanes;
  constexpr std::ptrdiff_t kMaxRowTiles = (kRowTile + Rows - 1) / Rows;
  static_assert(kCrossTile % Lanes == 0, "column tiles must fill the block");
  const std::ptrdiff_t n = in.n, m = in.m;
  if (n < Lanes) {
    for (std::ptrdiff_t r = 0; r < rows; ++r)
      for (std::ptrdiff_t t = 0; t < count; ++t)
        if (k_begin + t > i_begin + r)
          cross[r * kCrossTile + t] = scalar_cross_sum<V, Scale>(in, i_begin + r, k_begin + t);
    return;
  }
  // Column tiles; the last one moves back so that it ends at object n - 1,
  // its extra lanes recomputing columns of the tile before it.
  const std::ptrdiff_t tiles = (count + Lanes - 1) / Lanes;
  std::ptrdiff_t k_first[kMaxTiles];
  for (std::ptrdiff_t q = 0; q < tiles; ++q)
    k_first[q] = smaller<V>(k_begin + q * Lanes, n - Lanes);
  // Row tiles; a short last one repeats its last row.
  const std::ptrdiff_t row_tiles = (rows + Rows - 1) / Rows;
  std::ptrdiff_t i[kMaxRowTiles * Rows];
  for (std::ptrdiff_t r = 0; r < row_tiles * Rows; ++r) i[r] = i_begin + smaller<V>(r, rows - 1);

  alignas(64) double acc_store[kMaxRowTiles * Rows][kCrossTile];
  alignas(64) double row_factor[kMaxRowTiles * Rows][kChunk];
  alignas(64) double col_coef[kChunk][Lanes];

  // Direct part: (a(i,k,j) * w_j) * a(k,i,j) over j.
  for (std::ptrdiff_t p = 0; p < row_tiles; ++p) {
    const std::ptrdiff_t *ip = i + p * Rows;
    for (std::ptrdiff_t q = 0; q < tiles; ++q) {
      if (k_first[q] + Lanes <= ip[0] + 1) continue;  // no pair with k > i
      D acc[Rows][Vecs];
#pragma GCC unroll 16
      for (int r = 0; r < Rows; ++r)
#pragma GCC unroll 4
        for (int v = 0; v < Vecs; ++v) acc[r][v] = V::zero();
      for (std::ptrdiff_t j = 0; j < m; ++j) {
        const double *col = in.x + j * n;
        const D wj = V::set1(in.w[j]);
#pragma GCC unroll 4
        for (int v = 0; v < Vecs; ++v) {
          const D xk = V::load(col + k_first[q] + v * W);
#pragma GCC unroll 16
          for (int r = 0; r < Rows; ++r) {
            const D xi = V::set1(col[ip[r]]);
            const D t = V::mul(coefficient<V, Scale>(xi, xk), wj);
            acc[r][v] = V::add(acc[r][v], V::mul(t, coefficient<V, Scale>(xk, xi)));
          }
        }
      }
#pragma GCC unroll 16
      for (int r = 0; r < Rows; ++r)
#pragma GCC unroll 4
        for (int v = 0; v < Vecs; ++v)
          V::store(&acc_store[p * Rows + r][q * Lanes + v * W], acc[r][v]);
    }
  }

  // Indirect part: j outer, l inner, l = i and l = k passed over. The column
  // coefficients of a tile serve every row tile.
  for (std::ptrdiff_t j = 0; j < m; ++j) {
    const double *col = in.x + j * n;
    const double wj = in.w[j];
    for (std::ptrdiff_t l0 = 0; l0 < n; l0 += kChunk) {
      const std::ptrdiff_t l1 = smaller<V>(l0 + kChunk, n);

      // Row factors a(i,l,j) * w_j.
      for (std::ptrdiff_t r = 0; r < row_tiles * Rows; ++r) {
        const double xi_value = col[i[r]];
        const D xi = V::set1(xi_value), wv = V::set1(wj);
        std::ptrdiff_t l = l0;
        for (; l + W <= l1; l += W)
          V::store(&row_factor[r][l - l0], V::mul(coefficient<V, Scale>(xi, V::load(col + l)), wv));
        for (; l < l1; ++l)
          row_factor[r][l - l0] = scalar_coefficient<V, Scale>(xi_value, col[l]) * wj;
      }

      for (std::ptrdiff_t q = 0; q < tiles; ++q) {
        const std::ptrdiff_t kq = k_first[q];
        // Column coefficients a(k,l,j).
        {
          D xk[Vecs];
#pragma GCC unroll 4
          for (int v = 0; v < Vecs; ++v) xk[v] = V::load(col + kq + v * W);
          for (std::ptrdiff_t l = l0; l < l1; ++l) {
            const D xl = V::set1(col[l]);
#pragma GCC unroll 4
            for (int v = 0; v < Vecs; ++v)
              V::store(&col_coef[l - l0][v * W], coefficient<V, Scale>(xk[v], xl));
          }
        }

        for (std::ptrdiff_t p = 0; p < row_tiles; ++p) {
          const std::ptrdiff_t *ip = i + p * Rows;
          const std::ptrdiff_t i_first = ip[0], i_last = ip[Rows - 1];
          if (kq + Lanes <= i_first + 1) continue;  // no pair with k > i
          double(*factor)[kChunk] = row_factor + p * Rows;
          double(*stored)[kCrossTile] = acc_store + p * Rows;
          D acc[Rows][Vecs];
#pragma GCC unroll 16
          for (int r = 0; r < Rows; ++r)
#pragma GCC unroll 4
            for (int v = 0; v < Vecs; ++v) acc[r][v] = V::load(&stored[r][q * Lanes + v * W]);

          std::ptrdiff_t l = l0;
          while (l < l1) {
            const bool row_of_tile = l >= i_first && l <= i_last;
            const bool lane_of_tile = l >= kq && l < kq + Lanes;
            if (lane_of_tile) {
              // The lanes with k = l keep their accumulator's bits; the row
              // with i = l, if any, takes no term.
              typename V::M keep[Vecs];
#pragma GCC unroll 4
              for (int v = 0; v < Vecs; ++v)
                keep[v] = V::equal(V::lane_index(static_cast<double>(kq + v * W)),
                                   V::set1(static_cast<double>(l)));
#pragma GCC unroll 16
              for (int r = 0; r < Rows; ++r) {
                if (ip[r] == l) continue;
                const D f = V::set1(factor[r][l - l0]);
#pragma GCC unroll 4
                for (int v = 0; v < Vecs; ++v) {
                  const D sum = V::add(acc[r][v], V::mul(f, V::load(&col_coef[l - l0][v * W])));
                  acc[r][v] = V::blend(sum, acc[r][v], keep[v]);
                }
              }
              ++l;
              continue;
            }
            if (row_of_tile) {
#pragma GCC unroll 16
              for (int r = 0; r < Rows; ++r) {
                if (ip[r] == l) continue;
                const D f = V::set1(factor[r][l - l0]);
#pragma GCC unroll 4
                for (int v = 0; v < Vecs; ++v)
                  acc[r][v] = V::add(acc[r][v], V::mul(f, V::load(&col_coef[l - l0][v * W])));
              }
              ++l;
              continue;
            }
            // A run of l that is neither a row nor a lane of the tile.
            std::ptrdiff_t stop = l1;
            if (i_first > l && i_first < stop) stop = i_first;
            if (kq > l && kq < stop) stop = kq;
            for (; l < stop; ++l) {
              D a[Vecs];
#pragma GCC unroll 4
              for (int v = 0; v < Vecs; ++v) a[v] = V::load(&col_coef[l - l0][v * W]);
#pragma GCC unroll 16
              for (int r = 0; r < Rows; ++r) {
                const D f = V::set1(factor[r][l - l0]);
#pragma GCC unroll 4
                for (int v = 0; v < Vecs; ++v) acc[r][v] = V::add(acc[r][v], V::mul(f, a[v]));
              }
            }
          }

#pragma GCC unroll 16
          for (int r = 0; r < Rows; ++r)
#pragma GCC unroll 4
            for (int v = 0; v < Vecs; ++v) V::store(&stored[r][q * Lanes + v * W], acc[r][v]);
        }
      }
    }
  }

  for (std::ptrdiff_t r = 0; r < rows; ++r)
    for (std::ptrdiff_t q = 0; q < tiles; ++q)
      for (std::ptrdiff_t lane = 0; lane < Lanes; ++lane) {
        const std::ptrdiff_t t = k_first[q] + lane - k_begin;
        if (t >= 0 && t < count && k_first[q] + lane > i_begin + r)
          cross[r * kCrossTile + t] = acc_store[r][q * Lanes + lane];
      }
}

}  // namespace gdm_vector
}  // namespace orvandel
