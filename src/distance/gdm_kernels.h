// Kernel interface of the generalized distance: one set per instruction set.
#pragma once

#include <cstddef>

namespace orvandel {

// Indices are 0-based; x is column-major with n rows, scale is 1 or 2.
struct GdmInput {
  const double *x;
  std::ptrdiff_t n;
  std::ptrdiff_t m;
  const double *w;
  int scale;
};

// Most pairs a cross-sum kernel is asked for at once: the driver keeps their
// accumulators on its stack.
inline constexpr std::ptrdiff_t kCrossTile = 64;

struct GdmKernels {
  // s[i] = sum over j, then l (l = i included), of (w_j * a(i,l,j)) * a(i,l,j).
  void (*self_sums)(const GdmInput &in, double *s);
  // cross[t] for the pair (i, k_begin + t), t < count <= kCrossTile, every
  // k > i: the direct part over j, then the indirect part j-outer, l-inner
  // with l = i and l = k passed over.
  void (*cross_sums)(const GdmInput &in, std::ptrdiff_t i, std::ptrdiff_t k_begin,
                     std::ptrdiff_t count, double *cross);
};

extern const GdmKernels kGdmScalar;

}  // namespace orvandel
