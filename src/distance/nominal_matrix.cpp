#include "distance/nominal_matrix.h"

#include <cstddef>

#include "platform/kernel_table.h"

namespace orvandel {
namespace {

inline constexpr std::ptrdiff_t kNominalTile = 256;

// Each pair is counted once and its value written to both of its cells; the
// mismatch count K is exact, so one division gives the double nearest K/m.
template <typename ValueOfCount>
void fill_nominal(Isa isa, const double *x, int n_count, int m_count, double *d,
                  ValueOfCount value_of) {
  if (n_count <= 0) return;
  const std::ptrdiff_t n = n_count;
  const std::ptrdiff_t m = m_count > 0 ? m_count : 0;
  const MismatchCounts count_mismatches = mismatch_kernel(isa);
  std::ptrdiff_t mismatches[kNominalTile];
  for (std::ptrdiff_t i = 0; i < n; ++i) {
    d[i * n + i] = 0.0;
    for (std::ptrdiff_t k_begin = i + 1; k_begin < n; k_begin += kNominalTile) {
      const std::ptrdiff_t count = n - k_begin < kNominalTile ? n - k_begin : kNominalTile;
      count_mismatches(x, n, m, i, k_begin, count, mismatches);
      for (std::ptrdiff_t t = 0; t < count; ++t) {
        const std::ptrdiff_t k = k_begin + t;
        const double value = value_of(mismatches[t]);
        d[i * n + k] = value;
        d[k * n + i] = value;
      }
    }
  }
}

}  // namespace

void nominal_gdm_matrix(Isa isa, const double *x, int n, int m, double *d) {
  const double divisor = m;
  fill_nominal(isa, x, n, m, d, [m, divisor](std::ptrdiff_t mismatches) {
    return m >= 1 ? static_cast<double>(mismatches) / divisor : 0.0;
  });
}

void mismatch_matrix(Isa isa, const double *x, int n, int m, double *d) {
  // With no variable compared the match count stays 0: (m - 0) / m.
  const double divisor = m;
  fill_nominal(isa, x, n, m, d, [m, divisor](std::ptrdiff_t mismatches) {
    return m >= 1 ? static_cast<double>(mismatches) / divisor : divisor / divisor;
  });
}

}  // namespace orvandel
