// Tables for the correctly rounded distance: each data generator under
// each kind of weights, near-duplicate and identical rows, m = 1 to 50 and
// n past the kernels' tile edges.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace testing_support {

// Builds a fixed list of distance problems, each a table, its weights, a scale code and a name.
// The list is made by nested loops over data kind, weight kind and shape, and a running counter
// seeds every case. Inserting or reordering cases therefore changes the data of those after them.
// Metric kinds go with scale 1 and ordinal kinds with scale 2, and the size of a case decides
// which exact reference suits it.
enum class RoundedData {
  uniform, normal, offset, magnitudes, cauchy, near_duplicates, small_integers, huge,
  ordinal_levels, ordinal_specials
};

enum class RoundedWeights { unit, real, zeros, negative, fractions };

// Tables are stored by column: the value of row o in column j is x[j * n + o], and w holds one
// weight for each of the m columns.
struct RoundedCase {
  std::string name;
  int scale;
  std::ptrdiff_t n, m;
  std::vector<double> x, w;
  bool negative_weights;
};

inline const char *rounded_data_name(RoundedData kind) {
  switch (kind) {
    case RoundedData::uniform: return "uniform";
    case RoundedData::normal: return "normal";
    case RoundedData::offset: return "offset";
    case RoundedData::magnitudes: return "magnitudes";
    case RoundedData::cauchy: return "cauchy";
    case RoundedData::near_duplicates: return "near_duplicates";
    case RoundedData::small_integers: return "small_integers";
    case RoundedData::huge: return "huge";
    case RoundedData::ordinal_levels: return "ordinal_levels";
    case RoundedData::ordinal_specials: return "ordinal_specials";
  }
  return "?";
}

inline const char *rounded_weights_name(RoundedWeights kind) {
  switch (kind) {
    case RoundedWeights::unit: return "unit";
    case RoundedWeights::real: return "real";
    case RoundedWeights::zeros: return "zeros";
    case RoundedWeights::negative: return "negative";
    case RoundedWeights::fractions: return "fractions";
  }
  return "?";
}

// Draws every column first, then, for two of the kinds, overwrites some rows with copies of
// earlier ones. near_duplicates needs m of at least 1, since a column is picked modulo m.
inline std::vector<double> rounded_table(RoundedData kind, std::ptrdiff_t n, std::ptrdiff_t m,
                                         std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::normal_distribution<double> normal(0.0, 1.0);
  std::vector<double> x(static_cast<std::size_t>(n * m));
  const double inf = std::numeric_limits<double>::infinity();
  for (std::ptrdiff_t j = 0; j < m; ++j) {
    // Each column on a scale of its own, so that the per-column powers of
    // two differ.
    const double column_scale = std::ldexp(1.0, static_cast<int>(rng() % 41) - 20);
    for (std::ptrdiff_t o = 0; o < n; ++o) {
      double &v = x[static_cast<std::size_t>(j * n + o)];
      switch (kind) {
        case RoundedData::uniform: v = (2.0 * unit(rng) - 1.0) * 3.27 * column_scale; break;
        case RoundedData::normal: v = normal(rng) * column_scale; break;
        case RoundedData::offset: v = 1.0e9 + unit(rng); break;
        case RoundedData::magnitudes:
          v = (rng() % 2 ? 1.0 : -1.0) * std::pow(10.0, 12.0 * unit(rng) - 6.0);
          break;
        // The tangent of a uniform angle follows the Cauchy distribution, whose heavy tails put a
        // few huge values among ordinary ones.
        case RoundedData::cauchy: v = std::tan(3.141592653589793 * (unit(rng) - 0.5)); break;
        case RoundedData::near_duplicates: v = normal(rng); break;
        case RoundedData::small_integers: v = static_cast<double>(rng() % 5); break;
        // The square of a value this large overflows a double, so the distance cannot be had by
        // summing plain squares.
        case RoundedData::huge: v = (2.0 * unit(rng) - 1.0) * 1.5e300; break;
        case RoundedData::ordinal_levels: v = static_cast<double>(1 + rng() % 5); break;
        case RoundedData::ordinal_specials: {
          const std::uint64_t r = rng() % 9;
          // Draws 0, 1 and 2 give NaN and the infinities; draws 3 to 8 give 3, 0, 1, 2, 3, 0, so
          // ties are frequent.
          v = r == 0 ? std::numeric_limits<double>::quiet_NaN()
              : r == 1 ? inf
              : r == 2 ? -inf
              : static_cast<double>(r % 4);
          break;
        }
      }
    }
  }
  if (kind == RoundedData::near_duplicates || kind == RoundedData::ordinal_levels) {
    // Rows copied from earlier ones: some exactly, some with one value
    // moved by a few units in the last place or by 2^-30 of itself.
    for (std::ptrdiff_t o = 1; o < n; ++o) {
      // About a third of the rows stay as drawn. The source of a copy may itself be a copy, so
      // groups of more than two like rows arise.
      if (rng() % 3 == 0) continue;
      const std::ptrdiff_t from = static_cast<std::ptrdiff_t>(rng() % static_cast<std::uint64_t>(o));
      for (std::ptrdiff_t j = 0; j < m; ++j) x[j * n + o] = x[j * n + from];
      if (kind == RoundedData::ordinal_levels) continue;
      const std::ptrdiff_t j = static_cast<std::ptrdiff_t>(rng() % static_cast<std::uint64_t>(m));
      double &v = x[j * n + o];
      switch (rng() % 3) {
        // For an identical pair the cross sum equals both self sums, so the exact distance is 0.5
        // - 0.5 = 0, reached by full cancellation.
        case 0: break;  // identical
        case 1: v = std::nextafter(std::nextafter(v, inf), inf); break;
        case 2: v = v * (1.0 + std::ldexp(1.0, -30)); break;
      }
    }
  }
  return x;
}

