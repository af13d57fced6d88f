// Kernel interface of the nearest-neighbour filter: one set per
// instruction set. Only a filter: which pairs may enter a list, never a
// distance, so its arithmetic need not match any other set's.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/shortcut_kernels.h"

namespace orvandel {

// The column side of an ordinal tile in single precision: the ranks of up
// to kShortcutGroup variables for kShortcutLanes objects (lanes past the
// last object hold 0).
struct FloatTile {
  alignas(64) float value[kShortcutGroup][kShortcutLanes];
};

struct NeighbourKernels {
  // Bit t set, for t0 <= t < count <= 64, where q = (c[t] * h) * rho[t] is
  // not below row_line or not below column_line[t] (a NaN q is below
  // nothing): the pair may enter a list. c and column_line hold 64 doubles;
  // rho is read for t < count only.
  std::uint64_t (*screen)(const double *c, double h, const double *rho, double row_line,
                          const double *column_line, std::ptrdiff_t t0, std::ptrdiff_t count);
  // The same in single precision.
  std::uint64_t (*screen_float)(const float *c, float h, const float *rho, float row_line,
                                const float *column_line, std::ptrdiff_t t0,
                                std::ptrdiff_t count);
  // sum[t] = sum_j weight[j] * min(top - |rank[j] - tile.value[j][t]|, cap[j])
  // in single precision for the lanes t0 <= t < count (whole vectors around
  // them are written too; sum holds 64 floats); added to sum[t] unless
  // first.
  void (*ordinal_float)(const FloatTile &tile, int vars, const float *rank, const float *cap,
                        const float *weight, float top, std::ptrdiff_t t0, std::ptrdiff_t count,
                        float *sum, bool first);
};

}  // namespace orvandel
