#include "distance/gdm_matrix.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "distance/coefficient.h"
#include "distance/nominal_matrix.h"
#include "platform/kernel_table.h"

namespace orvandel {
namespace {

// Any scale code other than 1 to 3 makes every coefficient NaN, so every sum
// with at least one term is NaN; with no terms (m <= 0) the sums stay +0.
void undefined_self_sums(const GdmInput &in, double *s) {
  const double value = in.m > 0 ? standard_quiet_nan() : 0.0;
  for (std::ptrdiff_t i = 0; i < in.n; ++i) s[i] = value;
}

void undefined_cross_sums(const GdmInput &in, std::ptrdiff_t, std::ptrdiff_t,
                          std::ptrdiff_t count, double *cross) {
  const double value = in.m > 0 ? standard_quiet_nan() : 0.0;
  for (std::ptrdiff_t t = 0; t < count; ++t) cross[t] = value;
}

const GdmKernels kUndefinedScale = {undefined_self_sums, undefined_cross_sums};

// 0.5 - cross / (2 * sqrt(si * sk)). The root of a negative or NaN product
// is a domain error; the square root instruction alone does not report it.
double pair_distance(double cross, double si, double sk) {
  const double product = si * sk;
  if (!(product >= 0.0)) errno = EDOM;
  const double root = std::sqrt(product);
  return 0.5 - cross / (root + root);
}

void fill_off_diagonal(std::ptrdiff_t n, double *d, double value) {
  for (std::ptrdiff_t c = 0; c < n; ++c)
    for (std::ptrdiff_t r = 0; r < n; ++r)
      if (r != c) d[c * n + r] = value;
}

}  // namespace

void gdm_matrix(Isa isa, const double *x, int n_count, int m_count, int scale,
                const double *w, double *d) {
  if (scale == kNominal) {
    nominal_gdm_matrix(isa, x, n_count, m_count, d);
    return;
  }
  if (n_count <= 0) return;
  const GdmInput in{x, n_count, m_count > 0 ? m_count : 0, w, scale};
  const GdmKernels &kernels =
      (scale == kMetric || scale == kOrdinal) ? gdm_kernels(isa) : kUndefinedScale;

  double *self = static_cast<double *>(std::malloc(sizeof(double) * static_cast<std::size_t>(in.n)));
  if (self == nullptr) {
    fill_off_diagonal(in.n, d, standard_quiet_nan());
    errno = ENOMEM;
    return;
  }
  kernels.self_sums(in, self);

  double cross[kCrossTile];
  for (std::ptrdiff_t i = 0; i + 1 < in.n; ++i) {
    for (std::ptrdiff_t k_begin = i + 1; k_begin < in.n; k_begin += kCrossTile) {
      const std::ptrdiff_t count =
          in.n - k_begin < kCrossTile ? in.n - k_begin : kCrossTile;
      kernels.cross_sums(in, i, k_begin, count, cross);
      for (std::ptrdiff_t t = 0; t < count; ++t) {
        const std::ptrdiff_t k = k_begin + t;
        const double distance = pair_distance(cross[t], self[i], self[k]);
        d[i * in.n + k] = distance;
        d[k * in.n + i] = distance;
      }
    }
  }
  std::free(self);
}

}  // namespace orvandel
