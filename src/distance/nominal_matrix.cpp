#include "distance/nominal_matrix.h"

#include <cstdint>

#include "platform/kernel_table.h"

namespace orvandel {
namespace {

// Most variables for which the values K/m are tabulated on the stack.
inline constexpr std::ptrdiff_t kTabulated = 256;

// Each pair is counted once and its value written to both of its cells; the
// mismatch count K is exact, so one division gives the double nearest K/m.
// For small m the m + 1 possible quotients are formed once per call, by the
// same division, and looked up.
template <typename ValueOfCount>
void fill_nominal_rows(Isa isa, const double *x, std::ptrdiff_t n, int m_count,
                       std::ptrdiff_t row_begin, std::ptrdiff_t row_end, double *d,
                       ValueOfCount value_of) {
  const std::ptrdiff_t m = m_count > 0 ? m_count : 0;
  const MismatchCounts count_mismatches = mismatch_kernel(isa);
  double table[kTabulated + 1];
  const bool tabulated = m < kTabulated;
  if (tabulated)
    for (std::ptrdiff_t k = 0; k <= m; ++k) table[k] = value_of(k);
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
          const double value = tabulated ? table[differ] : value_of(differ);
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
  const double divisor = m;
  fill_nominal_rows(isa, x, n, m, row_begin, row_end, d, [m, divisor](std::int64_t mismatches) {
    return m >= 1 ? static_cast<double>(mismatches) / divisor : 0.0;
  });
}

void mismatch_rows(Isa isa, const double *x, std::ptrdiff_t n, int m,
                   std::ptrdiff_t row_begin, std::ptrdiff_t row_end, double *d) {
  // With no variable compared the match count stays 0: (m - 0) / m.
  const double divisor = m;
  fill_nominal_rows(isa, x, n, m, row_begin, row_end, d, [m, divisor](std::int64_t mismatches) {
    return m >= 1 ? static_cast<double>(mismatches) / divisor : divisor / divisor;
  });
}

void nominal_gdm_matrix(Isa isa, const double *x, int n, int m, double *d) {
  if (n > 0) nominal_gdm_rows(isa, x, n, m, 0, n, d);
}

void mismatch_matrix(Isa isa, const double *x, int n, int m, double *d) {
  if (n > 0) mismatch_rows(isa, x, n, m, 0, n, d);
}

}  // namespace orvandel
