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

// A block of cross-sums: up to kRowTile rows i by up to kCrossTile columns k.
// The rows share every k-side coefficient, the columns every i-side factor.
inline constexpr std::ptrdiff_t kRowTile = 48;
inline constexpr std::ptrdiff_t kCrossTile = 192;

struct GdmKernels {
  // s[i - begin] for i in [begin, end): the sum over j, then l (l = i
  // included), of (w_j * a(i,l,j)) * a(i,l,j).
  void (*self_sums)(const GdmInput &in, std::ptrdiff_t begin, std::ptrdiff_t end,
                    double *s);
  // cross[r * kCrossTile + t] for the pair (i_begin + r, k_begin + t), with
  // r < rows <= kRowTile and t < count <= kCrossTile: the direct part over j,
  // then the indirect part j-outer, l-inner with l = i and l = k passed over.
  // Only cells with k > i are defined; the others hold anything.
  void (*cross_sums)(const GdmInput &in, std::ptrdiff_t i_begin, std::ptrdiff_t rows,
                     std::ptrdiff_t k_begin, std::ptrdiff_t count, double *cross);
};


}  // namespace orvandel
