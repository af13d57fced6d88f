/*
 * Runs the literal kernels over one block through the shared sweep, passing back its domain-error
 * flag.
 */
#include "engine/gdm_blocks.h"

#include "engine/methods.h"

namespace orvandel {

bool gdm_pair_block(const GdmKernels &kernels, const GdmInput &in, const double *self,
                    const CellBlock &block) {
  return sweep(LiteralTiles::of_all(kernels, in, self), block_region(block), BlockCells{block});
}

}  // namespace orvandel
