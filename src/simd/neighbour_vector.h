// The nearest-neighbour filter's screen (core/neighbour_kernels.h), written
// once over a vector type V (VecSse2, VecAvx2, VecAvx512), and on one lane.
// A vector whose every lane is below both lines is passed over at once;
// the lanes of the others are told one by one.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvandel {
// Each file built for an instruction set keeps its own copy of everything
// here, as the vector types' headers do: no inline function compiled for one
// set can stand in for another's at link time.
namespace {
namespace neighbour_vector {

inline bool may_enter(double c, double h, double rho, double row_line, double column_line) {
  const double q = (c * h) * rho;
  return !(q < row_line && q < column_line);
}

inline std::uint64_t screen_lanes(const double *c, double h, const double *rho,
                                  double row_line, const double *column_line, std::ptrdiff_t from,
                                  std::ptrdiff_t to) {
  std::uint64_t bits = 0;
  for (std::ptrdiff_t t = from; t < to; ++t)
    if (may_enter(c[t], h, rho[t], row_line, column_line[t])) bits |= std::uint64_t{1} << t;
  return bits;
}

inline std::uint64_t screen_scalar(const double *c, double h, const double *rho,
                                   double row_line, const double *column_line, std::ptrdiff_t t0,
                                   std::ptrdiff_t count) {
  return screen_lanes(c, h, rho, row_line, column_line, t0, count);
}

template <class V>
std::uint64_t screen(const double *c, double h, const double *rho, double row_line,
                     const double *column_line, std::ptrdiff_t t0, std::ptrdiff_t count) {
  using D = typename V::D;
  const D factor = V::set1(h), row = V::set1(row_line);
  std::uint64_t bits = 0;
  std::ptrdiff_t t = t0 - t0 % V::W;
  for (; t + V::W <= count; t += V::W) {
    const D q = V::mul(V::mul(V::load(c + t), factor), V::load(rho + t));
    if (V::all(V::both(V::greater(row, q), V::greater(V::load(column_line + t), q)))) continue;
    bits |= screen_lanes(c, h, rho, row_line, column_line, t, t + V::W);
  }
  bits |= screen_lanes(c, h, rho, row_line, column_line, t, count);
  return bits & (~std::uint64_t{0} << t0);
}

}  // namespace neighbour_vector
}  // namespace
}  // namespace orvandel
