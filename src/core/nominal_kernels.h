// Kernel interface of the nominal mismatch count: one per instruction set.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvandel {

// A block of counts: up to kMismatchRows rows i by kMismatchCols columns k.
// A column tile's values stay in the first-level cache while every row of
// the block is compared with them, and the block's cells of the lower
// triangle fill whole cache lines.
inline constexpr std::ptrdiff_t kMismatchRows = 8;
inline constexpr std::ptrdiff_t kMismatchCols = 128;

// mismatches[r * kMismatchCols + t] = the number of the m variables in which
// objects i_begin + r and k_begin + t differ (0-based, x column-major with n
// rows), r < rows <= kMismatchRows, t < count <= kMismatchCols. Equality is
// the ordered IEEE test, so a NaN on either side is a mismatch. Cells with
// k <= i hold anything.
using MismatchCounts = void (*)(const double *x, std::ptrdiff_t n, std::ptrdiff_t m,
                                std::ptrdiff_t i_begin, std::ptrdiff_t rows,
                                std::ptrdiff_t k_begin, std::ptrdiff_t count,
                                std::int64_t *mismatches);

}  // namespace orvandel
