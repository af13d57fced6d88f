// Kernel interface of the whole-table shortcut: one set per instruction set.
// Every value these kernels see is an integer (or a power-of-two multiple of
// one) small enough that each product and sum is exact, so the lanes may add
// their terms in any order; only the closing arithmetic rounds, and it is the
// literal driver's own.
#pragma once

#include <cstddef>

namespace orvandel {

// Columns k of one tile, and variables swept at once.
inline constexpr std::ptrdiff_t kShortcutLanes = 64;
inline constexpr int kShortcutGroup = 8;

// The column side of a tile: for the objects k0 + t, t < kShortcutLanes,
// ordinal: value[j][t] the rank r of the group's variable j; metric: the
// shifted value of variable j, and value[vars][t] the object's constant B.
// Lanes past the last object hold +0.
struct ShortcutTile {
  alignas(64) double value[kShortcutGroup + 1][kShortcutLanes];
};

struct ShortcutKernels {
  // out[t] = sum_j weight[j] * min(top - |rank[j] - r_kj|, cap[j]) for the
  // lanes t0 <= t < count (whole vectors around them are written too).
  void (*ordinal_row)(const ShortcutTile &tile, int vars, const double *rank,
                      const double *cap, const double *weight, double top, std::ptrdiff_t t0,
                      std::ptrdiff_t count, double *out);
  // out[t] = ((sum_j factor[j] * y_kj + rho) - B_k) * unit, same lanes.
  void (*metric_row)(const ShortcutTile &tile, int vars, const double *factor, double rho,
                     double unit, std::ptrdiff_t t0, std::ptrdiff_t count, double *out);
  // dist[t] = 0.5 - cross[t] / (root + root), root = sqrt(s_i * s_k[t]), for
  // t < count (dist may be cross). Returns true when a product was negative
  // or NaN.
  bool (*close_row)(double s_i, const double *s_k, const double *cross, double *dist,
                    std::ptrdiff_t count);
};


}  // namespace orvandel
