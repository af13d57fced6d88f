// Per-variable comparison coefficient, shared by GDM_a and the kernels.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/scale_traits.h"

namespace orvandel {

enum ScaleCode : int {
  kMetric = ScaleTraits<ORVANDEL_METRIC>::code,
  kOrdinal = ScaleTraits<ORVANDEL_ORDINAL>::code,
  kNominal = ScaleTraits<ORVANDEL_NOMINAL>::code,
};

// The standard quiet NaN, bit for bit (sign clear, top fraction bit only).
inline double standard_quiet_nan() {
  const std::uint64_t bits = UINT64_C(0x7FF8000000000000);
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

inline double metric_coefficient(double a, double b) {
  return ScaleTraits<kMetric>::coefficient(a, b);
}
inline double ordinal_coefficient(double a, double b) {
  return ScaleTraits<kOrdinal>::coefficient(a, b);
}
inline double nominal_coefficient(double a, double b) {
  return ScaleTraits<kNominal>::coefficient(a, b);
}

// GDM_a's coefficient: each code of the list its own, any other NaN.
inline double comparison_coefficient(double a, double b, int scale) {
  switch (scale) {
#define ORVANDEL_SCALE_CASE(label, code) \
  case code:                            \
    return ScaleTraits<code>::coefficient(a, b);
    ORVANDEL_SCALES(ORVANDEL_SCALE_CASE)
#undef ORVANDEL_SCALE_CASE
    default:
      return standard_quiet_nan();
  }
}

}  // namespace orvandel
