#include "distance/nominal_blocks.h"

#include <cstdint>

#include "distance/nominal_kernels.h"
#include "platform/kernel_table.h"

namespace orvandel {
namespace {

// As many quotients as the whole-matrix driver tabulates.
inline constexpr std::ptrdiff_t kTabulated = 256;

// The mismatch count K is exact and its value one division by m, so for
// small m the m + 1 possible values are formed once, by the same division.
template <typename ValueOfCount>
void fill_nominal_block(Isa isa, const double *x, std::ptrdiff_t n, int m_count,
                        const CellBlock &block, ValueOfCount value_of) {
  const std::ptrdiff_t m = m_count > 0 ? m_count : 0;
  const MismatchCounts count_mismatches = mismatch_kernel(isa);
  double table[kTabulated + 1];
  const bool tabulated = m < kTabulated;
  if (tabulated)
    for (std::ptrdiff_t k = 0; k <= m; ++k) table[k] = value_of(k);
  std::int64_t mismatches[kMismatchRows * kMismatchCols];
  for_each_block_pair(
      block, kMismatchRows, kMismatchCols,
      [&](std::ptrdiff_t i_begin, std::ptrdiff_t rows, std::ptrdiff_t k_begin,
          std::ptrdiff_t count) {
        count_mismatches(x, n, m, i_begin, rows, k_begin, count, mismatches);
      },
      [&](std::ptrdiff_t i, std::ptrdiff_t k, std::ptrdiff_t r, std::ptrdiff_t t) {
        const std::int64_t differ = mismatches[r * kMismatchCols + t];
        block.put(i, k, tabulated ? table[differ] : value_of(differ));
      });
}

}  // namespace

void nominal_gdm_block(Isa isa, const double *x, std::ptrdiff_t n, int m,
                       const CellBlock &block) {
  const double divisor = m;
  fill_nominal_block(isa, x, n, m, block, [m, divisor](std::int64_t mismatches) {
    return m >= 1 ? static_cast<double>(mismatches) / divisor : 0.0;
  });
}

void mismatch_block(Isa isa, const double *x, std::ptrdiff_t n, int m, const CellBlock &block) {
  // With no variable compared the match count stays 0: (m - 0) / m.
  const double divisor = m;
  fill_nominal_block(isa, x, n, m, block, [m, divisor](std::int64_t mismatches) {
    return m >= 1 ? static_cast<double>(mismatches) / divisor : divisor / divisor;
  });
}

}  // namespace orvandel
