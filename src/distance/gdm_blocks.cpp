/*
 * Forms the distances of a rectangular block by walking its pairs in tiles: the first callback
 * fills a stack buffer with a tile's cross-sums, the second closes each pair with its two
 * self-sums and stores the result.
 */
#include "distance/gdm_blocks.h"

#include "distance/gdm_closing.h"

namespace orvandel {

bool gdm_pair_block(const GdmKernels &kernels, const GdmInput &in, const double *self,
                    const CellBlock &block) {
  bool domain_error = false;
  double cross[kRowTile * kCrossTile];
  for_each_block_pair(
      block, kRowTile, kCrossTile,
      [&](std::ptrdiff_t i_begin, std::ptrdiff_t rows, std::ptrdiff_t k_begin,
          std::ptrdiff_t count) { kernels.cross_sums(in, i_begin, rows, k_begin, count, cross); },
      [&](std::ptrdiff_t i, std::ptrdiff_t k, std::ptrdiff_t r, std::ptrdiff_t t) {
        // Rows of the buffer lie kCrossTile apart even when the tile holds fewer columns.
        block.put(i, k, gdm_distance(self[i], self[k], cross[r * kCrossTile + t], domain_error));
      });
  return domain_error;
}

}  // namespace orvandel
