// What a harness draws from the fuzzer's bytes: small counts, scale codes
// near and far from the valid ones, a rounding mode, and doubles that are
// either special (signed zeros, infinities, NaN, subnormals, extremes) or any
// 64-bit pattern, NaN payloads and signalling NaNs included.
#pragma once

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "support/bits.h"
#include "support/rounding.h"

namespace fuzz_support {

inline double draw_value(FuzzedDataProvider &in) {
  // Few distinct values make ties and equal pairs common; raw patterns
  // reach every payload and exponent.
  static constexpr double kSpecial[] = {
      0.0, -0.0, 1.0, -1.0, 2.0, 0.5, 3.0,
      std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
      std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::denorm_min(),
      -DBL_MIN, DBL_MAX, -DBL_MAX, 1e300, 1e-300};
  constexpr int kSpecialCount = sizeof kSpecial / sizeof kSpecial[0];
  const int pick = in.ConsumeIntegralInRange<int>(0, kSpecialCount + 5);
  if (pick < kSpecialCount) return kSpecial[pick];
  return testing_support::from_bits(in.ConsumeIntegral<std::uint64_t>());
}

inline std::vector<double> draw_values(FuzzedDataProvider &in, std::ptrdiff_t count) {
  std::vector<double> values(static_cast<std::size_t>(count > 0 ? count : 0));
  for (double &v : values) v = draw_value(in);
  return values;
}

// Tables that the whole-table shortcut of fngdm takes or just misses: small
// integers times one power of two per table, the powers and spreads at or
// next to its bounds, now and then any value at all.
inline std::vector<double> draw_dyadic_values(FuzzedDataProvider &in, std::ptrdiff_t count) {
  static constexpr int kExponents[] = {0,   0,    0,   -1,  -3,  4,     -30,   25,
                                       51,  -537, -538, 485, 486, 970, 971, -1074};
  static constexpr std::int64_t kSpreads[] = {1, 3, 7, 100, 1 << 20, (1 << 25) + 1,
                                              std::int64_t{1} << 51};
  const int exponent = kExponents[in.ConsumeIntegralInRange<int>(0, 15)];
  const std::int64_t spread = kSpreads[in.ConsumeIntegralInRange<int>(0, 6)];
  std::vector<double> values(static_cast<std::size_t>(count > 0 ? count : 0));
  for (double &v : values) {
    if (in.ConsumeIntegralInRange<int>(0, 31) == 0) {
      v = draw_value(in);
      continue;
    }
    v = std::ldexp(static_cast<double>(in.ConsumeIntegralInRange<std::int64_t>(-spread, spread)),
                   exponent);
  }
  return values;
}

inline int draw_scale(FuzzedDataProvider &in) {
  static constexpr int kScales[] = {1, 2, 3, 1, 2, 0, 4, -1, -3, INT_MIN, INT_MAX};
  return kScales[in.ConsumeIntegralInRange<int>(0, sizeof kScales / sizeof kScales[0] - 1)];
}

inline const testing_support::RoundingMode &draw_rounding(FuzzedDataProvider &in) {
  constexpr int kModes = sizeof testing_support::kRoundingModes /
                         sizeof testing_support::kRoundingModes[0];
  return testing_support::kRoundingModes[in.ConsumeIntegralInRange<int>(0, kModes - 1)];
}

}  // namespace fuzz_support
