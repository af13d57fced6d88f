// Tables for the whole-table shortcut: integer and dyadic data and weights
// that take it, at sizes past each of its thresholds (the stack buffer, the
// groups of variables, the column tiles, the closing blocks), and tables just
// inside and just outside each exactness bound, each with the path it must
// take. Shared by the tests of every variant, of the threaded library and of
// the DLL.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace testing_support {

enum class ExpectedPath { literal, ordinal_shortcut, metric_shortcut };

inline const char *expected_path_name(ExpectedPath p) {
  switch (p) {
    case ExpectedPath::literal: return "literal";
    case ExpectedPath::ordinal_shortcut: return "ordinal_shortcut";
    case ExpectedPath::metric_shortcut: return "metric_shortcut";
  }
  return "?";
}

struct ShortcutCase {
  std::string name;
  int n, m, scale;
  std::vector<double> x, w;
  ExpectedPath path;
};

namespace shortcut_detail {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

inline std::vector<double> integers(int count, int low, int high, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_int_distribution<int> pick(low, high);
  std::vector<double> v(static_cast<std::size_t>(count));
  for (double &e : v) e = pick(rng);
  return v;
}

// Ordinal values with ties, NaN, both infinities and both zeros.
inline std::vector<double> ordinal_specials(int count, std::uint64_t seed) {
  static constexpr double kPool[] = {kNaN, kInf, -kInf, 0.0, -0.0, 1.0, 2.0, 2.5, -3.0};
  std::mt19937_64 rng(seed);
  std::vector<double> v(static_cast<std::size_t>(count));
  for (double &e : v) e = kPool[rng() % (sizeof kPool / sizeof kPool[0])];
  return v;
}

enum class Weights { unit, small_with_zeros, negative, mixed, dyadic };
constexpr Weights kWeightKinds[] = {Weights::unit, Weights::small_with_zeros, Weights::negative,
                                    Weights::mixed, Weights::dyadic};

inline const char *weights_name(Weights kind) {
  switch (kind) {
    case Weights::unit: return "unit";
    case Weights::small_with_zeros: return "small_with_zeros";
    case Weights::negative: return "negative";
    case Weights::mixed: return "mixed";
    case Weights::dyadic: return "dyadic";
  }
  return "?";
}

inline std::vector<double> weights(Weights kind, int m, std::uint64_t seed) {
  static constexpr double kSmall[] = {0.0, -0.0, 1.0, 2.0, 3.0, 4.0};
  static constexpr double kDyadic[] = {0.5, 0.125, 0.75, 3.0 / 1024, 2.25, 1.0};
  std::mt19937_64 rng(seed);
  std::vector<double> w(static_cast<std::size_t>(m));
  for (double &e : w) {
    switch (kind) {
      case Weights::unit: e = 1.0; break;
      case Weights::small_with_zeros: e = kSmall[rng() % 6]; break;
      case Weights::negative: e = -static_cast<double>(1 + rng() % 3); break;
      case Weights::mixed: e = static_cast<double>(static_cast<int>(rng() % 7) - 3); break;
      case Weights::dyadic: e = kDyadic[rng() % 6]; break;
    }
  }
  return w;
}

inline std::string size_name(int n, int m) {
  return "n" + std::to_string(n) + "_m" + std::to_string(m);
}

}  // namespace shortcut_detail

// Generated tables: every weight kind on the small sizes, one in turn on the
// large ones.
inline std::vector<ShortcutCase> generated_shortcut_cases() {
  using namespace shortcut_detail;
  struct Size {
    int n, m;
  };
  // 24 / 25: the stack buffer and the first sizes in the matrix (groups of
  // 2 or 3 variables there); 17 and 33 variables: several groups of 16;
  // 65, 67, 130, 200: several column tiles of 64 and closing blocks of 32.
  static constexpr Size kSizes[] = {{2, 1},   {2, 4},  {3, 3},   {5, 8},   {9, 2},
                                    {24, 17}, {24, 3}, {25, 3},  {25, 17}, {31, 5},
                                    {40, 33}, {65, 8}, {67, 2},  {130, 17}, {200, 8}};
  std::vector<ShortcutCase> cases;
  int index = 0;
  for (const Size &s : kSizes) {
    const int cells = s.n * s.m;
    ++index;
    for (int wk = 0; wk < 5; ++wk) {
      if (s.n > 9 && wk != index % 5) continue;
      const Weights kind = kWeightKinds[wk];
      const std::uint64_t seed = 1000u * static_cast<unsigned>(s.n) + 10u * s.m + wk;
      const std::vector<double> w = weights(kind, s.m, seed);
      const std::string tail = size_name(s.n, s.m) + "_" + weights_name(kind);
      cases.push_back({"ordinal_levels_" + tail, s.n, s.m, 2, integers(cells, 1, 5, seed + 1), w,
                       ExpectedPath::ordinal_shortcut});
      cases.push_back({"ordinal_specials_" + tail, s.n, s.m, 2, ordinal_specials(cells, seed + 2),
                       w, ExpectedPath::ordinal_shortcut});
      cases.push_back({"metric_1_to_7_" + tail, s.n, s.m, 1, integers(cells, 1, 7, seed + 3), w,
                       ExpectedPath::metric_shortcut});
      std::vector<double> wide = integers(cells, -1000, 1000, seed + 4);
      for (std::size_t e = 0; e < wide.size(); e += 7) wide[e] = -0.0;
      cases.push_back({"metric_wide_with_minus_zero_" + tail, s.n, s.m, 1, wide, w,
                       ExpectedPath::metric_shortcut});
      std::vector<double> eighths = integers(cells, -40, 40, seed + 5);
      for (double &e : eighths) e = e / 8 + 1.0e6;
      cases.push_back({"metric_offset_eighths_" + tail, s.n, s.m, 1, eighths, w,
                       ExpectedPath::metric_shortcut});
    }
  }
  return cases;
}

