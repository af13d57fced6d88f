// A double read as sign, odd integer and power of two, from its bit pattern
// alone: no floating-point operation, so nothing here depends on the
// rounding mode in force; and scaling by powers of two, exact in any
// rounding mode wherever the result is a normal double.
#pragma once

#include <cstdint>
#include <cstring>

namespace orvandel {

enum class DoubleKind { zero, finite, special };  // special: an infinity or a NaN

// |v| = odd * 2^exponent with odd odd (for a nonzero finite v).
struct Dyadic {
  std::uint64_t odd = 0;
  int exponent = 0;
  bool negative = false;
};

inline std::uint64_t double_bits(double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

inline int exponent_field(double v) { return static_cast<int>((double_bits(v) >> 52) & 0x7FF); }

inline DoubleKind decode(double v, Dyadic &out) {
  const std::uint64_t bits = double_bits(v);
  const int field = static_cast<int>((bits >> 52) & 0x7FF);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  if (field == 0x7FF) return DoubleKind::special;
  if (field == 0 && fraction == 0) return DoubleKind::zero;
  std::uint64_t significand = field != 0 ? fraction | (std::uint64_t{1} << 52) : fraction;
  int exponent = field != 0 ? field - 1075 : -1074;
  const int zeros = __builtin_ctzll(significand);
  out.odd = significand >> zeros;
  out.exponent = exponent + zeros;
  out.negative = (bits >> 63) != 0;
  return DoubleKind::finite;
}

inline int bit_length(std::uint64_t v) { return v == 0 ? 0 : 64 - __builtin_clzll(v); }

// 2^exponent as a double, for -1074 <= exponent <= 1023.
inline double power_of_two(int exponent) {
  const std::uint64_t bits = exponent >= -1022
                                 ? static_cast<std::uint64_t>(exponent + 1023) << 52
                                 : std::uint64_t{1} << (exponent + 1074);
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// v * 2^e in steps that stay within the range of power_of_two.
inline double times_power_of_two(double v, std::int64_t e) {
  while (e > 1000) {
    v *= power_of_two(1000);
    e -= 1000;
  }
  while (e < -1000) {
    v *= power_of_two(-1000);
    e += 1000;
  }
  return v * power_of_two(static_cast<int>(e));
}

}  // namespace orvandel
