// The two nominal entries: fngdm with scale code 3 and fng3.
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
constexpr double kInf = std::numeric_limits<double>::infinity();

enum class Entry { gdm_scale3, fng3 };

std::vector<double> run(Entry entry, const Variant &v, const std::vector<double> &x, int n, int m) {
  // For n of 0 or less the result still has 9 marker cells, so a stray write by an entry that
  // should write nothing can be seen.
  std::vector<double> d(n > 0 ? n * n : 9, testing_support::marker());
  // The weights are never read on this path: a NaN weight must not matter.
  const std::vector<double> w(m > 0 ? m : 1, kNaN);
  if (entry == Entry::fng3) testing_support::call_fng3(v, x.data(), n, m, d.data());
  else testing_support::call_fngdm(v, x.data(), n, m, 3, w.data(), d.data());
  return d;
}

// Two objects, m variables: object 1's values then object 2's in each column.
std::vector<double> pair_table(const std::vector<double> &first, const std::vector<double> &second) {
  // The table is column-major with two rows: {1, 2} and {3, 4} become {1, 3, 2, 4}. The second
  // list must be at least as long as the first, whose length sets the number of columns.
  std::vector<double> x;
  for (std::size_t j = 0; j < first.size(); ++j) {
    x.push_back(first[j]);
    x.push_back(second[j]);
  }
  return x;
}

struct PairCase {
  const char *what;
  std::vector<double> first, second;
  double expected;  // both cells off the diagonal, from both entries
};

// Each expected value is the number of differing variables over m, rounded once. Three of ten must
// give the double nearest 0.3; adding 0.1 three times would end one bit higher and fail.
const PairCase kPairs[] = {
    {"equal everywhere", {1, 2, 3}, {1, 2, 3}, 0.0},
    {"different everywhere", {1, 2, 3}, {4, 5, 6}, 1.0},
    {"signed zeros and same-sign infinities match", {0.0, kInf, -kInf}, {-0.0, kInf, -kInf}, 0.0},
    {"opposite infinities differ", {kInf, 1}, {-kInf, 1}, 0.5},
    {"NaN differs from NaN", {kNaN, 1}, {kNaN, 1}, 0.5},
    {"NaN differs from a number", {kNaN, 1, 1, 1}, {1, 1, 1, 1}, 0.25},
    {"three of ten", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {1, 1, 1, 0, 0, 0, 0, 0, 0, 0}, 0.3},
    {"ten of ten", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 1.0},
    {"all NaN", {kNaN, kNaN, kNaN}, {kNaN, kNaN, kNaN}, 1.0},
};

class Nominal : public ::testing::TestWithParam<Variant> {};

TEST_P(Nominal, PairsOfObjects) {
  for (const auto &c : kPairs)
    for (Entry entry : {Entry::gdm_scale3, Entry::fng3}) {
      const auto d = run(entry, GetParam(), pair_table(c.first, c.second), 2,
                         static_cast<int>(c.first.size()));
      // Bits are compared because == would accept -0.0 for 0.0. Cells 1 and 2 are the pair in both
      // orders; cells 0 and 3 are the diagonal, which stays 0.0 even for an object that is NaN
      // throughout.
      EXPECT_EQ(bits_of(d[1]), bits_of(c.expected)) << c.what << ": " << testing_support::describe(d[1]);
      EXPECT_EQ(bits_of(d[2]), bits_of(c.expected)) << c.what;
      EXPECT_EQ(bits_of(d[0]), bits_of(0.0)) << c.what;
      EXPECT_EQ(bits_of(d[3]), bits_of(0.0)) << c.what;
    }
}

TEST_P(Nominal, CountsWithoutVariables) {
  const std::vector<double> x = {1, 2, 3};
  // The two entries part ways here: with m = 0 the gdm entry gives 0.0 and fng3 gives NaN, while a
  // negative m gives 0.0 and 1.0.
  struct {
    int m;
    double gdm, fng3;
  } const kCases[] = {{0, 0.0, kNaN}, {-1, 0.0, 1.0}, {-7, 0.0, 1.0}};
  for (const auto &c : kCases) {
    const auto gdm = run(Entry::gdm_scale3, GetParam(), x, 3, c.m);
    const auto mismatch = run(Entry::fng3, GetParam(), x, 3, c.m);
    for (int cell = 0; cell < 9; ++cell) {
      // In a 3 x 3 matrix the diagonal cells are 0, 4 and 8, which are n + 1 = 4 apart.
      const bool diagonal = cell % 4 == 0;
      EXPECT_TRUE(testing_support::same_bits(gdm[cell], diagonal ? 0.0 : c.gdm)) << c.m;
      EXPECT_TRUE(testing_support::same_bits(mismatch[cell], diagonal ? 0.0 : c.fng3)) << c.m;
      // For m = 0 the expected value is itself a NaN, so this check shows separately that the cell
      // was written.
      EXPECT_FALSE(testing_support::is_marker(mismatch[cell]));
    }
  }
}

TEST_P(Nominal, EveryCellWrittenAndNoneRead) {
  // Objects 1 and 3 agree in the first variable; the second is NaN throughout.
  const std::vector<double> x = {5, 6, 5, kNaN, kNaN, kNaN};
  for (Entry entry : {Entry::gdm_scale3, Entry::fng3}) {
    for (double prefill : {testing_support::marker(), 0.75, -kInf}) {
      // The entries are called directly because run() fills with the marker only. A cell read
      // before it is written would carry 0.75 or minus infinity into the result.
      std::vector<double> d(9, prefill);
      const std::vector<double> w = {kNaN, kNaN};
      const int n = 3, m = 2, scale = 3;
      const Variant v = GetParam();
      if (entry == Entry::fng3) testing_support::call_fng3(v, x.data(), n, m, d.data());
      else testing_support::call_fngdm(v, x.data(), n, m, scale, w.data(), d.data());
      // The NaN column differs everywhere: 1/2 at least for every pair.
      const std::vector<double> expected = {0, 1, 0.5, 1, 0, 1, 0.5, 1, 0};
      EXPECT_TRUE(testing_support::same_array(expected, d));
    }
  }
}

TEST_P(Nominal, NoObjectsWriteNothing) {
  for (int n : {0, -1})
    for (Entry entry : {Entry::gdm_scale3, Entry::fng3})
      for (double cell : run(entry, GetParam(), {1, 2}, n, 2))
        EXPECT_TRUE(testing_support::is_marker(cell));
}

TEST_P(Nominal, LeavesErrnoAlone) {
  const std::vector<double> x = {kNaN, 1, 2, kNaN};
  for (Entry entry : {Entry::gdm_scale3, Entry::fng3})
    for (int m : {-1, 0, 2}) {
      // Set again before each call, so that a change made by one combination cannot hide behind
      // another.
      errno = 77;
      run(entry, GetParam(), x, 2, m);
      EXPECT_EQ(errno, 77);
    }
}

INSTANTIATE_TEST_SUITE_P(AllVariants, Nominal,
                         ::testing::ValuesIn(testing_support::all_variants()),
                         testing_support::variant_param_name);

}  // namespace