// Hand-made tables at the edges of the exactness conditions.
inline std::vector<ShortcutCase> boundary_shortcut_cases() {
  using namespace shortcut_detail;
  const auto O = ExpectedPath::ordinal_shortcut, M = ExpectedPath::metric_shortcut,
             L = ExpectedPath::literal;
  std::vector<ShortcutCase> cases;
  const std::vector<double> levels5 = integers(5 * 3, 0, 3, 7), levels3 = {1, 2, 2, 5, 5, 1};

  // Ordinal: n = 4 (a NaN object's self-sum has four terms per variable):
  // n * sum |w| / unit at 2^53 exactly, and one unit more.
  const double p51 = std::ldexp(1.0, 51);
  const std::vector<double> levels4 = {1, kNaN, 2, 1, 3, 3, kNaN, -kInf};
  cases.push_back({"ordinal_weight_sum_at_bound", 4, 2, 2, levels4, {p51 - 1, 1}, O});
  cases.push_back({"ordinal_weight_sum_past_bound", 4, 2, 2, levels4, {p51 - 1, 2}, L});
  cases.push_back({"ordinal_weight_unit_at_bound", 5, 3, 2, levels5,
                   {std::ldexp(1.0, 970), std::ldexp(3.0, 970), 0.0}, O});
  cases.push_back({"ordinal_weight_unit_past_bound", 5, 3, 2, levels5,
                   {std::ldexp(1.0, 971), std::ldexp(3.0, 971), 0.0}, L});
  cases.push_back({"ordinal_subnormal_weights", 5, 3, 2, levels5,
                   {DBL_TRUE_MIN, -3 * DBL_TRUE_MIN, 0.0}, O});
  // 0.1 is 0xccccccccccccd * 2^-55: n times that stays within 2^53 units
  // for n = 2, not for n = 3.
  cases.push_back({"ordinal_tenth_two_objects", 2, 2, 2, {1, 2, 2, 1}, {0.1, 0.0}, O});
  cases.push_back({"ordinal_tenth_three_objects", 3, 2, 2, levels3, {0.1, 0.0}, L});
  cases.push_back({"ordinal_nan_weight", 5, 3, 2, levels5, {1, kNaN, 1}, L});
  cases.push_back({"ordinal_infinite_weight", 5, 3, 2, levels5, {1, 2, -kInf}, L});
  cases.push_back({"ordinal_all_weights_zero", 5, 3, 2, levels5, {0.0, -0.0, 0.0}, O});
  cases.push_back({"ordinal_no_variables", 5, 0, 2, {}, {}, O});
  // Self-sums of +-0 beside nonzero ones (the sign of zero reaches the
  // distance as +-inf): weights 1 and -1, S_o = e_o2 - e_o1 = 0, 0, 1, 1, 0.
  cases.push_back({"ordinal_zero_self_sums", 5, 2, 2, {1, 2, 3, 4, 5, 1, 2, 3, 3, 5}, {1, -1}, O});
  cases.push_back({"ordinal_zero_self_sums_minus_zero_weight", 5, 3, 2,
                   {1, 2, 3, 4, 5, 1, 2, 3, 3, 5, 4, 4, 4, 4, 4}, {1, -1, -0.0}, O});

  // Metric (L): (n - 1) * Q^2 = 8 * (2^25)^2 = 2^53 at n = 9 (units of 1,
  // weight 1), while (3n + 3) * H^2 = 30 * 2^48 stays inside.
  {
    std::vector<double> x = {0, 1, 2, 3, std::ldexp(1.0, 25), 5, 6, 7, 8};
    cases.push_back({"metric_literal_bound_at", 9, 1, 1, x, {1}, M});
    x[4] += 1;
    cases.push_back({"metric_literal_bound_past", 9, 1, 1, x, {1}, L});
    // The powers of two of the weight and the values do not count.
    for (double &v : x) v = std::ldexp(v, -30);
    x[4] -= std::ldexp(1.0, -30);
    cases.push_back({"metric_literal_bound_at_scaled", 9, 1, 1, x, {std::ldexp(1.0, 40)}, M});
  }
  // Metric (C): (3n + 3) * H^2 <= 2^53 with H the half range, n = 3, where
  // (n - 1) * Q^2 = 8 * H^2 stays inside.
  {
    const double h = std::floor(std::sqrt(std::ldexp(1.0, 53) / 12));
    cases.push_back({"metric_closed_form_bound_at", 3, 1, 1, {0, 2 * h, 1}, {1}, M});
    cases.push_back({"metric_closed_form_bound_past", 3, 1, 1, {0, 2 * h + 2, 1}, {1}, L});
  }
  // The unit 2^(2u + e) of the terms within [2^-1074, 2^970].
  {
    std::vector<double> ints = integers(5 * 2, -3, 3, 11);
    ints[0] = 1;
    ints[5] = 1;
    ints[6] = -2;
    std::vector<double> low = ints, low_past = ints, high = ints, high_past = ints;
    for (double &v : low) v = std::ldexp(v, -537);
    for (double &v : low_past) v = std::ldexp(v, -538);
    for (double &v : high) v = std::ldexp(v, 485);
    for (double &v : high_past) v = std::ldexp(v, 486);
    cases.push_back({"metric_unit_at_lowest", 5, 2, 1, low, {1, 0}, M});
    cases.push_back({"metric_unit_past_lowest", 5, 2, 1, low_past, {1, 0}, L});
    cases.push_back({"metric_unit_at_highest", 5, 2, 1, high, {1, 1}, M});
    cases.push_back({"metric_unit_past_highest", 5, 2, 1, high_past, {1, 1}, L});
    std::vector<double> halves = ints;
    for (double &v : halves) v += 0.5;
    cases.push_back({"metric_subnormal_weight", 5, 2, 1, ints, {DBL_TRUE_MIN, 3 * DBL_TRUE_MIN}, M});
    cases.push_back({"metric_subnormal_weight_on_halves", 5, 2, 1, halves, {DBL_TRUE_MIN, 3 * DBL_TRUE_MIN}, L});
  }
  // Values too far from their range's unit.
  cases.push_back({"metric_range_past_2_53", 3, 1, 1, {1, std::ldexp(1.0, 54), 3}, {1}, L});
  // Zero weights: the column's values need only be finite with finite
  // differences.
  {
    std::vector<double> x = integers(6 * 3, 0, 9, 13);
    x[6] = 0.1;
    x[7] = -1e300;
    x[8] = std::ldexp(1.0, 1021);
    cases.push_back({"metric_zero_weight_real_column", 6, 3, 1, x, {1, 0.0, 2}, M});
    x[9] = kInf;
    cases.push_back({"metric_zero_weight_infinite_value", 6, 3, 1, x, {1, 0.0, 2}, L});
    x[9] = 1;
    x[10] = DBL_MAX;
    x[11] = -DBL_MAX;
    cases.push_back({"metric_zero_weight_overflowing_difference", 6, 3, 1, x, {1, -0.0, 2}, L});
  }
  {
    std::vector<double> x = integers(6 * 3, 0, 9, 14);
    x[13] = kNaN;
    cases.push_back({"metric_nan_value", 6, 3, 1, x, {1, 2, 3}, L});
    std::vector<double> reals = x;
    reals[13] = 2.3;
    cases.push_back({"metric_real_value", 6, 3, 1, reals, {1, 2, 3}, L});
    reals[13] = 2;
    cases.push_back({"metric_tenth_weight", 6, 3, 1, reals, {1, 0.1, 3}, L});
    cases.push_back({"metric_nan_weight", 6, 3, 1, reals, {1, kNaN, 3}, L});
  }
  cases.push_back({"metric_constant_columns", 5, 2, 1, {3, 3, 3, 3, 3, -0.0, 0, 0, -0.0, 0},
                   {1, 2}, M});
  cases.push_back({"metric_constant_and_varying", 5, 2, 1, {3, 3, 3, 3, 3, 1, 4, 0, 2, 9},
                   {1, 2}, M});
  cases.push_back({"metric_all_weights_zero", 5, 3, 1, levels5, {0.0, -0.0, 0.0}, M});
  // Column 2 is column 1 with two values swapped, weights 1 and -1:
  // S_o = 8, -8, +-0, +-0.
  cases.push_back({"metric_zero_self_sums", 4, 2, 1, {0, 1, 2, 3, 1, 0, 2, 3}, {1, -1}, M});
  // Scale codes outside 1 and 2 never take the shortcut.
  cases.push_back({"undefined_scale", 5, 3, 0, levels5, {1, 1, 1}, L});
  return cases;
}

inline std::vector<ShortcutCase> all_shortcut_cases() {
  std::vector<ShortcutCase> cases = generated_shortcut_cases();
  for (ShortcutCase &c : boundary_shortcut_cases()) cases.push_back(std::move(c));
  return cases;
}

}  // namespace testing_support