inline std::vector<double> rounded_weights(RoundedWeights kind, std::ptrdiff_t m,
                                           std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<double> w(static_cast<std::size_t>(m));
  // None of these is exact in binary, so each weight carries a full significand; the list repeats
  // after five columns.
  static const double fractions[] = {0.3, 1.0 / 6.0, 0.7, 1.7, 0.1};
  for (std::ptrdiff_t j = 0; j < m; ++j) {
    double &v = w[static_cast<std::size_t>(j)];
    switch (kind) {
      case RoundedWeights::unit: v = 1.0; break;
      case RoundedWeights::real: v = 0.05 + 3.0 * unit(rng); break;
      // Columns 1, 4, 7 and so on get zero, so a table with a single column has no zero weight.
      case RoundedWeights::zeros: v = (j % 3 == 1) ? 0.0 : 0.05 + unit(rng); break;
      // The negative weights are at most 0.2 in size against at least 0.5 for the others, so the
      // weights' total stays positive.
      case RoundedWeights::negative: v = (j % 3 == 2) ? -0.2 * unit(rng) : 0.5 + unit(rng); break;
      case RoundedWeights::fractions: v = fractions[j % 5]; break;
    }
  }
  if (kind == RoundedWeights::zeros && m > 0 && w[0] == 0.0) w[0] = 1.0;
  return w;
}

// The table of cases. definition: small enough for the term-by-term
// reference; otherwise the closed forms.
inline std::vector<RoundedCase> all_rounded_cases() {
  struct Shape {
    std::ptrdiff_t n, m;
  };
  const Shape small[] = {{2, 1}, {3, 2}, {7, 1}, {13, 3}, {24, 50}};
  const Shape medium[] = {{70, 8}, {131, 1}, {150, 4}};
  const RoundedData metric[] = {RoundedData::uniform,        RoundedData::normal,
                                RoundedData::offset,         RoundedData::magnitudes,
                                RoundedData::cauchy,         RoundedData::near_duplicates,
                                RoundedData::small_integers, RoundedData::huge};
  const RoundedData ordinal[] = {RoundedData::ordinal_levels, RoundedData::ordinal_specials};
  const RoundedWeights weights[] = {RoundedWeights::unit, RoundedWeights::real,
                                    RoundedWeights::zeros, RoundedWeights::negative,
                                    RoundedWeights::fractions};
  std::vector<RoundedCase> cases;
  std::uint64_t seed = 1;
  // Appends one case and advances the seed. Table and weights use different multiples of it, so
  // that they do not start from the same generator state.
  auto add = [&](RoundedData data, int scale, RoundedWeights wk, Shape shape) {
    RoundedCase c;
    c.scale = scale;
    c.n = shape.n;
    c.m = shape.m;
    c.x = rounded_table(data, shape.n, shape.m, seed * 7919);
    c.w = rounded_weights(wk, shape.m, seed * 104729);
    // Set from the kind, not the values: with m of 1 or 2 no column reaches j % 3 == 2, and the
    // flag is still true.
    c.negative_weights = wk == RoundedWeights::negative;
    // The scale is left out of the name; no data kind appears under both scales, so names do not
    // clash.
    c.name = std::string(rounded_data_name(data)) + "_" + rounded_weights_name(wk) + "_n" +
             std::to_string(shape.n) + "_m" + std::to_string(shape.m);
    ++seed;
    cases.push_back(c);
  };
  for (RoundedData data : metric)
    for (RoundedWeights wk : weights) {
      for (const Shape &s : small) add(data, 1, wk, s);
      add(data, 1, wk, medium[seed % 3]);
    }
  // Each ordinal pair of data and weights runs on all eight shapes, which makes 2 * 5 * 8 = 80
  // cases.
  for (RoundedData data : ordinal)
    for (RoundedWeights wk : weights) {
      for (const Shape &s : small) add(data, 2, wk, s);
      for (const Shape &s : medium) add(data, 2, wk, s);
    }
  return cases;
}

// The limit is the largest n among the small shapes. The definition costs about m * n^3 steps:
// 691,200 for n = 24 and m = 50, but 13.5 million for n = 150 and m = 4. A new shape with n above
// 24 goes to the closed forms.
inline bool uses_definition(const RoundedCase &c) { return c.n <= 24; }

