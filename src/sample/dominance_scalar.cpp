// Plain serial dominance counts.
#include "sample/dominance_kernels.h"

namespace orvandel {

// Each comparison adds 0 or 1: x = {1, 2} with y = {2, 3} gives greater = 3 and ties = 1.
DominanceCounts dominance_counts_scalar(const double *x, std::ptrdiff_t nx,
                                        const double *y, std::ptrdiff_t ny) {
  DominanceCounts counts{0, 0};
  for (std::ptrdiff_t i = 0; i < nx; ++i) {
    const double xi = x[i];
    for (std::ptrdiff_t j = 0; j < ny; ++j) {
      counts.greater += y[j] > xi;
      counts.ties += y[j] == xi;
    }
  }
  return counts;
}

}  // namespace orvandel
