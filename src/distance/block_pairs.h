// A rectangle of distance-matrix cells and the pairs of objects behind it:
// the walk that the block drivers of the generalized distance and of the
// mismatch share.
#pragma once

#include <cstddef>

namespace orvandel {

// Rows [r0, r1) by columns [c0, c1) of an n x n matrix (0-based), held column
// by column with leading dimension ld: cell (r, c) at out[(c - c0) * ld + (r - r0)].
struct CellBlock {
  std::ptrdiff_t r0, r1, c0, c1;
  double *out;
  std::ptrdiff_t ld;

  bool holds(std::ptrdiff_t r, std::ptrdiff_t c) const {
    return r >= r0 && r < r1 && c >= c0 && c < c1;
  }
  // The value of pair i < k into whichever of its two cells lie in the block.
  void put(std::ptrdiff_t i, std::ptrdiff_t k, double value) const {
    if (holds(i, k)) out[(k - c0) * ld + (i - r0)] = value;
    if (holds(k, i)) out[(i - c0) * ld + (k - r0)] = value;
  }
};

namespace block_pairs_detail {

// Tiles of pairs i < k with i in [a0, a1), k in [b0, b1), passing over the
// pairs with both i and k in [s0, s1).
template <class Tile, class Pair>
void walk(std::ptrdiff_t a0, std::ptrdiff_t a1, std::ptrdiff_t b0, std::ptrdiff_t b1,
          std::ptrdiff_t s0, std::ptrdiff_t s1, std::ptrdiff_t row_tile,
          std::ptrdiff_t col_tile, const Tile &tile, const Pair &pair) {
  for (std::ptrdiff_t i_begin = a0; i_begin < a1; i_begin += row_tile) {
    const std::ptrdiff_t rows = a1 - i_begin < row_tile ? a1 - i_begin : row_tile;
    const bool rows_passed = i_begin >= s0 && i_begin + rows <= s1;
    for (std::ptrdiff_t k_begin = b0 > i_begin + 1 ? b0 : i_begin + 1; k_begin < b1;
         k_begin += col_tile) {
      const std::ptrdiff_t count = b1 - k_begin < col_tile ? b1 - k_begin : col_tile;
      if (rows_passed && k_begin >= s0 && k_begin + count <= s1) continue;
      tile(i_begin, rows, k_begin, count);
      // Column by column, as the block is stored.
      for (std::ptrdiff_t t = 0; t < count; ++t) {
        const std::ptrdiff_t k = k_begin + t;
        const bool k_passed = k >= s0 && k < s1;
        for (std::ptrdiff_t r = 0; r < rows; ++r) {
          const std::ptrdiff_t i = i_begin + r;
          if (k <= i || (k_passed && i >= s0 && i < s1)) continue;
          pair(i, k, r, t);
        }
      }
    }
  }
}

}  // namespace block_pairs_detail

// Every pair i < k that has a cell in the block off the diagonal, once: the
// cells above the diagonal as pairs (row, column), then those below it whose
// mirror cell lies outside the block as pairs (column, row). For each tile
// of up to row_tile rows i by col_tile columns k, tile(i_begin, rows,
// k_begin, count) runs first, then pair(i, k, r, t) for each pair of the
// tile, r = i - i_begin and t = k - k_begin. A block that straddles the
// diagonal thus costs each of its pairs once, however many of its cells it holds.
template <class Tile, class Pair>
void for_each_block_pair(const CellBlock &block, std::ptrdiff_t row_tile,
                         std::ptrdiff_t col_tile, const Tile &tile, const Pair &pair) {
  block_pairs_detail::walk(block.r0, block.r1, block.c0, block.c1, 0, 0, row_tile, col_tile,
                           tile, pair);
  // Pairs with i among the rows and k among the columns were the first walk's.
  const std::ptrdiff_t s0 = block.r0 > block.c0 ? block.r0 : block.c0;
  const std::ptrdiff_t s1 = block.r1 < block.c1 ? block.r1 : block.c1;
  block_pairs_detail::walk(block.c0, block.c1, block.r0, block.r1, s0, s1, row_tile, col_tile,
                           tile, pair);
}

}  // namespace orvandel
