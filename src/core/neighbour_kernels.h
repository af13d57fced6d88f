// Kernel interface of the nearest-neighbour filter: one set per
// instruction set. Only a filter: which pairs may enter a list, never a
// distance, so its arithmetic need not match any other set's.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvandel {

struct NeighbourKernels {
  // Bit t set, for t0 <= t < count <= 64, where q = (c[t] * h) * rho[t] is
  // not below row_line or not below column_line[t] (a NaN q is below
  // nothing): the pair may enter a list. c and column_line hold 64 doubles;
  // rho is read for t < count only.
  std::uint64_t (*screen)(const double *c, double h, const double *rho, double row_line,
                          const double *column_line, std::ptrdiff_t t0, std::ptrdiff_t count);
};

}  // namespace orvandel
