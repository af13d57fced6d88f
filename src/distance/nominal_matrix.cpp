#include "distance/nominal_matrix.h"

#include <cstdint>

#include "dispatch/kernel_table.h"
#include "engine/methods.h"
#include "engine/nominal_quotients.h"
#include "engine/walker.h"

namespace orvandel {
namespace {

// Each pair is counted once and its value written to both of its cells.
void fill_nominal_rows(Isa isa, const double *x, std::ptrdiff_t n, int m,
                       std::ptrdiff_t row_begin, std::ptrdiff_t row_end, double *d,
                       NominalMeasure measure) {
  const NominalQuotients value_of(measure, m);
  for (std::ptrdiff_t i = row_begin; i < row_end; ++i) d[i * n + i] = 0.0;
  sweep(NominalTiles{mismatch_kernel(isa), x, n, m > 0 ? m : 0, value_of},
        rows_region(n, row_begin, row_end), MatrixCells{n, d});
}

}  // namespace

void nominal_gdm_rows(Isa isa, const double *x, std::ptrdiff_t n, int m,
                      std::ptrdiff_t row_begin, std::ptrdiff_t row_end, double *d) {
  fill_nominal_rows(isa, x, n, m, row_begin, row_end, d,
                    NominalMeasure::gdm);
}

void mismatch_rows(Isa isa, const double *x, std::ptrdiff_t n, int m,
                   std::ptrdiff_t row_begin, std::ptrdiff_t row_end, double *d) {
  fill_nominal_rows(isa, x, n, m, row_begin, row_end, d,
                    NominalMeasure::mismatch);
}

void nominal_gdm_matrix(Isa isa, const double *x, int n, int m, double *d) {
  if (n > 0) nominal_gdm_rows(isa, x, n, m, 0, n, d);
}

void mismatch_matrix(Isa isa, const double *x, int n, int m, double *d) {
  if (n > 0) mismatch_rows(isa, x, n, m, 0, n, d);
}

}  // namespace orvandel
