// Bit-for-bit comparison of doubles, any NaN equal to any NaN.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace testing_support {

inline std::uint64_t bits_of(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

inline double from_bits(std::uint64_t bits) {
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

inline bool same_bits(double a, double b) {
  return (std::isnan(a) && std::isnan(b)) || bits_of(a) == bits_of(b);
}

inline std::string describe(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g [0x%016llx]", value,
                static_cast<unsigned long long>(bits_of(value)));
  return text;
}

// Every element equal as same_bits; names the first difference.
inline ::testing::AssertionResult same_array(const std::vector<double> &expected,
                                             const std::vector<double> &actual) {
  if (expected.size() != actual.size())
    return ::testing::AssertionFailure() << "sizes " << expected.size() << " and " << actual.size();
  for (std::size_t e = 0; e < expected.size(); ++e)
    if (!same_bits(expected[e], actual[e]))
      return ::testing::AssertionFailure() << "element " << e << ": expected "
                                           << describe(expected[e]) << ", got "
                                           << describe(actual[e]);
  return ::testing::AssertionSuccess();
}

// An output cell the routine must not touch keeps this signalling-free NaN
// with a recognisable payload.
inline double marker() { return from_bits(0x7FF4DEADBEEF0001ull | 0x0008000000000000ull); }

inline bool is_marker(double value) { return bits_of(value) == bits_of(marker()); }

}  // namespace testing_support
