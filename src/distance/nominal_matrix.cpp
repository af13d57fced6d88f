/*
 * Builds whole nominal matrices by sweeping all rows with the mismatch kernel and mapping counts
 * to values; the two drivers differ only in the measure. An n of 0 or less writes nothing.
 */
#include "distance/nominal_matrix.h"

#include <cstdint>

#include "engine/methods.h"
#include "engine/nominal_quotients.h"
#include "engine/walker.h"

namespace orvandel {
namespace {

// Each pair is counted once and its value written to both of its cells.
void fill_nominal_rows(const KernelSet &kernels, const double *x, std::ptrdiff_t n, int m,
                       std::ptrdiff_t row_begin, std::ptrdiff_t row_end, double *d,
                       NominalMeasure measure) {
  const NominalQuotients value_of(measure, m);
  // Set directly and not counted: a NaN differs from itself, so an object holding one would get a
  // nonzero distance to itself.
  for (std::ptrdiff_t i = row_begin; i < row_end; ++i) d[i * n + i] = 0.0;
  sweep(NominalTiles{kernels.mismatch, x, n, m > 0 ? m : 0, value_of},
        rows_region(n, row_begin, row_end), MatrixCells{n, d});
}

}  // namespace

void nominal_gdm_matrix(const KernelSet &kernels, const double *x, int n, int m, double *d) {
  if (n > 0) fill_nominal_rows(kernels, x, n, m, 0, n, d, NominalMeasure::gdm);
}

void mismatch_matrix(const KernelSet &kernels, const double *x, int n, int m, double *d) {
  if (n > 0) fill_nominal_rows(kernels, x, n, m, 0, n, d, NominalMeasure::mismatch);
}

}  // namespace orvandel
