// fng2, the dominance coefficient, on samples worked by hand.
#include <cerrno>
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "support/bits.h"
#include "support/calls.h"

namespace {

using testing_support::bits_of;
using testing_support::Variant;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The output starts as the marker, so a call that writes nothing cannot pass for a result of 0.
double run(const Variant &v, const std::vector<double> &x, const std::vector<double> &y) {
  double out = testing_support::marker();
  testing_support::call_fng2(v, x.data(), static_cast<int>(x.size()), y.data(),
                             static_cast<int>(y.size()), &out);
  return out;
}

struct DominanceCase {
  std::vector<double> x, y;
  double expected;  // bit for bit
};

// The value is 2G/D - 1, with G the pairs where y > x and D the pairs that are not equal. For {1,
// 2, 3, 4} and {2, 3, 5}, 2 of 12 pairs tie, so D = 10, and G = 3 + 2 + 1 + 1 = 7. A NaN pair
// counts in D but not in G. With D = 0 the result is 0.0, not 0/0.
const DominanceCase kCases[] = {
    {{}, {1, 2}, 0.0},
    {{1, 2}, {}, 0.0},
    {{1, 1}, {1, 1}, 0.0},
    {{1, 2}, {3, 4}, 1.0},
    {{3, 4}, {1, 2}, -1.0},
    {{1, 2}, {2, 3}, 1.0},  // the tied pair leaves the denominator
    {{1, 3}, {2}, 0.0},
    {{1, 2, 3, 4}, {2, 3, 5}, 14.0 / 10.0 - 1.0},
    {{kNaN}, {5}, -1.0},
    {{5}, {kNaN}, -1.0},
    {{1, kNaN}, {2}, 0.0},
    {{2}, {1, kNaN}, -1.0},
    {{0.0}, {-0.0}, 0.0},
    {{-0.0}, {0.0}, 0.0},
};

class Dominance : public ::testing::TestWithParam<Variant> {};

TEST_P(Dominance, WorkedExamples) {
  for (const auto &c : kCases) {
    const double got = run(GetParam(), c.x, c.y);
    // Comparing bits tells 0.0 from -0.0, which == would treat as equal.
    EXPECT_EQ(bits_of(got), bits_of(c.expected))
        << c.x.size() << " by " << c.y.size() << ": " << testing_support::describe(got);
  }
  EXPECT_NEAR(14.0 / 10.0 - 1.0, 0.4, 1e-15);
}

// Both arguments share one array. Of 121 pairs 19 tie, and the other 102 split evenly, so 2 * 51 /
// 102 - 1 is exactly 0.
TEST_P(Dominance, SameSampleTwiceIsZero) {
  const std::vector<double> s = {3, -1, 4, 1, 5, 9, 2, 6, 5, 3, 5};
  double out = testing_support::marker();
  const int n = static_cast<int>(s.size());
  testing_support::call_fng2(GetParam(), s.data(), n, s.data(), n, &out);
  EXPECT_EQ(bits_of(out), bits_of(0.0));
}

// 2G/D - 1 and 1 - 2L/D round apart, so only up to the last places.
TEST_P(Dominance, SwappingNegatesWithoutNaN) {
  // Of 35 pairs 2 tie; G is 19 one way and 14 the other, giving 5/33 and -5/33.
  const std::vector<double> x = {0.5, 2, 2, 7, -3}, y = {1, 2, 8, 8, 0, -4, 3};
  EXPECT_DOUBLE_EQ(run(GetParam(), x, y), -run(GetParam(), y, x));
}

TEST_P(Dominance, NonPositiveCountsReadNothingAndGiveZero) {
  const double sample[2] = {1, 2};
  // Since ny is never positive, each call has at least one empty sample; nx = 2 pairs a real
  // sample with a null one.
  for (int nx : {0, -1, -5, 2})
    for (int ny : {0, -1, -5}) {
      double out = testing_support::marker();
      errno = 55;
      // A null sample: a routine that read it would crash.
      testing_support::call_fng2(GetParam(), nx > 0 ? sample : nullptr, nx, nullptr, ny, &out);
      EXPECT_EQ(bits_of(out), bits_of(0.0)) << nx << " " << ny;
      testing_support::call_fng2(GetParam(), nullptr, ny, nx > 0 ? sample : nullptr, nx, &out);
      EXPECT_EQ(bits_of(out), bits_of(0.0)) << ny << " " << nx;
      EXPECT_EQ(errno, 55);
    }
}

INSTANTIATE_TEST_SUITE_P(AllVariants, Dominance,
                         ::testing::ValuesIn(testing_support::all_variants()),
                         testing_support::variant_param_name);

}  // namespace
