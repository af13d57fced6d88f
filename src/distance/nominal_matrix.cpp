#include "distance/nominal_matrix.h"

#include <cstdint>

#include "distance/nominal_quotients.h"
#include "platform/kernel_table.h"

namespace orvandel {
namespace {

// Each pair is counted once and its value written to both of its cells.
void fill_nominal_rows(Isa isa, const double *x, std::ptrdiff_t n, int m_count,
                       std::ptrdiff_t row_begin, std::ptrdiff_t row_end, double *d,
                       const NominalQuotients &value_of) {
  const std::ptrdiff_t m = m_count > 0 ? m_count : 0;
  const MismatchCounts count_mismatches = mismatch_kernel(isa);
  std::int64_t mismatches[kMismatchRows * kMismatchCols];
  for (std::ptrdiff_t i_begin = row_begin; i_begin < row_end; i_begin += kMismatchRows) {
    const std::ptrdiff_t rows =
        row_end - i_begin < kMismatchRows ? row_end - i_begin : kMismatchRows;
    for (std::ptrdiff_t r = 0; r < rows; ++r) d[(i_begin + r) * n + i_begin + r] = 0.0;
    for (std::ptrdiff_t k_begin = i_begin + 1; k_begin < n; k_begin += kMismatchCols) {
      const std::ptrdiff_t count = n - k_begin < kMismatchCols ? n - k_begin : kMismatchCols;
      count_mismatches(x, n, m, i_begin, rows, k_begin, count, mismatches);
      // Column by column, so the block's cells of one lower-triangle column
      // are written together.
      for (std::ptrdiff_t t = 0; t < count; ++t) {
        const std::ptrdiff_t k = k_begin + t;
        const std::ptrdiff_t last_row = k - i_begin < rows ? k - i_begin : rows;
        for (std::ptrdiff_t r = 0; r < last_row; ++r) {
          const std::int64_t differ = mismatches[r * kMismatchCols + t];
          const double value = value_of(differ);
          d[(i_begin + r) * n + k] = value;
          d[k * n + i_begin + r] = value;
        }
      }
    }
  }
}

}  // namespace

void nominal_gdm_rows(Isa isa, const double *x, std::ptrdiff_t n, int m,
                      std::ptrdiff_t row_begin, std::ptrdiff_t row_end, double *d) {
  fill_nominal_rows(isa, x, n, m, row_begin, row_end, d,
                    NominalQuotients(NominalMeasure::gdm, m));
}

void mismatch_rows(Isa isa, const double *x, std::ptrdiff_t n, int m,
                   std::ptrdiff_t row_begin, std::ptrdiff_t row_end, double *d) {
  fill_nominal_rows(isa, x, n, m, row_begin, row_end, d,
                    NominalQuotients(NominalMeasure::mismatch, m));
}

void nominal_gdm_matrix(Isa isa, const double *x, int n, int m, double *d) {
  if (n > 0) nominal_gdm_rows(isa, x, n, m, 0, n, d);
}

void mismatch_matrix(Isa isa, const double *x, int n, int m, double *d) {
  if (n > 0) mismatch_rows(isa, x, n, m, 0, n, d);
}

}  // namespace orvandel
