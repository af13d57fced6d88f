// The generalized distance matrix on small tables worked by hand, and the
// errno and untouched-cell rules, for every variant.
#include <cerrno>
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "support/bits.h"
#include "support/calls.h"

namespace {

using testing_support::Variant;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Differs from EDOM, so an errno left alone can be told from a domain error.
constexpr int kErrnoSentinel = 4321;

struct Result {
  std::vector<double> d;  // column-major n x n, marker where not written
  int error;              // errno after the call, kErrnoSentinel if untouched
  // Rows and columns count from 1: with n = 3, at(2, 1) reads d[1] and at(1, 2) reads d[3].
  double at(int row, int column, int n) const { return d[(column - 1) * n + (row - 1)]; }
};

Result run(const Variant &v, const std::vector<double> &x, int n, int m, int scale,
           const std::vector<double> &w) {
  Result result{std::vector<double>(n > 0 ? n * n : 9, testing_support::marker()), 0};
  // Set after the vector is allocated and read straight after the call, so that only the routine
  // can account for a change.
  errno = kErrnoSentinel;
  testing_support::call_fngdm(v, x.data(), n, m, scale, w.data(), result.d.data());
  result.error = errno;
  return result;
}

void expect_diagonal_untouched(const Result &r, int n) {
  for (int i = 1; i <= n; ++i) EXPECT_TRUE(testing_support::is_marker(r.at(i, i, n))) << i;
}

// A cell still holding the marker fails too: the routine must have written the NaN itself.
void expect_all_off_diagonal_nan(const Result &r, int n) {
  for (int c = 1; c <= n; ++c)
    for (int row = 1; row <= n; ++row)
      if (row != c) EXPECT_TRUE(std::isnan(r.at(row, c, n)) && !testing_support::is_marker(r.at(row, c, n)));
}

class GdmMatrix : public ::testing::TestWithParam<Variant> {};

// Metric self-sums of squared differences are 5, 2 and 5. For objects 1 and 2 the cross-sum is
// (0-1)(1-0) = -1 from the pair plus (0-2)(1-2) = 2 from object 3, so the distance is 0.5 - 1 / (2
// * sqrt(5 * 2)). For 1 and 3 it is -4 - 1 = -5, giving 0.5 + 5/10 = 1.
TEST_P(GdmMatrix, ThreeObjectsOnOneVariable) {
  const std::vector<double> x = {0, 1, 2}, w = {1};
  const double root10 = std::sqrt(10.0);

  const Result metric = run(GetParam(), x, 3, 1, 1, w);
  EXPECT_EQ(metric.at(2, 1, 3), 0.5 - 1.0 / (root10 + root10));
  EXPECT_NEAR(metric.at(2, 1, 3), 0.3418861170, 1e-10);
  EXPECT_EQ(metric.at(3, 2, 3), metric.at(2, 1, 3));
  EXPECT_EQ(metric.at(3, 1, 3), 1.0);
  EXPECT_EQ(metric.error, kErrnoSentinel);
  expect_diagonal_untouched(metric, 3);

  // Only the signs of differences count here, so each self-sum is 2. Neighbours have cross-sum -1
  // + 1 = 0, hence 0.5; the outer pair has -1 - 1 = -2, hence 1.
  const Result ordinal = run(GetParam(), x, 3, 1, 2, w);
  EXPECT_EQ(ordinal.at(2, 1, 3), 0.5);
  EXPECT_EQ(ordinal.at(3, 1, 3), 1.0);
  EXPECT_EQ(ordinal.at(3, 2, 3), 0.5);
  expect_diagonal_untouched(ordinal, 3);

  for (const Result *r : {&metric, &ordinal})
    for (int c = 1; c <= 3; ++c)
      for (int row = 1; row <= 3; ++row)
        EXPECT_EQ(testing_support::bits_of(r->at(row, c, 3)),
                  testing_support::bits_of(r->at(c, row, 3)));
}

// With no third object the cross-sum is minus the common self-sum S, so the distance is 0.5 + S /
// 2S = 1. On the metric scale S = 2 * 12.25 + 0.5 * 9 = 29; the middle variable adds nothing.
TEST_P(GdmMatrix, TwoDifferentObjectsAreOneApart) {
  const std::vector<double> x = {1.5, -2, 7, 7, 0, 3}, w = {2, 0, 0.5};
  for (int scale : {1, 2}) {
    const Result r = run(GetParam(), x, 2, 3, scale, w);
    EXPECT_NEAR(r.at(1, 2, 2), 1.0, 1e-15) << scale;
    EXPECT_EQ(r.at(1, 2, 2), r.at(2, 1, 2));
  }
}

TEST_P(GdmMatrix, EqualObjectsBesideADifferentOneAreZeroApart) {
  // Tables are stored variable by variable, so objects 1 and 2 are both (4, 1) and object 3 is (9,
  // 0). Metric self-sums and cross-sum are all 25 + 3 * 1 = 28, and 0.5 - 28/56 = 0.
  const std::vector<double> x = {4, 4, 9, 1, 1, 0}, w = {1, 3};
  for (int scale : {1, 2}) {
    const Result r = run(GetParam(), x, 3, 2, scale, w);
    EXPECT_NEAR(r.at(1, 2, 3), 0.0, 1e-15) << scale;
  }
}

// With no variables, or only constant ones, the sums are 0 and 0/0 gives NaN, which leaves errno
// alone. Without variables this holds even for codes 0, 4 and -1, which set EDOM when there are
// variables.
TEST_P(GdmMatrix, NoTermsGiveNaNWithoutDomainError) {
  const std::vector<double> constant = {2, 2, 2, 2, 5, 5, 5, 5}, w = {1, 1};
  for (int scale : {1, 2, 0, 4, -1})
    for (int m : {0, -3}) {
      const Result r = run(GetParam(), constant, 4, m, scale, w);
      expect_all_off_diagonal_nan(r, 4);
      expect_diagonal_untouched(r, 4);
      EXPECT_EQ(r.error, kErrnoSentinel) << "scale " << scale << " m " << m;
    }
  for (int scale : {1, 2}) {
    const Result r = run(GetParam(), constant, 4, 2, scale, w);
    expect_all_off_diagonal_nan(r, 4);
    EXPECT_EQ(r.error, kErrnoSentinel) << scale;
  }
}

TEST_P(GdmMatrix, FewerThanTwoObjectsWriteNothing) {
  const std::vector<double> x = {1, 2, 3}, w = {1, 1, 1};
  for (int n : {1, 0, -1})
    for (int scale : {1, 2, 3, 7}) {
      const Result r = run(GetParam(), x, n, 1, scale, w);
      // Code 3 does write its diagonal, so the only cell of a 1 x 1 matrix becomes 0.0, where the
      // other codes leave the marker.
      if (n == 1 && scale == 3) {
        EXPECT_EQ(testing_support::bits_of(r.d[0]), testing_support::bits_of(0.0));
        continue;
      }
      for (double cell : r.d) EXPECT_TRUE(testing_support::is_marker(cell)) << n << " " << scale;
      EXPECT_EQ(r.error, kErrnoSentinel);
    }
}

// Each object is differenced against object 2 in its self-sum, so one NaN reaches all pairs.
// Unlike the 0/0 case, errno becomes EDOM.
TEST_P(GdmMatrix, MetricNaNSpoilsEveryDistance) {
  // The NaN sits in a variable of weight 0: 0 * NaN is still NaN.
  const std::vector<double> x = {1, 2, 3, 4, 0, kNaN, 0, 0}, w = {1, 0};
  const Result r = run(GetParam(), x, 4, 2, 1, w);
  expect_all_off_diagonal_nan(r, 4);
  expect_diagonal_untouched(r, 4);
  EXPECT_EQ(r.error, EDOM);
}

TEST_P(GdmMatrix, OrdinalNaNCountsAgainstItsOwnObject) {
  // S1 = 2 (NaN against itself and against 5), S2 = 1, cross-sum 1.
  const std::vector<double> x = {kNaN, 5}, w = {1};
  const Result r = run(GetParam(), x, 2, 1, 2, w);
  // About 0.146: on the ordinal scale a NaN value still yields an ordinary distance and no error.
  EXPECT_EQ(r.at(1, 2, 2), 0.5 - 1.0 / (std::sqrt(2.0) + std::sqrt(2.0)));
  EXPECT_EQ(r.error, kErrnoSentinel);
}

TEST_P(GdmMatrix, NegativeWeights) {
  // Self-sums -23, -7 and 2: the pairs with object 3 have negative products.
  const std::vector<double> x = {0, 0, 3, 0, 4, 4}, w = {1, -1};
  // Pair 1-2 has product 161 and cross-sum 25, so its distance is finite but about -0.485: the
  // unit interval does not hold for negative weights. Products -46 and -14 have no real root.
  const Result r = run(GetParam(), x, 3, 2, 1, w);
  EXPECT_TRUE(std::isfinite(r.at(1, 2, 3)));
  EXPECT_TRUE(std::isnan(r.at(1, 3, 3)));
  EXPECT_TRUE(std::isnan(r.at(2, 3, 3)));
  EXPECT_EQ(r.error, EDOM);

  // All weights negative: every self-sum negative, every product positive.
  const std::vector<double> line = {0, 1, 2}, negative = {-1};
  // The products stay 10 and 25 while the cross-sums change sign, so the outer pair drops from 1
  // to 0.5 - 5/10 = 0.
  const Result all = run(GetParam(), line, 3, 1, 1, negative);
  EXPECT_EQ(all.at(3, 1, 3), 0.0);
  EXPECT_EQ(all.at(2, 1, 3), 0.5 + 1.0 / (std::sqrt(10.0) + std::sqrt(10.0)));
  EXPECT_EQ(all.error, kErrnoSentinel);
}

TEST_P(GdmMatrix, OtherScaleCodesGiveNaNAndDomainError) {
  const std::vector<double> x = {1, 2, 3, 5, 5, 5}, w = {1, 1};
  for (int scale : {0, 4, -1}) {
    const Result r = run(GetParam(), x, 3, 2, scale, w);
    expect_all_off_diagonal_nan(r, 3);
    expect_diagonal_untouched(r, 3);
    EXPECT_EQ(r.error, EDOM) << scale;
  }
}

TEST_P(GdmMatrix, DistancesLieInTheUnitIntervalForNonNegativeWeights) {
  std::vector<double> x(12 * 3), w = {0.5, 0, 2};
  // A fixed spread of values in [-2, 3) that needs no random source. The 1e-15 slack below allows
  // for rounding at either end of the interval.
  for (std::size_t e = 0; e < x.size(); ++e) x[e] = std::fmod(e * 7.31, 5.0) - 2.0;
  for (int scale : {1, 2}) {
    const Result r = run(GetParam(), x, 12, 3, scale, w);
    for (int c = 1; c <= 12; ++c)
      for (int row = c + 1; row <= 12; ++row) {
        EXPECT_GE(r.at(row, c, 12), -1e-15);
        EXPECT_LE(r.at(row, c, 12), 1 + 1e-15);
      }
  }
}

INSTANTIATE_TEST_SUITE_P(AllVariants, GdmMatrix,
                         ::testing::ValuesIn(testing_support::all_variants()),
                         testing_support::variant_param_name);

}  // namespace
