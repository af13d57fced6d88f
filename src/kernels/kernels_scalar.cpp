// The plain serial kernels of every measure: the literal loops with the
// coefficient inlined, one pair at a time for the shortcut. The baseline
// every processor runs, and the one the vector sets are checked against.
#include <cmath>
#include <utility>

#include "core/coefficient.h"
#include "core/gdm_closing.h"
#include "kernels/kernel_set.h"
#include "simd/neighbour_float.h"
#include "simd/neighbour_vector.h"
#include "simd/rounded_lanes.h"

namespace orvandel {
namespace scalar_gdm {
namespace {

template <int Scale>
double coefficient(double a, double b) {
  return ScaleTraits<Scale>::coefficient(a, b);
}

// The result for row i lands at s[i - begin], so a chunk of rows gets a buffer of its own length.
// The table is column-major: variable j starts at x + j * n.
template <int Scale>
void self_sums(const GdmInput &in, std::ptrdiff_t begin, std::ptrdiff_t end, double *s) {
  for (std::ptrdiff_t i = begin; i < end; ++i) {
    double sum = 0.0;
    for (std::ptrdiff_t j = 0; j < in.m; ++j) {
      const double *col = in.x + j * in.n;
      const double wj = in.w[j];
      for (std::ptrdiff_t l = 0; l < in.n; ++l) {
        const double a = coefficient<Scale>(col[i], col[l]);
        // The sum runs through variables first, then objects, and the weight multiplies the first
        // factor before the second. Floating-point addition and multiplication don't regroup
        // freely, so another order could change the last bits.
        sum += (wj * a) * a;
      }
    }
    s[i - begin] = sum;
  }
}

// The direct comparison of i with k is summed over every variable first; the second pass then adds
// what the remaining objects contribute. With n = 2 that second pass adds nothing.
template <int Scale>
double cross_sum(const GdmInput &in, std::ptrdiff_t i, std::ptrdiff_t k) {
  double sum = 0.0;
  for (std::ptrdiff_t j = 0; j < in.m; ++j) {
    const double *col = in.x + j * in.n;
    sum += (coefficient<Scale>(col[i], col[k]) * in.w[j]) *
           coefficient<Scale>(col[k], col[i]);
  }
  for (std::ptrdiff_t j = 0; j < in.m; ++j) {
    const double *col = in.x + j * in.n;
    const double wj = in.w[j];
    for (std::ptrdiff_t l = 0; l < in.n; ++l) {
      // Objects i and k are left out here because the first loop has already counted their direct
      // comparison; letting them in would add further terms.
      if (l == i || l == k) continue;
      sum += (coefficient<Scale>(col[i], col[l]) * wj) *
             coefficient<Scale>(col[k], col[l]);
    }
  }
  return sum;
}

template <int Scale>
void cross_sums(const GdmInput &in, std::ptrdiff_t i_begin, std::ptrdiff_t rows,
                std::ptrdiff_t k_begin, std::ptrdiff_t count, double *cross) {
  for (std::ptrdiff_t r = 0; r < rows; ++r) {
    const std::ptrdiff_t i = i_begin + r;
    for (std::ptrdiff_t t = 0; t < count; ++t) {
      const std::ptrdiff_t k = k_begin + t;
      // Cells on or below the diagonal are left unwritten, so a caller must not read them. With
      // i_begin = 0, k_begin = 0, rows = 2 and count = 3, only (0,1), (0,2) and (1,2) are filled.
      if (k <= i) continue;
      cross[r * kCrossTile + t] = cross_sum<Scale>(in, i, k);
    }
  }
}

template <std::size_t... P>
constexpr PairwiseKernels kernels(std::index_sequence<P...>) {
  return PairwiseKernels{{GdmKernels{self_sums<kPairwiseScales[P]>,
                                     cross_sums<kPairwiseScales[P]>}...}};
}

}  // namespace
}  // namespace scalar_gdm

namespace scalar_shortcut {
namespace {

// Starts at t0 and leaves out[0..t0) alone, so a caller can have the earlier columns done by other
// means.
void ordinal_row(const ShortcutTile &tile, int vars, const double *rank, const double *cap,
                 const double *weight, double top, std::ptrdiff_t t0, std::ptrdiff_t count,
                 double *out) {
  for (std::ptrdiff_t t = t0; t < count; ++t) {
    double sum = 0.0;
    for (int j = 0; j < vars; ++j) {
      const double apart = std::fabs(rank[j] - tile.value[j][t]);
      // Each variable adds the smaller of top - apart and its cap: with top = 10, a rank
      // difference of 3 and a cap of 5, min(7, 5) = 5 is weighted.
      sum += weight[j] * std::fmin(top - apart, cap[j]);
    }
    out[t] = sum;
  }
}

// The tile needs vars + 1 entries in value: the first vars are multiplied by the factors, and the
// one at index vars is the per-column term subtracted at the end.
void metric_row(const ShortcutTile &tile, int vars, const double *factor, double rho,
                double unit, std::ptrdiff_t t0, std::ptrdiff_t count, double *out) {
  for (std::ptrdiff_t t = t0; t < count; ++t) {
    double gram = 0.0;
    for (int j = 0; j < vars; ++j) gram += factor[j] * tile.value[j][t];
    out[t] = ((gram + rho) - tile.value[vars][t]) * unit;
  }
}

// One flag serves the whole row, so the result tells that some cell had a domain error but not
// which one.
bool close_row(double s_i, const double *s_k, const double *cross, double *dist,
               std::ptrdiff_t count) {
  bool domain_error = false;
  for (std::ptrdiff_t t = 0; t < count; ++t)
    dist[t] = gdm_distance(s_i, s_k[t], cross[t], domain_error);
  return domain_error;
}

}  // namespace
}  // namespace scalar_shortcut

namespace {
void mismatch_counts(const double *x, std::ptrdiff_t n, std::ptrdiff_t m,
                            std::ptrdiff_t i_begin, std::ptrdiff_t rows,
                            std::ptrdiff_t k_begin, std::ptrdiff_t count,
                            std::int64_t *mismatches) {
  for (std::ptrdiff_t r = 0; r < rows; ++r) {
    std::int64_t *out = mismatches + r * kMismatchCols;
    for (std::ptrdiff_t t = 0; t < count; ++t) out[t] = 0;
    for (std::ptrdiff_t j = 0; j < m; ++j) {
      const double *col = x + j * n;
      const double xi = col[i_begin + r];
      // Negated equality makes a NaN differ from everything, itself included, so a NaN cell counts
      // as a mismatch even on the diagonal.
      for (std::ptrdiff_t t = 0; t < count; ++t) out[t] += !(col[k_begin + t] == xi);
    }
  }
}

// Compares every pair directly, so time grows with nx * ny. For x = {1, 2} and y = {2, 2} it gives
// greater = 2 and ties = 2. A NaN on either side adds to neither count, and an empty sample leaves
// both at zero.
DominanceCounts dominance_counts(const double *x, std::ptrdiff_t nx,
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

}  // namespace

// The initializers are positional and must follow the member order of KernelSet.
constexpr KernelSet kKernelsScalar = {
    scalar_gdm::kernels(std::make_index_sequence<kPairwiseScaleCount>()),
    {scalar_shortcut::ordinal_row, scalar_shortcut::metric_row, scalar_shortcut::close_row},
    {rounded_lanes::pairs<rounded_lanes::SplitProducts, double, 4>},
    mismatch_counts,
    dominance_counts,
    {neighbour_vector::screen_scalar, neighbour_float::screen_scalar,
     neighbour_float::ordinal_scalar},
};

}  // namespace orvandel
