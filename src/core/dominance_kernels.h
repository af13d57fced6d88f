// Kernel interface of the dominance counts: one per instruction set.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvandel {

struct DominanceCounts {
  std::int64_t greater;  // pairs with y[j] > x[i]
  std::int64_t ties;     // pairs with y[j] == x[i]
};

// Every pair of x[0..nx) with y[0..ny), nx and ny >= 1; a pair holding a NaN
// counts in neither.
using DominanceCountsFn = DominanceCounts (*)(const double *x, std::ptrdiff_t nx,
                                              const double *y, std::ptrdiff_t ny);

}  // namespace orvandel
