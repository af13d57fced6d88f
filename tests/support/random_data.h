// Seeded test tables: ties, large offsets, a wide exponent range and the
// special values (NaN, infinities, signed zeros).
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace testing_support {

// Fills vectors of doubles from a seeded 64-bit Mersenne Twister. Tables and weights each start a
// generator of their own from the seed passed in, so a result depends only on the arguments and
// not on earlier calls. The raw draws are fixed by the C++ standard but the distributions'
// algorithms are not, so another standard library may give other values for the same seed.
enum class DataKind { small_integers, uniform, large_offset, wide_exponent, specials };

inline constexpr DataKind kDataKinds[] = {DataKind::small_integers, DataKind::uniform,
                                          DataKind::large_offset, DataKind::wide_exponent,
                                          DataKind::specials};

inline const char *data_kind_name(DataKind kind) {
  switch (kind) {
    case DataKind::small_integers: return "small_integers";
    case DataKind::uniform: return "uniform";
    case DataKind::large_offset: return "large_offset";
    case DataKind::wide_exponent: return "wide_exponent";
    case DataKind::specials: return "specials";
  }
  return "?";
}

enum class WeightKind { ones, positive, with_zeros, with_negatives };

inline constexpr WeightKind kWeightKinds[] = {WeightKind::ones, WeightKind::positive,
                                              WeightKind::with_zeros,
                                              WeightKind::with_negatives};

inline double random_value(DataKind kind, std::mt19937_64 &rng) {
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  switch (kind) {
    case DataKind::small_integers: return static_cast<double>(rng() % 4);
    case DataKind::uniform: return unit(rng) * 10.0;
    // Doubles near 1e9 lie 2^-23 apart, so the part that varies keeps only about 23 bits after the
    // point.
    case DataKind::large_offset: return 1.0e9 + unit(rng);
    case DataKind::wide_exponent: {
      // The exponent runs from -300 to 299: a square is at most 2^598, still well inside the range
      // of a double.
      const int exponent = static_cast<int>(rng() % 600) - 300;
      return std::ldexp(unit(rng), exponent);
    }
    case DataKind::specials: {
      const double inf = std::numeric_limits<double>::infinity();
      // Draws 6 to 11 fall to the default, so 7 of 12 values are ordinary and 3 of 12 are NaN or
      // infinite.
      switch (rng() % 12) {
        case 0: return std::numeric_limits<double>::quiet_NaN();
        case 1: return inf;
        case 2: return -inf;
        case 3: return 0.0;
        case 4: return -0.0;
        case 5: return 1.0;
        default: return unit(rng) * 4.0;
      }
    }
  }
  return 0.0;
}

inline std::vector<double> random_table(DataKind kind, std::ptrdiff_t count, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  // A zero or negative count gives an empty table instead of a huge size after the cast.
  std::vector<double> values(static_cast<std::size_t>(count > 0 ? count : 0));
  for (double &v : values) v = random_value(kind, rng);
  return values;
}

inline std::vector<double> random_weights(WeightKind kind, std::ptrdiff_t m, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> unit(0.0, 2.0);
  std::vector<double> w(static_cast<std::size_t>(m > 0 ? m : 0));
  for (std::size_t j = 0; j < w.size(); ++j) {
    switch (kind) {
      case WeightKind::ones: w[j] = 1.0; break;
      // The 0.1 keeps these weights away from zero.
      case WeightKind::positive: w[j] = 0.1 + unit(rng); break;
      case WeightKind::with_zeros: w[j] = (rng() % 3 == 0) ? 0.0 : unit(rng); break;
      case WeightKind::with_negatives: w[j] = unit(rng) - 1.0; break;
    }
  }
  return w;
}

}  // namespace testing_support
