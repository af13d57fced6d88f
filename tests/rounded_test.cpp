// The correctly rounded distance against a multiple-precision reference:
// every pair of every table of cases, on every kernel set and under every
// rounding mode (correctly rounded to nearest, faithful in the directed
// modes); identical rows exactly +0, symmetry bit for bit, the same bits
// from every kernel set; the edge rules cell by cell against fngdm.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dispatch/isa.h"
#include "dispatch/kernel_table.h"
#include "engine/rounded.h"
#include "orvandel.h"
#include "support/bits.h"
#include "support/mpfr_reference.h"
#include "support/rounded_cases.h"
#include "support/rounding.h"

namespace {

using orvandel::Isa;
using testing_support::Big;
using testing_support::RoundedCase;

// Marks cells that have not been written. The tests use it to confirm that the diagonal is left
// alone.
constexpr double kSentinel = -12345.678;

// Every kernel set this processor runs.
std::vector<Isa> rounded_variants() {
  std::vector<Isa> list;
  for (Isa v : orvandel::kAllIsas)
    if (orvandel::isa_supported(v)) list.push_back(v);
  return list;
}

// The flag is an output of the rounded routine itself; run_fngdm derives the same flag from errno
// so that the two can be compared.
struct Outcome {
  std::vector<double> d;
  bool domain_error = false;
};

Outcome run_rounded(Isa variant, const double *x, std::ptrdiff_t n, std::ptrdiff_t m,
                int scale, const double *w) {
  Outcome run;
  run.d.assign(static_cast<std::size_t>(n * n), kSentinel);
  const orvandel::GdmInput in{x, n, m, w, scale};
  EXPECT_TRUE(orvandel::gdm_rounded_matrix(orvandel::kernel_set(variant).rounded, in, run.d.data(),
                                           run.domain_error));
  return run;
}

Outcome run_rounded(Isa variant, const RoundedCase &c) {
  return run_rounded(variant, c.x.data(), c.n, c.m, c.scale, c.w.data());
}

// Built on first use and then kept, so the parameter range, the test names and the test bodies all
// index the same list.
const std::vector<RoundedCase> &cases() {
  static const std::vector<RoundedCase> all = testing_support::all_rounded_cases();
  return all;
}

// Whether a zero self-sum comes out -0: fngdm's sums start at +0 and each
// term has its weight's sign, so only rounding downward with a weight whose
// sign bit is set.
bool negative_zero(const RoundedCase &c, int mode) {
  if (mode != FE_DOWNWARD) return false;
  for (double w : c.w)
    if (std::signbit(w)) return true;
  return false;
}

// A pair beside a zero self-sum or between self-sums of opposite signs:
// fngdm's closing on the exact sums, 0.5 - C / (2 sqrt(S_i S_k)) with the
// zero's sign from negative_zero, which takes only their signs.
bool special_pair(const testing_support::ExactSums &sums, std::ptrdiff_t i, std::ptrdiff_t k) {
  const int si = mpfr_sgn(sums.self[i].get()), sk = mpfr_sgn(sums.self[k].get());
  return si == 0 || sk == 0 || si * sk < 0;
}

double exact_closing(const testing_support::ExactSums &sums, std::ptrdiff_t i, std::ptrdiff_t k,
                     bool negative_zero) {
  const int si = mpfr_sgn(sums.self[i].get()), sk = mpfr_sgn(sums.self[k].get());
  if (si * sk < 0) return std::numeric_limits<double>::quiet_NaN();
  auto sum = [&](int sign) {
    return sign != 0 ? static_cast<double>(sign) : negative_zero ? -0.0 : 0.0;
  };
  const double root = std::sqrt(sum(si) * sum(sk));
  const double cross = static_cast<double>(mpfr_sgn(sums.cross[i * sums.n + k].get()));
  return 0.5 - cross / (root + root);
}

// The reference once, then every kernel set under every mode: every pair
// correctly rounded to nearest, faithful in the directed modes (with
// negative weights, within 2^-95 of the terms' magnitudes), the pairs
// beside a zero or between opposite self-sums as fngdm closes the exact
// sums, EDOM where a pair's self-sums have opposite signs.
void expect_exact(const RoundedCase &c) {
  testing_support::ExactPrecision precision(
      testing_support::exact_bits(c.x.data(), c.n * c.m, c.w.data(), c.m));
  const testing_support::ExactSums sums =
      testing_support::uses_definition(c)
          ? testing_support::definition_sums(c.x.data(), c.n, c.m, c.scale, c.w.data())
          : testing_support::closed_form_sums(c.x.data(), c.n, c.m, c.scale, c.w.data());
  std::vector<Big> exact(static_cast<std::size_t>(c.n * c.n));
  bool opposite = false;
  for (std::ptrdiff_t i = 0; i < c.n; ++i)
    for (std::ptrdiff_t k = i + 1; k < c.n; ++k) {
      testing_support::exact_distance(sums, i, k, exact[i * c.n + k]);
      opposite |= mpfr_sgn(sums.self[i].get()) * mpfr_sgn(sums.self[k].get()) < 0;
    }

  for (Isa variant : rounded_variants())
    for (const testing_support::RoundingMode &mode : testing_support::kRoundingModes) {
      SCOPED_TRACE(std::string(orvandel::isa_name(variant)) + " " + mode.name);
      Outcome run;
      {
        testing_support::ScopedRounding rounding(mode.mode);
        run = run_rounded(variant, c);
      }
      EXPECT_EQ(run.domain_error, opposite);
      int failures = 0;
      for (std::ptrdiff_t i = 0; i < c.n && failures < 5; ++i) {
        ASSERT_EQ(testing_support::bits_of(run.d[i * c.n + i]),
                  testing_support::bits_of(kSentinel));
        for (std::ptrdiff_t k = i + 1; k < c.n && failures < 5; ++k) {
          const double d = run.d[i * c.n + k];
          const Big &e = exact[i * c.n + k];
          ASSERT_EQ(testing_support::bits_of(d), testing_support::bits_of(run.d[k * c.n + i]))
              << "pair " << i << "," << k;
          if (special_pair(sums, i, k)) {
            const double want = exact_closing(sums, i, k, negative_zero(c, mode.mode));
            const bool ok = std::isnan(want) ? std::isnan(d) : d == want;
            if (!ok) {
              ++failures;
              ADD_FAILURE() << "pair " << i << "," << k << ": got " << testing_support::describe(d)
                            << ", the closing on the exact sums " << testing_support::describe(want);
            }
            continue;
          }
          if (!mpfr_number_p(e.get())) {
            if (!std::isnan(d)) ++failures;
            EXPECT_TRUE(std::isnan(d)) << "pair " << i << "," << k;
            continue;
          }
          // With negative weights the error is measured against the terms'
          // magnitudes, not the result.
          const bool ok = (mode.mode == FE_TONEAREST ? testing_support::correctly_rounded(d, e)
                                                     : testing_support::within_one_ulp(d, e)) ||
                          (c.negative_weights &&
                           testing_support::scaled_error_log2(d, e, sums, i, k) < -95.0);
          if (!ok) {
            ++failures;
            ADD_FAILURE() << "pair " << i << "," << k << ": got " << testing_support::describe(d)
                          << ", exact " << mpfr_get_d(e.get(), MPFR_RNDN);
          }
        }
      }
    }
}

// The parameter is an index into cases(), not the case itself, so tables are not copied into each
// test instance.
class RoundedAccuracy : public ::testing::TestWithParam<std::size_t> {};

TEST_P(RoundedAccuracy, EveryPairAgainstTheExactValue) { expect_exact(cases()[GetParam()]); }

// GoogleTest builds the test name from this string, so each case name must be unique and hold only
// letters, digits and underscores.
std::string case_name(const ::testing::TestParamInfo<std::size_t> &info) {
  return cases()[info.param].name;
}

// Range leaves out its upper bound, so the indices run from 0 to size - 1.
INSTANTIATE_TEST_SUITE_P(Cases, RoundedAccuracy, ::testing::Range<std::size_t>(0, cases().size()),
                         case_name);

// Weights of both signs: self-sums exactly zero (+0 or -0 by the mode, as
// fngdm's sums end), of both signs, nearly zero, and cross-sums exactly
// zero beside a zero self-sum.
TEST(RoundedMixedSigns, EveryPairAgainstTheExactSums) {
  for (const RoundedCase &c : testing_support::mixed_sign_cases()) {
    SCOPED_TRACE(c.name);
    expect_exact(c);
    if (::testing::Test::HasFailure()) break;
  }
}

// Under round-to-nearest the products are exact on every kernel set, so the
// sets agree bit for bit.
TEST(RoundedVariants, SameBitsOnEveryKernelSet) {
  const std::vector<Isa> variants = rounded_variants();
  for (const RoundedCase &c : cases()) {
    // The first supported set serves as the yardstick. It is also run again inside the loop, which
    // shows that a repeated run gives the same bits.
    const Outcome first = run_rounded(variants.front(), c);
    for (Isa variant : variants) {
      const Outcome other = run_rounded(variant, c);
      for (std::size_t e = 0; e < first.d.size(); ++e)
        ASSERT_TRUE(testing_support::same_bits(first.d[e], other.d[e]))
            << c.name << " " << orvandel::isa_name(variant) << " cell " << e;
      EXPECT_EQ(first.domain_error, other.domain_error) << c.name;
    }
  }
}

// Rows equal in every variable are at distance +0 exactly, in every mode;
// rows one unit in the last place apart are not.
TEST(RoundedIdenticalRows, ExactlyZero) {
  for (int scale : {1, 2}) {
    const std::ptrdiff_t n = 150, m = 5;
    std::vector<double> x = testing_support::rounded_table(
        scale == 1 ? testing_support::RoundedData::normal
                   : testing_support::RoundedData::ordinal_levels,
        n, m, 99);
    // Columns are contiguous, so x[j * n + 77] is variable j of object 77. Objects 77 and 140
    // become copies of object 3, which gives three identical pairs.
    for (std::ptrdiff_t j = 0; j < m; ++j) {
      x[j * n + 77] = x[j * n + 3];
      x[j * n + 140] = x[j * n + 3];
    }
    const std::vector<double> w = {0.3, 1.0 / 6.0, 0.7, 1.7, 1e-3};
    for (Isa variant : rounded_variants())
      for (const testing_support::RoundingMode &mode : testing_support::kRoundingModes) {
        testing_support::ScopedRounding rounding(mode.mode);
        const Outcome run = run_rounded(variant, x.data(), n, m, scale, w.data());
        for (auto [i, k] : {std::pair<int, int>{3, 77}, {3, 140}, {77, 140}}) {
          // All bits zero means +0; a result of -0 has its sign bit set and would fail. The
          // comparison is on integers, so the rounding mode still in force does not affect it.
          EXPECT_EQ(testing_support::bits_of(run.d[i * n + k]), 0u) << mode.name;
          EXPECT_EQ(testing_support::bits_of(run.d[k * n + i]), 0u) << mode.name;
        }
      }
  }
}

// fngdm's matrix and errno, for comparison cell by cell.
Outcome run_fngdm(const std::vector<double> &x, int n, int m, int scale,
              const std::vector<double> &w) {
  Outcome run;
  // At least one cell is allocated, so fngdm gets a real pointer even when n is 0.
  run.d.assign(static_cast<std::size_t>(n > 0 ? n * n : 1), kSentinel);
  // Cleared first, so an EDOM seen afterwards must come from this call.
  errno = 0;
  fngdm(x.data(), &n, &m, &scale, w.data(), run.d.data());
  run.domain_error = errno == EDOM;
  return run;
}

// Values are listed column by column. In metric_nan, with n = 4, the sixth value is variable 1 of
// object 1, counting from 0.
struct EdgeCase {
  const char *name;
  int n, m, scale;
  std::vector<double> x, w;
};

// By the usual formula a constant table has zero self-sums, so its pairs are 0 / 0: NaN without a
// domain error. In all_negative the self-sums are -10, -4 and -10, whose products are positive, so
// the square root is still defined. A zero weight does not hide a NaN, because NaN times 0 is NaN.
std::vector<EdgeCase> edge_cases() {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  return {
      {"no_variables", 3, 0, 1, {}, {}},
      {"no_variables_ordinal", 3, 0, 2, {}, {}},
      {"one_object", 1, 2, 1, {1.0, 2.0}, {1.0, 1.0}},
      {"no_objects", 0, 2, 1, {}, {1.0, 1.0}},
      {"metric_nan", 4, 2, 1, {1, 2, 3, 4, 5, nan, 7, 8}, {1.0, 1.0}},
      {"metric_nan_zero_weight", 4, 2, 1, {1, 2, 3, 4, 5, nan, 7, 8}, {1.0, 0.0}},
      {"metric_infinity", 4, 2, 1, {1, 2, 3, 4, 5, 6, -inf, 8}, {1.0, 0.5}},
      {"nan_weight", 3, 2, 1, {1, 2, 3, 4, 5, 7}, {1.0, nan}},
      {"infinite_weight_ordinal", 3, 2, 2, {1, 2, 3, 4, 5, 7}, {inf, 1.0}},
      {"constant_table", 4, 2, 1, {2, 2, 2, 2, -1, -1, -1, -1}, {1.0, 2.0}},
      {"constant_table_ordinal", 4, 2, 2, {2, 2, 2, 2, -1, -1, -1, -1}, {1.0, 2.0}},
      {"zero_weights", 3, 2, 1, {1, 2, 3, 4, 5, 7}, {0.0, -0.0}},
      {"zero_weights_ordinal", 3, 2, 2, {1, 2, 3, 4, 5, 7}, {0.0, 0.0}},
      // Self-sums of both signs: NaN and EDOM between them.
      {"mixed_signs", 4, 2, 1, {0, 1, 2, 10, 0, 5, 0, 5}, {1.0, -1.0}},
      {"mixed_signs_ordinal", 4, 2, 2, {0, 1, 2, 3, 0, 0, 5, 5}, {1.0, -1.0}},
      {"all_negative", 3, 1, 1, {0, 1, 2}, {-2.0}},
      {"ordinal_specials", 5, 2, 2, {nan, inf, -inf, 1, nan, 1, 2, nan, -0.0, 0.0}, {0.3, 0.7}},
      {"unknown_scale_zero", 3, 1, 0, {1, 2, 3}, {1.0}},
      {"unknown_scale_four", 3, 1, 4, {1, 2, 3}, {1.0}},
      {"unknown_scale_negative", 3, 1, -1, {1, 2, 3}, {1.0}},
      {"two_objects", 2, 2, 1, {0.1, 0.7, 3.0, 3.0}, {0.3, 1.0}},
      {"three_objects", 3, 1, 1, {0, 1, 2}, {1.0}},
      {"three_objects_ordinal", 3, 1, 2, {0, 1, 2}, {1.0}},
  };
}

class RoundedEdges : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(RoundedEdges, CellByCellAsFngdm) {
  const EdgeCase &c = GetParam();
  // Computed once, outside the loop over modes, so every kernel set and mode is held to the same
  // matrix from the mode in force at the start.
  const Outcome literal = run_fngdm(c.x, c.n, c.m, c.scale, c.w);
  for (Isa variant : rounded_variants())
    for (const testing_support::RoundingMode &mode : testing_support::kRoundingModes) {
      SCOPED_TRACE(std::string(orvandel::isa_name(variant)) + " " + mode.name);
      Outcome rounded;
      {
        testing_support::ScopedRounding rounding(mode.mode);
        rounded = run_rounded(variant, c.x.data(), c.n, c.m, c.scale, c.w.data());
      }
      // With no objects there are no cells to compare: rounded.d is empty while literal.d holds
      // one spare cell. The call above has still checked that the routine accepts n = 0.
      if (c.n <= 0) continue;
      EXPECT_EQ(rounded.domain_error, literal.domain_error);
      for (int e = 0; e < c.n * c.n; ++e) {
        const double a = rounded.d[e], b = literal.d[e];
        // NaN, infinity and untouched cells go through same_bits, since EXPECT_NEAR fails on NaN
        // and a tolerance means nothing for a sentinel.
        if (std::isnan(b) || std::isinf(b) || b == kSentinel) {
          EXPECT_TRUE(testing_support::same_bits(a, b)) << "cell " << e << ": "
                                                        << testing_support::describe(a) << " vs "
                                                        << testing_support::describe(b);
        } else {
          // The tolerance leaves room for rounding in fngdm's long sums and for the directed modes
          // of the other side. For b = 0.5 it is 1.5e-14.
          EXPECT_NEAR(a, b, 1e-14 * (1.0 + std::fabs(b))) << "cell " << e;
        }
      }
    }
}

// Here the parameter is the whole case, so its name is read directly instead of through cases().
INSTANTIATE_TEST_SUITE_P(Cases, RoundedEdges, ::testing::ValuesIn(edge_cases()),
                         [](const ::testing::TestParamInfo<EdgeCase> &info) {
                           return std::string(info.param.name);
                         });

// Where the literal order overflows to NaN, the true value: one column
// near 1e300, and columns past 2^1000 (which are scaled down before they are
// centred, their weights up by the same power) beside ordinary ones and
// beside each other.
TEST(RoundedHugeValues, FiniteWhereTheLiteralOrderOverflows) {
  struct Huge {
    const char *name;
    int n, m;
    std::vector<double> x, w;
  };
  const Huge tables[] = {
      {"one_column", 4, 1, {1e300, -1e300, 3e299, 1.5e300}, {1.0}},
      {"beside_an_ordinary_column", 4, 2, {1e305, -1e305, 3e304, 1.5e305, 1, 2, 5, 3}, {1.0, 1.0}},
      {"two_scales_past_2_1000", 5, 3,
       {1e305, -1e305, 3e304, 1.5e305, 0, 7e302, 1e303, -2e303, 5e302, 0, 1, 2, 5, 3, 4},
       {1.0, 30.0, 1e300}},
  };
  for (const Huge &t : tables) {
    SCOPED_TRACE(t.name);
    const Outcome literal = run_fngdm(t.x, t.n, t.m, 1, t.w);
    EXPECT_TRUE(std::isnan(literal.d[1]));
    testing_support::ExactPrecision precision(
        testing_support::exact_bits(t.x.data(), t.n * t.m, t.w.data(), t.m));
    const testing_support::ExactSums sums =
        testing_support::definition_sums(t.x.data(), t.n, t.m, 1, t.w.data());
    for (Isa variant : rounded_variants()) {
      const Outcome rounded = run_rounded(variant, t.x.data(), t.n, t.m, 1, t.w.data());
      for (int i = 0; i < t.n; ++i)
        for (int k = i + 1; k < t.n; ++k) {
          Big e;
          testing_support::exact_distance(sums, i, k, e);
          EXPECT_TRUE(testing_support::correctly_rounded(rounded.d[i * t.n + k], e))
              << orvandel::isa_name(variant) << " " << i << "," << k << ": "
              << testing_support::describe(rounded.d[i * t.n + k]) << " vs "
              << mpfr_get_d(e.get(), MPFR_RNDN);
        }
      EXPECT_FALSE(rounded.domain_error);
    }
  }
}

// Weights and columns at the ends of the range of double: the powers of
// two that scale them keep every product finite and exact.
TEST(RoundedExtremeScales, CorrectlyRoundedWhereTheLiteralOrderOverOrUnderflows) {
  struct Extreme {
    const char *name;
    int scale;
    std::vector<double> w;
    std::vector<double> column_scale;  // per column, times normal values
  };
  // In huge_values_tiny_weight a difference near 1e290 squares to about 1e580, which overflows,
  // while the weighted square is near 1e290 and fits. So the order and scaling of the products
  // decide whether a pair survives.
  const Extreme extremes[] = {
      {"weights_1e300_1e-300", 1, {1e300, 1e-300, 1.0}, {1.0, 1.0, 1.0}},
      {"subnormal_column", 1, {1.0, 1.0}, {1e-310, 1.0}},
      {"tiny_values_huge_weight", 1, {1e200, 1.0}, {1e-200, 1e-3}},
      {"huge_values_tiny_weight", 1, {1e-290, 1.0}, {1e290, 1.0}},
      {"ordinal_weights_1e300_1e-300", 2, {1e300, 1e-300, 0.3}, {1.0, 1.0, 1.0}},
  };
  const std::ptrdiff_t n = 11;
  for (const Extreme &e : extremes) {
    SCOPED_TRACE(e.name);
    // The number of weights sets the number of variables, so w and column_scale must have equal
    // lengths in each entry.
    const std::ptrdiff_t m = static_cast<std::ptrdiff_t>(e.w.size());
    std::vector<double> x = testing_support::rounded_table(
        e.scale == 1 ? testing_support::RoundedData::normal
                     : testing_support::RoundedData::ordinal_levels,
        n, m, 77);
    // Scaling by 1e-310 lands in the subnormal range and loses bits. That does no harm, because
    // the exact sums below are formed from the scaled table, the same one the kernels get.
    for (std::ptrdiff_t j = 0; j < m; ++j)
      for (std::ptrdiff_t o = 0; o < n; ++o) x[j * n + o] *= e.column_scale[j];
    // Must follow the scaling, since the precision is worked out from the final values and
    // weights.
    testing_support::ExactPrecision precision(
        testing_support::exact_bits(x.data(), n * m, e.w.data(), m));
    const testing_support::ExactSums sums =
        testing_support::definition_sums(x.data(), n, m, e.scale, e.w.data());
    for (Isa variant : rounded_variants()) {
      const Outcome run = run_rounded(variant, x.data(), n, m, e.scale, e.w.data());
      // All weights here are positive and the data finite, so no self-sum product may be reported
      // as negative or NaN.
      EXPECT_FALSE(run.domain_error);
      for (std::ptrdiff_t i = 0; i < n; ++i)
        for (std::ptrdiff_t k = i + 1; k < n; ++k) {
          Big exact;
          testing_support::exact_distance(sums, i, k, exact);
          EXPECT_TRUE(testing_support::correctly_rounded(run.d[i * n + k], exact))
              << orvandel::isa_name(variant) << " pair " << i << "," << k << ": "
              << testing_support::describe(run.d[i * n + k]) << " vs "
              << mpfr_get_d(exact.get(), MPFR_RNDN);
        }
    }
  }
}

}  // namespace
