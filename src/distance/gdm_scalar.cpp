// Plain serial kernel of the generalized distance: the literal loops, with
// the coefficient inlined.
#include "distance/coefficient.h"
#include "distance/gdm_kernels.h"

namespace orvandel {
namespace {

// Scale is a compile-time constant, so the inner loops carry no branch on it. Any value but
// kMetric means ordinal.
template <int Scale>
double coefficient(double a, double b) {
  if constexpr (Scale == kMetric) return metric_coefficient(a, b);
  else return ordinal_coefficient(a, b);
}

// Terms are added one by one, j outside and l inside. Floating-point addition is not associative,
// so swapping the loops or splitting the sum could change the last bits.
template <int Scale>
void self_sums(const GdmInput &in, std::ptrdiff_t begin, std::ptrdiff_t end, double *s) {
  for (std::ptrdiff_t i = begin; i < end; ++i) {
    double sum = 0.0;
    for (std::ptrdiff_t j = 0; j < in.m; ++j) {
      const double *col = in.x + j * in.n;
      const double wj = in.w[j];
      for (std::ptrdiff_t l = 0; l < in.n; ++l) {
        const double a = coefficient<Scale>(col[i], col[l]);
        sum += (wj * a) * a;
      }
    }
    s[i] = sum;
  }
}

template <int Scale>
double cross_sum(const GdmInput &in, std::ptrdiff_t i, std::ptrdiff_t k) {
  double sum = 0.0;
  for (std::ptrdiff_t j = 0; j < in.m; ++j) {
    const double *col = in.x + j * in.n;
    // The weight multiplies the first coefficient before the second is applied; regrouping the
    // product could round differently.
    sum += (coefficient<Scale>(col[i], col[k]) * in.w[j]) *
           coefficient<Scale>(col[k], col[i]);
  }
  for (std::ptrdiff_t j = 0; j < in.m; ++j) {
    const double *col = in.x + j * in.n;
    const double wj = in.w[j];
    for (std::ptrdiff_t l = 0; l < in.n; ++l) {
      // The pair's own comparison is already in the direct part above. With n = 4, i = 0 and k =
      // 2, only l = 1 and l = 3 are added; with n = 2 nothing is, and the direct part is the whole
      // sum.
      if (l == i || l == k) continue;
      sum += (coefficient<Scale>(col[i], col[l]) * wj) *
             coefficient<Scale>(col[k], col[l]);
    }
  }
  return sum;
}

void self_sums_any(const GdmInput &in, std::ptrdiff_t begin, std::ptrdiff_t end,
                   double *s) {
  if (in.scale == kMetric) self_sums<kMetric>(in, begin, end, s);
  else self_sums<kOrdinal>(in, begin, end, s);
}

void cross_sums_any(const GdmInput &in, std::ptrdiff_t i_begin, std::ptrdiff_t rows,
                    std::ptrdiff_t k_begin, std::ptrdiff_t count, double *cross) {
  for (std::ptrdiff_t r = 0; r < rows; ++r) {
    const std::ptrdiff_t i = i_begin + r;
    for (std::ptrdiff_t t = 0; t < count; ++t) {
      const std::ptrdiff_t k = k_begin + t;
      // Cells up to the diagonal stay unwritten. With i_begin = k_begin = 4, row r = 1 is i = 5,
      // so its first written cell is t = 2, where k = 6.
      if (k <= i) continue;
      cross[r * kCrossTile + t] = in.scale == kMetric ? cross_sum<kMetric>(in, i, k)
                                                      : cross_sum<kOrdinal>(in, i, k);
    }
  }
}

}  // namespace

const GdmKernels kGdmScalar = {self_sums_any, cross_sums_any};

}  // namespace orvandel
