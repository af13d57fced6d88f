/*
 * Fills a rectangular block with values derived from mismatch counts. Both entry points share one
 * tile walk and differ in the measure given to the quotient object, which turns an integer count
 * into the cell's value.
 */
#include "distance/nominal_blocks.h"

#include <cstdint>

#include "distance/nominal_kernels.h"
#include "distance/nominal_quotients.h"
#include "platform/kernel_table.h"

namespace orvandel {
namespace {

void fill_nominal_block(Isa isa, const double *x, std::ptrdiff_t n, int m_count,
                        const CellBlock &block, const NominalQuotients &value_of) {
  // The kernel gets a count of at least 0, while the quotients are built from the unclamped m, so
  // a negative m can still be told from 0 there.
  const std::ptrdiff_t m = m_count > 0 ? m_count : 0;
  const MismatchCounts count_mismatches = mismatch_kernel(isa);
  std::int64_t mismatches[kMismatchRows * kMismatchCols];
  for_each_block_pair(
      block, kMismatchRows, kMismatchCols,
      [&](std::ptrdiff_t i_begin, std::ptrdiff_t rows, std::ptrdiff_t k_begin,
          std::ptrdiff_t count) {
        count_mismatches(x, n, m, i_begin, rows, k_begin, count, mismatches);
      },
      [&](std::ptrdiff_t i, std::ptrdiff_t k, std::ptrdiff_t r, std::ptrdiff_t t) {
        // The column stride is kMismatchCols, whatever the width of the current tile.
        block.put(i, k, value_of(mismatches[r * kMismatchCols + t]));
      });
}

}  // namespace

void nominal_gdm_block(Isa isa, const double *x, std::ptrdiff_t n, int m,
                       const CellBlock &block) {
  fill_nominal_block(isa, x, n, m, block, NominalQuotients(NominalMeasure::gdm, m));
}

void mismatch_block(Isa isa, const double *x, std::ptrdiff_t n, int m, const CellBlock &block) {
  fill_nominal_block(isa, x, n, m, block, NominalQuotients(NominalMeasure::mismatch, m));
}

}  // namespace orvandel
