#include "sample/dominance.h"

#include <cstdint>

#include "kernels/kernel_set.h"

namespace orvandel {

// Counts are 64-bit, so nx * ny past the 32-bit range still gives the true
// coefficient; a count of zero or less on either side means no pairs.
void dominance(const KernelSet &kernels, const double *x, int nx, const double *y, int ny,
               double *out) {
  if (nx <= 0 || ny <= 0) {
    *out = 0.0;
    return;
  }
  const DominanceCounts counts = kernels.dominance(x, nx, y, ny);
  const std::int64_t pairs = static_cast<std::int64_t>(nx) * ny;
  if (pairs == counts.ties) {
    *out = 0.0;
    return;
  }
  const double twice_greater = 2.0 * static_cast<double>(counts.greater);
  const double untied = static_cast<double>(pairs - counts.ties);
  const double quotient = twice_greater / untied;
  *out = quotient - 1.0;
}

}  // namespace orvandel
