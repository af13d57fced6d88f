// One traits type per scale code: its comparison coefficient for the plain
// code and for the vector kernels.
#pragma once

#include "orvandel.h"

namespace orvandel {

template <int Scale>
struct ScaleTraits;

template <>
struct ScaleTraits<ORVANDEL_METRIC> {
  static constexpr int code = ORVANDEL_METRIC;
  static double coefficient(double a, double b) { return a - b; }
  // The same in a vector kernel's own file: templated on its vector type V,
  // so that each instruction set keeps a copy built with its own flags.
  template <class V>
  static double lane(double a, double b) { return a - b; }
  template <class V>
  static typename V::D vector(typename V::D a, typename V::D b) { return V::sub(a, b); }
};

template <>
struct ScaleTraits<ORVANDEL_ORDINAL> {
  static constexpr int code = ORVANDEL_ORDINAL;
  // Every comparison is ordered, so a NaN on either side falls through to -1.
  static double coefficient(double a, double b) {
    if (a > b) return 1.0;
    if (a == b) return 0.0;
    return -1.0;
  }
  template <class V>
  static double lane(double a, double b) {
    if (a > b) return 1.0;
    if (a == b) return 0.0;
    return -1.0;
  }
  // -1 unless greater (+1) or equal (+0); a NaN is neither.
  template <class V>
  static typename V::D vector(typename V::D a, typename V::D b) {
    const typename V::D sign = V::blend(V::set1(-1.0), V::set1(1.0), V::greater(a, b));
    return V::clear(V::equal(a, b), sign);
  }
};

template <>
struct ScaleTraits<ORVANDEL_NOMINAL> {
  static constexpr int code = ORVANDEL_NOMINAL;
  static double coefficient(double a, double b) { return a == b ? 1.0 : -1.0; }
};

}  // namespace orvandel
