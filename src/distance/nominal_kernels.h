// Kernel interface of the nominal mismatch count: one per instruction set.
#pragma once

#include <cstddef>

namespace orvandel {

// mismatches[t] = the number of the m variables in which objects i and
// k_begin + t differ (0-based, x column-major with n rows). Equality is the
// ordered IEEE test, so a NaN on either side is a mismatch.
using MismatchCounts = void (*)(const double *x, std::ptrdiff_t n, std::ptrdiff_t m,
                                std::ptrdiff_t i, std::ptrdiff_t k_begin,
                                std::ptrdiff_t count, std::ptrdiff_t *mismatches);

void mismatch_counts_scalar(const double *x, std::ptrdiff_t n, std::ptrdiff_t m,
                            std::ptrdiff_t i, std::ptrdiff_t k_begin,
                            std::ptrdiff_t count, std::ptrdiff_t *mismatches);

}  // namespace orvandel