// Weights of both signs, where self-sums cancel to zero or nearly: small
// integer tables with integer, dyadic and decimal weights (metric and
// ordinal), and tables built to cancel exactly or to within 2^-300 with
// real values. Every case has a weight of each sign.
inline std::vector<RoundedCase> mixed_sign_cases() {
  std::vector<RoundedCase> cases;
  auto add = [&](std::string name, int scale, std::ptrdiff_t n, std::vector<double> x,
                 std::vector<double> w) {
    RoundedCase c;
    c.name = std::move(name);
    c.scale = scale;
    c.n = n;
    c.m = static_cast<std::ptrdiff_t>(w.size());
    c.x = std::move(x);
    c.w = std::move(w);
    c.negative_weights = true;
    cases.push_back(std::move(c));
  };
  // Object 1's self-sum is 0 (-2 + 4 + 0 - 2), object 2's -1, object 3's 5.
  add("zero_beside_both_signs", 1, 3, {1, 0, 1, 1, 1, 0, 0, 0, 0, 1, 0, 0}, {-2, 4, 1, -1});

  std::mt19937_64 rng(20240611);
  const char *weight_kinds[] = {"integer", "quarters", "tenths"};
  for (int scale : {1, 2})
    for (int kind = 0; kind < 3; ++kind)
      for (int t = 0; t < (kind == 0 ? 300 : 100); ++t) {
        const std::ptrdiff_t n = 3 + static_cast<std::ptrdiff_t>(rng() % 7);
        const std::ptrdiff_t m = 2 + static_cast<std::ptrdiff_t>(rng() % 4);
        std::vector<double> x(static_cast<std::size_t>(n * m)), w(static_cast<std::size_t>(m));
        for (double &v : x) v = static_cast<double>(rng() % 3);
        bool positive = false, negative = false;
        while (!positive || !negative) {
          positive = negative = false;
          for (double &v : w) {
            const double k = static_cast<double>(static_cast<int>(rng() % 9) - 4);
            v = kind == 0 ? k : kind == 1 ? k / 4.0 : k / 10.0;
            positive |= v > 0.0;
            negative |= v < 0.0;
          }
        }
        add(std::string(scale == 1 ? "metric" : "ordinal") + "_small_integers_" +
                weight_kinds[kind] + "_" + std::to_string(t),
            scale, n, std::move(x), std::move(w));
      }

  // Real values in columns that cancel: a column and its copy (or its
  // negation) under opposite weights, every self-sum and cross-sum 0; three
  // copies under 0.5, 0.25 and -0.75, the same; under 0.1, 0.2 and -0.3,
  // whose doubles do not cancel, every self-sum 2^-55 of its terms.
  std::normal_distribution<double> normal(0.0, 1.0);
  const std::ptrdiff_t n = 13;
  std::vector<double> column(static_cast<std::size_t>(n));
  for (double &v : column) v = normal(rng) * 3.27;
  auto copies = [&](std::vector<double> signs) {
    std::vector<double> x;
    for (double sign : signs)
      for (double v : column) x.push_back(sign * v);
    return x;
  };
  add("copy_under_opposite_weights", 1, n, copies({1, 1}), {0.7, -0.7});
  add("negation_under_opposite_weights", 1, n, copies({1, -1}), {1.3, -1.3});
  add("copies_under_weights_that_cancel", 1, n, copies({1, 1, 1}), {0.5, 0.25, -0.75});
  add("copies_under_weights_that_nearly_cancel", 1, n, copies({1, 1, 1}), {0.1, 0.2, -0.3});
  {
    std::vector<double> ranks(static_cast<std::size_t>(n));
    for (double &v : ranks) v = static_cast<double>(rng() % 4);
    std::vector<double> x = ranks;
    x.insert(x.end(), ranks.begin(), ranks.end());
    add("ordinal_copy_under_opposite_weights", 2, n, x, {0.3, -0.3});
    x.insert(x.end(), ranks.begin(), ranks.end());
    add("ordinal_copies_under_weights_that_nearly_cancel", 2, n, std::move(x), {0.1, 0.2, -0.3});
  }
  // A column and its copy with one zero moved to 2^-300: every self-sum
  // about 2^-299 of its terms, of the sign of the object's value (both
  // signs, or all positive).
  for (bool positive : {false, true}) {
    std::vector<double> x = column;
    if (positive)
      for (double &v : x) v = v < 0.0 ? -v : v;
    x[0] = 0.0;
    x.insert(x.end(), x.begin(), x.end());
    x[static_cast<std::size_t>(n)] = 0x1p-300;
    add(positive ? "nearly_cancelling_one_sign" : "nearly_cancelling_both_signs", 1, n,
        std::move(x), {1.0, -1.0});
  }
  // Objects 1, 4 and 5 at self-sum 0, the others' self-sums past a
  // double-double, the cross-sums of 1 with 2 and 3 zero: the second column
  // is the first with objects 2 and 3 swapped, and (n + 2) x_1 = x_2 + x_3
  // + sum x.
  add("zero_beside_wide_self_sums", 1, 5, {0, 0.7, 1.9, -1.4, -3.8, 0, 1.9, 0.7, -1.4, -3.8},
      {0.3, -0.3});
  return cases;
}

}  // namespace testing_support
