/*
 * Builds each sweep from three parts, tiles that count mismatches, a region of pairs and a sink
 * for cells, so the block and condensed entries differ only in the last two.
 */
#include "engine/nominal_blocks.h"

#include "dispatch/kernel_table.h"
#include "engine/methods.h"
#include "engine/nominal_quotients.h"

namespace orvandel {
namespace {

void fill_nominal_block(Isa isa, const double *x, std::ptrdiff_t n, int m,
                        const CellBlock &block, NominalMeasure measure) {
  const NominalQuotients value_of(measure, m);
  // The tiles get a negative m as 0 variables, so K stays 0, the only entry tabulated then;
  // value_of keeps the sign, so m = -2 gives -2 / -2 = 1 for the mismatch.
  sweep(NominalTiles{mismatch_kernel(isa), x, n, m > 0 ? m : 0, value_of}, block_region(block),
        BlockCells{block});
}

}  // namespace

void nominal_gdm_block(Isa isa, const double *x, std::ptrdiff_t n, int m,
                       const CellBlock &block) {
  fill_nominal_block(isa, x, n, m, block, NominalMeasure::gdm);
}

void mismatch_block(Isa isa, const double *x, std::ptrdiff_t n, int m, const CellBlock &block) {
  fill_nominal_block(isa, x, n, m, block, NominalMeasure::mismatch);
}

void mismatch_condensed_rows(Isa isa, const double *x, std::ptrdiff_t n, int m,
                             std::ptrdiff_t row_begin, std::ptrdiff_t row_end, double *out) {
  const NominalQuotients value_of(NominalMeasure::mismatch, m);
  // The sink takes no row offset, so out must point to the first pair of the whole condensed
  // array, even when row_begin > 0.
  sweep(NominalTiles{mismatch_kernel(isa), x, n, m > 0 ? m : 0, value_of},
        rows_region(n, row_begin, row_end), CondensedCells{n, out});
}

}  // namespace orvandel
