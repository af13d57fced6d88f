// The last step of a generalized distance: from a pair's cross-sum and the
// two self-sums to the distance.
#pragma once

#include <cmath>

namespace orvandel {

// 0.5 - cross / (2 * sqrt(S_i * S_k)), doubled as root + root. The square
// root instruction does not report its domain error, so a negative or NaN
// product is noted in domain_error, where fngdm's sqrt sets EDOM.
inline double gdm_distance(double self_i, double self_k, double cross, bool &domain_error) {
  const double product = self_i * self_k;
  domain_error |= !(product >= 0.0);
  const double root = std::sqrt(product);
  return 0.5 - cross / (root + root);
}

}  // namespace orvandel
