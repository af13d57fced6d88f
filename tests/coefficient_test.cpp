// GDM_a with plain values: the comparison coefficient of each scale code.
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "orvandel.h"
#include "support/bits.h"
#include "support/rounding.h"

namespace {

using testing_support::bits_of;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct CoefficientCase {
  double first, second;  // objects 1 and 2 of a one-variable table
  int i, l, scale;
  double expected;       // compared bit for bit; any NaN matches any NaN
};

const CoefficientCase kCases[] = {
    {3, 5, 1, 2, 1, -2}, {3, 5, 1, 2, 2, -1}, {3, 5, 1, 2, 3, -1},
    {3, 5, 2, 1, 1, 2},  {3, 5, 2, 1, 2, 1},  {3, 5, 2, 1, 3, -1},
    {5, 5, 1, 2, 1, 0.0}, {5, 5, 2, 1, 1, 0.0}, {5, 5, 1, 2, 2, 0.0}, {5, 5, 1, 2, 3, 1},
    // An object against itself.
    {7, 9, 1, 1, 1, 0.0}, {7, 9, 1, 1, 2, 0.0}, {7, 9, 1, 1, 3, 1},
    {kNaN, 9, 1, 1, 1, kNaN}, {kNaN, 9, 1, 1, 2, -1}, {kNaN, 9, 1, 1, 3, -1},
    {kInf, 9, 1, 1, 1, kNaN}, {kInf, 9, 1, 1, 2, 0.0}, {kInf, 9, 1, 1, 3, 1},
    // Signed zeros: equal, and the difference keeps IEEE's sign.
    {0.0, -0.0, 1, 2, 1, 0.0}, {0.0, -0.0, 2, 1, 1, -0.0},
    {0.0, -0.0, 1, 2, 2, 0.0}, {0.0, -0.0, 1, 2, 3, 1},
    // A NaN on either side, in both orders.
    {kNaN, 5, 1, 2, 1, kNaN}, {kNaN, 5, 1, 2, 2, -1}, {kNaN, 5, 1, 2, 3, -1},
    {kNaN, 5, 2, 1, 1, kNaN}, {kNaN, 5, 2, 1, 2, -1}, {kNaN, 5, 2, 1, 3, -1},
    {5, kNaN, 1, 2, 2, -1}, {5, kNaN, 2, 1, 2, -1},
    {kInf, -kInf, 1, 2, 1, kInf}, {kInf, -kInf, 1, 2, 2, 1}, {kInf, -kInf, 1, 2, 3, -1},
};

TEST(Coefficient, WorkedExamples) {
  for (const auto &c : kCases) {
    double x[2] = {c.first, c.second};
    const std::vector<double> before(x, x + 2);
    const double got = GDM_a(c.i, c.l, 1, x, c.scale, 2);
    EXPECT_TRUE(testing_support::same_bits(c.expected, got))
        << "values (" << c.first << ", " << c.second << ") i=" << c.i << " l=" << c.l
        << " scale=" << c.scale << ": " << testing_support::describe(got);
    EXPECT_TRUE(testing_support::same_array(before, std::vector<double>(x, x + 2)));
  }
}

TEST(Coefficient, OtherScaleCodesGiveTheStandardQuietNaN) {
  double x[2] = {5, 5};
  for (int scale : {0, 4, -1, 1000, std::numeric_limits<int>::min()})
    for (int i : {1, 2})
      EXPECT_EQ(bits_of(GDM_a(i, 3 - i, 1, x, scale, 2)), 0x7FF8000000000000ull) << scale;
}

TEST(Coefficient, ReadsTheCellsOfItsOwnColumn) {
  double x[6] = {1, 2, 3, 10, 20, 30};  // n = 3, two variables
  EXPECT_EQ(GDM_a(3, 1, 2, x, 1, 3), 20.0);
  EXPECT_EQ(GDM_a(1, 3, 1, x, 1, 3), -2.0);
  EXPECT_EQ(GDM_a(2, 3, 2, x, 2, 3), -1.0);
}

// The difference is one rounded subtraction under the host's rounding mode.
TEST(Coefficient, MetricDifferenceFollowsTheRoundingMode) {
  double x[2] = {1.0, 0x1p-60};
  const std::uint64_t nearest = bits_of(1.0);
  {
    testing_support::ScopedRounding scoped(FE_DOWNWARD);
    EXPECT_EQ(bits_of(GDM_a(1, 2, 1, x, 1, 2)), nearest - 1);
    double same[2] = {4.0, 4.0};
    EXPECT_EQ(bits_of(GDM_a(1, 2, 1, same, 1, 2)), bits_of(-0.0));
  }
  {
    testing_support::ScopedRounding scoped(FE_UPWARD);
    EXPECT_EQ(bits_of(GDM_a(1, 2, 1, x, 1, 2)), nearest);
  }
  EXPECT_EQ(bits_of(GDM_a(1, 2, 1, x, 1, 2)), nearest);
}

}  // namespace
