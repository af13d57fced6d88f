// Per-variable comparison coefficient, shared by GDM_a and the kernels.
#pragma once

#include <cstdint>
#include <cstring>

namespace orvandel {

enum ScaleCode : int { kMetric = 1, kOrdinal = 2, kNominal = 3 };

// The standard quiet NaN, bit for bit (sign clear, top fraction bit only).
inline double standard_quiet_nan() {
  const std::uint64_t bits = UINT64_C(0x7FF8000000000000);
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

inline double metric_coefficient(double a, double b) { return a - b; }

// Every comparison is ordered, so a NaN on either side falls through to -1.
inline double ordinal_coefficient(double a, double b) {
  if (a > b) return 1.0;
  if (a == b) return 0.0;
  return -1.0;
}

inline double nominal_coefficient(double a, double b) {
  return a == b ? 1.0 : -1.0;
}

inline double comparison_coefficient(double a, double b, int scale) {
  switch (scale) {
    case kMetric: return metric_coefficient(a, b);
    case kOrdinal: return ordinal_coefficient(a, b);
    case kNominal: return nominal_coefficient(a, b);
    default: return standard_quiet_nan();
  }
}

}  // namespace orvandel
