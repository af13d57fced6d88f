// orvandel_plan_neighbors: each row's k nearest others, against a stable
// argsort of the row in the whole matrix that orvandel_plan_sweep gives from
// the same plan (both triangles), for every measure and method, bit for
// bit; every split of the rows and thread count the same answer; progress
// on the calling thread and stopping; every argument and plan that does
// not fit refused before anything is written.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <mutex>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "dispatch/kernel_table.h"
#include "engine/neighbours.h"
#include "engine/plan_bytes.h"
#include "orvandel_parallel.h"
#include "parallel/neighbour_schedule.h"
#include "support/bits.h"
#include "support/case_plan.h"
#include "support/rounding.h"

namespace {

using testing_support::describe;
using testing_support::marker;
using testing_support::same_bits;

// An errno value distinct from EDOM, set before a call so that the test can tell a call that
// leaves errno alone from one that sets it.
constexpr int kErrnoSentinel = 4321;
const double kNan = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// x holds the table variable by variable: object o's value in variable j is at x[j * n + o]. w has
// one weight per variable and is empty for the mismatch measure.
struct Case {
  std::string name;
  int measure, n, m, scale;
  std::vector<double> x, w;
  int method;  // what orvandel_plan_info tells
};

// A seeded table: levels 0..levels-1 (levels > 0) or reals in [-2, 2).
std::vector<double> table(int n, int m, std::uint64_t seed, int levels) {
  std::vector<double> v(static_cast<std::size_t>(n) * m);
  // The multiply spreads small seeds over the 64 bits, and the constant added keeps seed 0 from
  // starting at state 0. The same seed, sizes and levels give the same table on every run.
  std::uint64_t state = seed * 0x9E3779B97F4A7C15ull + 7;
  for (double &e : v) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    // The shift keeps the top 53 bits, which a double holds exactly, so u is a multiple of 2^-53
    // in [0, 1) and cannot round up to 1.
    const double u = static_cast<double>(state >> 11) * 0x1p-53;
    // Since u stays below 1, the highest level is levels - 1: with 5 levels, u = 0.999 gives
    // floor(4.995) = 4.
    e = levels > 0 ? std::floor(u * levels) : u * 4.0 - 2.0;
  }
  return v;
}

// Object `to` the same as object `from` in every variable.
void copy_row(Case &c, int from, int to) {
  // One object's values lie n apart, so the copy steps through the columns. Both indices must be
  // below c.n, and the copy replaces what `to` held before.
  for (int j = 0; j < c.m; ++j)
    c.x[static_cast<std::size_t>(j) * c.n + to] = c.x[static_cast<std::size_t>(j) * c.n + from];
}

// Tests below take cases()[2] and cases()[10] by position, and the duplicate rows are planted by
// position too, so a new case belongs at the end of the list, not in its middle.
std::vector<Case> cases() {
  // The seed comes from n and m alone, so two cases of the same n, m and levels share one table.
  // The two shortcut cases with a negative weight, both 35 by 3 with 4 levels, differ only in
  // scale and weights.
  auto make = [](std::string name, int measure, int n, int m, int scale, int levels,
                 std::vector<double> w, int method) {
    return Case{std::move(name), measure, n, m, scale, table(n, m, 31u + n * 7 + m, levels),
                std::move(w), method};
  };
  // The method given with a case is checked against the plan's facts in the first test, so a
  // change of data or weights that moves a case to another path shows up there.
  std::vector<Case> list = {
      make("literal metric reals", ORVANDEL_GDM, 41, 3, 1, 0, {0.5, 1.5, 2.25},
           ORVANDEL_METHOD_LITERAL),
      make("literal ordinal reals", ORVANDEL_GDM, 30, 2, 2, 0, {0.3, 1.1},
           ORVANDEL_METHOD_LITERAL),
      make("ordinal shortcut, ties", ORVANDEL_GDM, 90, 3, 2, 3, {1, 2, 1},
           ORVANDEL_METHOD_ORDINAL_SHORTCUT),
      make("ordinal shortcut, eleven variables", ORVANDEL_GDM, 70, 11, 2, 5,
           {1, 1, 2, 1, 1, 3, 1, 1, 1, 2, 1}, ORVANDEL_METHOD_ORDINAL_SHORTCUT),
      make("metric shortcut", ORVANDEL_GDM, 66, 4, 1, 7, {1, 2, 1, 0.5},
           ORVANDEL_METHOD_METRIC_SHORTCUT),
      make("metric shortcut, negative weight", ORVANDEL_GDM, 35, 3, 1, 4, {1, -2, 3},
           ORVANDEL_METHOD_METRIC_SHORTCUT),
      make("ordinal shortcut, negative weight", ORVANDEL_GDM, 35, 3, 2, 4, {2, -1, 1},
           ORVANDEL_METHOD_ORDINAL_SHORTCUT),
      make("literal, weights of both signs", ORVANDEL_GDM, 25, 2, 1, 0, {1.5, -0.75},
           ORVANDEL_METHOD_LITERAL),
      make("nominal", ORVANDEL_GDM, 60, 4, 3, 3, {1, 1, 1, 1}, ORVANDEL_METHOD_NOMINAL),
      make("rounded metric", ORVANDEL_GDM_ROUNDED, 75, 3, 1, 0, {0.3, 1.7, 0.9},
           ORVANDEL_METHOD_ROUNDED),
      make("rounded ordinal, Likert", ORVANDEL_GDM_ROUNDED, 80, 8, 2, 5,
           {0.3, 0.3, 0.3, 0.3, 0.3, 0.3, 0.3, 0.3}, ORVANDEL_METHOD_ROUNDED),
      make("rounded metric, integers", ORVANDEL_GDM_ROUNDED, 50, 3, 1, 4, {0.3, 0.3, 0.3},
           ORVANDEL_METHOD_ROUNDED),
      make("rounded, weights of both signs", ORVANDEL_GDM_ROUNDED, 40, 3, 1, 0, {1, -0.4, 0.7},
           ORVANDEL_METHOD_ROUNDED),
      make("rounded nominal", ORVANDEL_GDM_ROUNDED, 20, 3, 3, 2, {1, 1, 1},
           ORVANDEL_METHOD_NOMINAL),
      make("mismatch", ORVANDEL_MISMATCH, 64, 5, 0, 3, {}, ORVANDEL_METHOD_NOMINAL),
      make("mismatch of no variable", ORVANDEL_MISMATCH, 6, 0, 0, 2, {},
           ORVANDEL_METHOD_NOMINAL),
      make("two objects", ORVANDEL_GDM, 2, 2, 1, 0, {1, 1}, ORVANDEL_METHOD_LITERAL),
      make("two objects, rounded", ORVANDEL_GDM_ROUNDED, 2, 2, 2, 0, {1, 1},
           ORVANDEL_METHOD_ROUNDED),
  };
  // Duplicate rows: several copies of a few objects, so that ties at 0 and
  // at every other distance go to the lower index.
  for (Case *c : {&list[2], &list[4], &list[10], &list[14]}) {
    // After these four copies objects 3, 17 and 40 are alike, and so are 0, 5 and 12. Seen from
    // any other row, the first three lie at one distance and must be listed in the order 3, 17,
    // 40. The highest target is 40, so a case named in this loop needs at least 41 objects; the
    // smallest here has 64.
    copy_row(*c, 3, 17);
    copy_row(*c, 3, 40);
    copy_row(*c, 12, 5);
    copy_row(*c, 12, 0);
  }
  Case with_nan = make("literal metric with a NaN", ORVANDEL_GDM, 20, 2, 1, 0, {1, 2},
                       ORVANDEL_METHOD_LITERAL);
  // With 20 objects, position 7 is object 7 in the first variable.
  with_nan.x[7] = kNan;
  list.push_back(with_nan);
  // Ordinal NaN and infinities take the shortcut's ranks.
  Case specials = make("ordinal shortcut, NaN and infinities", ORVANDEL_GDM, 45, 3, 2, 4,
                       {1, 1, 2}, ORVANDEL_METHOD_ORDINAL_SHORTCUT);
  // With 45 objects a column, these positions are objects 1 and 9 in the first variable, 5 and 6
  // in the second (50 - 45 and 51 - 45), and 10 in the third (100 - 90).
  for (int e : {1, 9, 50, 51, 100}) specials.x[static_cast<std::size_t>(e)] = kNan;
  for (int e : {4, 60}) specials.x[static_cast<std::size_t>(e)] = kInf;
  // Position 99 is object 9 in the third variable, so that object carries a NaN and an infinity at
  // once.
  for (int e : {20, 99}) specials.x[static_cast<std::size_t>(e)] = -kInf;
  list.push_back(specials);
  Case rounded_inf = make("rounded metric with an infinity", ORVANDEL_GDM_ROUNDED, 12, 2, 1, 0,
                          {1, 1}, ORVANDEL_METHOD_ROUNDED);
  rounded_inf.x[3] = -kInf;
  list.push_back(rounded_inf);
  Case rounded_ordinal_nan = make("rounded ordinal with NaN", ORVANDEL_GDM_ROUNDED, 30, 2, 2, 3,
                                  {0.7, 0.3}, ORVANDEL_METHOD_ROUNDED);
  // Position 2 is object 2 in the first variable; position 33 is object 3 in the second, as 33 -
  // 30 = 3.
  rounded_ordinal_nan.x[2] = kNan;
  rounded_ordinal_nan.x[33] = kNan;
  list.push_back(rounded_ordinal_nan);
  // Tables at the filter's bound, where estimates cannot tell pairs apart
  // and the exact values must. Binary variables of weights 0.1, 0.2, 0.3,
  // five objects of each pattern: a row's pairs that differ in the third
  // variable and those that differ in the first two have cross-sums
  // 20(0.1 + 0.2) - 0.3 and 20 * 0.3 - (0.1 + 0.2), equal but for the
  // weights' last bits; k = 17 cuts through those ten.
  {
    // The levels drawn by make are all overwritten below; the call only sets the sizes, weights
    // and method. In a row, 4 objects share the pattern, 5 differ in the first variable alone and
    // 5 in the second alone, so 14 come before the ten tied ones and k = 17 takes three of those.
    Case tied = make("rounded ordinal, sums of weights tied to the last bit", ORVANDEL_GDM_ROUNDED,
                     40, 3, 2, 2, {0.1, 0.2, 0.3}, ORVANDEL_METHOD_ROUNDED);
    std::vector<int> pattern(40);
    // Patterns 0 to 7 come five times each. Bit j of a pattern is the object's value in variable
    // j: pattern 5, binary 101, gives 1, 0, 1.
    for (int o = 0; o < 40; ++o) pattern[static_cast<std::size_t>(o)] = o % 8;
    std::uint64_t state = 99;
    // A Fisher-Yates shuffle: place o is swapped with one drawn from 0..o, so the patterns are
    // only rearranged and each still occurs five times.
    for (int o = 39; o > 0; --o) {  // shuffled, so that the lower index matters
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      std::swap(pattern[static_cast<std::size_t>(o)],
                pattern[static_cast<std::size_t>((state >> 33) % static_cast<std::uint64_t>(o + 1))]);
    }
    for (int o = 0; o < 40; ++o)
      for (int j = 0; j < 3; ++j)
        tied.x[static_cast<std::size_t>(j) * 40 + o] = (pattern[static_cast<std::size_t>(o)] >> j) & 1;
    list.push_back(tied);
  }
  // Integer weights of 2^46 and 1 on 64 objects: cross-sums of distinct
  // integers whose distances lie an ulp or so apart, below the estimates'
  // error.
  list.push_back(make("ordinal shortcut, weights 2^46 and 1", ORVANDEL_GDM, 64, 4, 2, 3,
                      {0x1p46, 1, 1, 1}, ORVANDEL_METHOD_ORDINAL_SHORTCUT));
  // The same n, m and levels as the case before it, hence the same table, here read on the metric
  // scale.
  list.push_back(make("metric shortcut, weights 2^40 and 1", ORVANDEL_GDM, 64, 4, 1, 3,
                      {0x1p40, 1, 1, 1}, ORVANDEL_METHOD_METRIC_SHORTCUT));
  // Forty variables of weights that no sum of doubles holds exactly: the
  // estimates' error at its largest, on Likert answers with duplicates.
  {
    std::vector<double> w(40);
    // The weights run 1/3, 2/3, 1 and so on to 7/3 and then start again, so most of them are
    // rounded already when stored.
    for (int j = 0; j < 40; ++j) w[static_cast<std::size_t>(j)] = (1 + j % 7) / 3.0;
    Case many = make("rounded ordinal, forty variables", ORVANDEL_GDM_ROUNDED, 50, 40, 2, 5, w,
                     ORVANDEL_METHOD_ROUNDED);
    // Object 0 becomes object 49's twin and object 9 object 40's. The targets 40..49 do not meet
    // the sources 0..9, so no source is overwritten before it is copied.
    for (int o = 0; o < 10; ++o) copy_row(many, o, 49 - o);
    list.push_back(many);
    Case metric = make("rounded metric, forty variables", ORVANDEL_GDM_ROUNDED, 50, 40, 1, 5, w,
                       ORVANDEL_METHOD_ROUNDED);
    for (int o = 0; o < 10; ++o) copy_row(metric, o, 49 - o);
    list.push_back(metric);
  }
  // Rows a hair apart (1e-7 down to 1e-15 of their values): distances far
  // below the estimates' absolute error, formed again as near pairs.
  {
    Case near = make("rounded metric, near duplicates", ORVANDEL_GDM_ROUNDED, 60, 4, 1, 0,
                     {0.3, 1.7, 0.9, 0.5}, ORVANDEL_METHOD_ROUNDED);
    const double hairs[] = {1e-7, 1e-9, 1e-11, 1e-13, 1e-15};
    // Objects 10 to 59 are rebuilt from the first ten. Object 37 is object 7 with variable 1 (37 %
    // 4) scaled by 1 + 1e-11, as 37 / 10 - 1 = 2 picks the third hair. The first ten must stay as
    // drawn, since later objects are made from them.
    for (int o = 10; o < 60; ++o) {
      const int from = o % 10;
      for (int j = 0; j < 4; ++j) {
        const double v = near.x[static_cast<std::size_t>(j) * 60 + from];
        near.x[static_cast<std::size_t>(j) * 60 + o] =
            v * (1 + (j == o % 4 ? hairs[o / 10 - 1] : 0.0));
      }
    }
    list.push_back(near);
  }
  // Zero self-sums beside others: +-inf and NaN cells.
  Case zero_self = make("zero self-sums", ORVANDEL_GDM, 9, 2, 1, 3, {1, -1},
                        ORVANDEL_METHOD_METRIC_SHORTCUT);
  // The second column is a copy of the first and the weights are 1 and -1, so the two variables'
  // terms cancel wherever object 4 has no part. The next line changes object 4 in the second
  // column alone, so its terms do not all cancel.
  for (int o = 0; o < 9; ++o) zero_self.x[9 + o] = zero_self.x[o];
  zero_self.x[9 + 4] += 1;
  list.push_back(zero_self);
  return list;
}

using Plan = std::vector<std::uint64_t>;

// Two parallel arrays with k entries a row, rows one after another: rank r of row i is at (i - r0)
// * k + r.
struct Lists {
  std::vector<long long> index;
  std::vector<double> distance;
};

// The whole matrix from the plan, both triangles, and whether EDOM came.
std::vector<double> matrix_of(const Plan &plan, std::size_t size, int n, bool &edom) {
  std::vector<double> d(static_cast<std::size_t>(n) * n, 0.0);
  // Cleared first so that an EDOM left by earlier work is not taken for this sweep's. The sweep
  // returns 0 even when it reports EDOM, so errno is the only sign of it.
  errno = 0;
  EXPECT_EQ(orvandel_plan_sweep(plan.data(), size, n, ORVANDEL_SQUARE, 0, n, 0, 0, d.data(), 0,
                                d.size(), 1, nullptr, nullptr),
            0);
  edom = errno == EDOM;
  return d;
}

// Rows [r0, r1) of the matrix sorted as numpy's stable argsort sorts them:
// by distance, NaN last, equal distances (+0 and -0 among them) in order of
// index; the diagonal left out; the first k of each.
Lists argsort_rows(const std::vector<double> &d, int n, int r0, int r1, int k) {
  Lists want;
  for (int i = r0; i < r1; ++i) {
    // The indices go in ascending, and the stable sort keeps that order among equals; this is what
    // gives ties to the lower index.
    std::vector<int> order;
    for (int o = 0; o < n; ++o)
      if (o != i) order.push_back(o);
    // Reads the cell in row i of column o. For o < i that cell lies in the other triangle, so the
    // sweep must have filled both.
    auto cell = [&](int o) { return d[static_cast<std::size_t>(o) * n + i]; };
    // Two NaN compare as neither before the other, which keeps the ordering strict and leaves them
    // in index order. Distances NaN, 0.2, NaN, 0.1 at indices 0 to 3 come out as 3, 1, 0, 2.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
      const double x = cell(a), y = cell(b);
      if (std::isnan(x)) return false;
      if (std::isnan(y)) return true;
      return x < y;
    });
    // Needs k no larger than n - 1, the length of order once the row's own object is left out.
    for (int r = 0; r < k; ++r) {
      want.index.push_back(order[static_cast<std::size_t>(r)]);
      want.distance.push_back(cell(order[static_cast<std::size_t>(r)]));
    }
  }
  return want;
}

::testing::AssertionResult same_lists(const Lists &want, const Lists &got, int k, int r0) {
  if (want.index.size() != got.index.size())
    return ::testing::AssertionFailure() << "sizes differ";
  // Distances are compared by their bits, since == would reject a matching NaN and let -0 pass for
  // +0. The failure message turns the flat position back into row and rank: with k = 10 and r0 =
  // 611, e = 25 is rank 5 of row 613.
  for (std::size_t e = 0; e < want.index.size(); ++e)
    if (want.index[e] != got.index[e] || !same_bits(want.distance[e], got.distance[e]))
      return ::testing::AssertionFailure()
             << "row " << r0 + static_cast<int>(e) / k << " rank " << e % k << ": "
             << got.index[e] << " at " << describe(got.distance[e]) << ", expected "
             << want.index[e] << " at " << describe(want.distance[e]);
  return ::testing::AssertionSuccess();
}

int neighbours(const Plan &plan, std::size_t size, int n, int r0, int r1, int k, int threads,
               Lists &got, orvandel_progress progress = nullptr, void *context = nullptr) {
  // Both arrays are filled beforehand with -7, which is no object's index, and a marker, so an
  // entry the call leaves unwritten fails the comparison instead of passing on old contents.
  got.index.assign(static_cast<std::size_t>(r1 - r0) * k, -7);
  got.distance.assign(got.index.size(), marker());
  return orvandel_plan_neighbors(plan.data(), size, n, r0, r1, k, got.index.data(),
                                 got.distance.data(), threads, progress, context);
}

std::vector<int> ks_of(int n) {
  // Small, middling and largest possible k. For n = 2 only 1 remains, once; for n = 9 the list is
  // 1, 3, 8.
  std::vector<int> ks = {1, 3, 17, n - 1};
  ks.erase(std::remove_if(ks.begin(), ks.end(), [n](int k) { return k < 1 || k > n - 1; }),
           ks.end());
  // unique drops only neighbouring repeats, so the sort has to come first.
  std::sort(ks.begin(), ks.end());
  ks.erase(std::unique(ks.begin(), ks.end()), ks.end());
  return ks;
}

TEST(ParallelNeighbours, EveryMeasureListsTheMatrixRowsArgsort) {
  for (const Case &c : cases()) {
    for (const testing_support::RoundingMode &mode : testing_support::kRoundingModes) {
      // Set before the plan is made, so that the plan, the matrix and the lists are all formed
      // under one rounding mode; mixing modes could change last bits and so the order of close
      // distances.
      testing_support::ScopedRounding rounding(mode.mode);
      SCOPED_TRACE(c.name + ", " + mode.name);
      std::size_t size = 0;
      const Plan plan = testing_support::case_plan(c, size);
      orvandel_plan_facts facts;
      ASSERT_EQ(orvandel_plan_info(plan.data(), size, &facts), 0);
      EXPECT_EQ(facts.method, c.method);
      bool edom = false;
      const std::vector<double> d = matrix_of(plan, size, c.n, edom);
      for (int k : ks_of(c.n))
        for (int threads : {1, 4, 0}) {
          SCOPED_TRACE("k " + std::to_string(k) + ", threads " + std::to_string(threads));
          Lists got;
          // Set right before the call. The lists must report EDOM just when the whole matrix did,
          // and otherwise leave errno as it was.
          errno = kErrnoSentinel;
          ASSERT_EQ(neighbours(plan, size, c.n, 0, c.n, k, threads, got), 0);
          EXPECT_EQ(errno, edom ? EDOM : kErrnoSentinel);
          EXPECT_TRUE(same_lists(argsort_rows(d, c.n, 0, c.n, k), got, k, 0));
        }
    }
  }
}

// Row ranges that cover the table once give the rows of the whole answer.
TEST(ParallelNeighbours, RowRangesGiveTheirRowsOfTheWhole) {
  for (const Case &c : cases()) {
    if (c.n < 3) continue;
    SCOPED_TRACE(c.name);
    std::size_t size = 0;
    const Plan plan = testing_support::case_plan(c, size);
    // Kept to at most n - 1, the number of others a row has.
    const int k = std::min(4, c.n - 1);
    Lists whole;
    ASSERT_EQ(neighbours(plan, size, c.n, 0, c.n, k, 2, whole), 0);
    for (int threads : {1, 3}) {
      Lists merged;
      // The ranges grow as 1, 3, 7, 15 and so on: for n = 41 they are [0, 1), [1, 4), [4, 11),
      // [11, 26) and [26, 41), the last cut at n. They meet without gap or overlap, so the parts
      // put end to end have the layout of the whole answer.
      for (int begin = 0, width = 1; begin < c.n; begin += width, width = width * 2 + 1) {
        const int end = std::min(c.n, begin + width);
        Lists part;
        ASSERT_EQ(neighbours(plan, size, c.n, begin, end, k, threads, part), 0);
        merged.index.insert(merged.index.end(), part.index.begin(), part.index.end());
        merged.distance.insert(merged.distance.end(), part.distance.begin(),
                               part.distance.end());
      }
      EXPECT_TRUE(same_lists(whole, merged, k, 0)) << "threads " << threads;
    }
    // An empty range: nothing to do, nothing read.
    EXPECT_EQ(orvandel_plan_neighbors(plan.data(), size, c.n, 2, 2, k, nullptr, nullptr, 1,
                                      nullptr, nullptr),
              0);
  }
}

// Tables of a few thousand objects: many bands and tiles, rows in the
// middle against columns on both sides, every thread count the same bits.
TEST(ParallelNeighbours, LargeTablesInManyTiles) {
  const int n = 2300;
  std::vector<Case> large = {
      {"ordinal shortcut", ORVANDEL_GDM, n, 8, 2, table(n, 8, 5, 5),
       std::vector<double>(8, 1.0), ORVANDEL_METHOD_ORDINAL_SHORTCUT},
      {"rounded ordinal", ORVANDEL_GDM_ROUNDED, n, 8, 2, table(n, 8, 6, 5),
       std::vector<double>(8, 0.3), ORVANDEL_METHOD_ROUNDED},
      {"rounded metric", ORVANDEL_GDM_ROUNDED, n, 5, 1, table(n, 5, 7, 0),
       {0.3, 1.0, 2.0, 0.5, 0.7}, ORVANDEL_METHOD_ROUNDED},
      {"mismatch", ORVANDEL_MISMATCH, n, 6, 0, table(n, 6, 8, 3), {}, ORVANDEL_METHOD_NOMINAL},
  };
  for (Case &c : large) {
    // Objects 0 to 39 are copied to 2299, 2296 and so on down to 2182, so equal rows sit at
    // opposite ends of the table and their ties must be settled between columns far apart.
    for (int o = 0; o < 40; ++o) copy_row(c, o, n - 1 - 3 * o);
    SCOPED_TRACE(c.name);
    std::size_t size = 0;
    const Plan plan = testing_support::case_plan(c, size);
    bool edom = false;
    const std::vector<double> d = matrix_of(plan, size, n, edom);
    // The second range leaves columns on both sides of it, so its rows meet objects outside the
    // range with lower indices as well as higher ones.
    for (const auto &range : {std::pair<int, int>{0, n}, {611, 1777}}) {
      const Lists want = argsort_rows(d, n, range.first, range.second, 10);
      for (int threads : {1, 0}) {
        Lists got;
        ASSERT_EQ(neighbours(plan, size, n, range.first, range.second, 10, threads, got), 0);
        EXPECT_TRUE(same_lists(want, got, 10, range.first))
            << "rows " << range.first << ".." << range.second << ", threads " << threads;
      }
    }
  }
}

// Every kernel set, through the engine on the calling thread.
TEST(ParallelNeighbours, EveryKernelSet) {
  for (const Case &c : cases()) {
    if (c.n < 2) continue;
    SCOPED_TRACE(c.name);
    std::size_t size = 0;
    const Plan plan = testing_support::case_plan(c, size);
    bool edom = false;
    const std::vector<double> d = matrix_of(plan, size, c.n, edom);
    orvandel::Plan view;
    ASSERT_TRUE(orvandel::read_plan(plan.data(), size, view));
    std::vector<double> self(static_cast<std::size_t>(c.n));
    // A single range covering every object, with its values in self. The sums keep a pointer to
    // that vector, so it must outlive them and not be resized.
    orvandel::RegionSelfSums sums;
    sums.ranges = 1;
    sums.begin[0] = 0;
    sums.end[0] = c.n;
    sums.values[0] = self.data();
    // The range starts a third of the way in and ends at n, so two tiles are enough to cover it:
    // the range with itself, and the rows before it against it.
    const int k = std::min(5, c.n - 1), r0 = c.n / 3, r1 = c.n;
    const Lists want = argsort_rows(d, c.n, r0, r1, k);
    for (orvandel::Isa isa : orvandel::kAllIsas) {
      // Kernel sets this machine cannot run are passed over, so what is covered depends on where
      // the test runs.
      if (!orvandel::isa_supported(isa)) continue;
      SCOPED_TRACE(orvandel::isa_name(isa));
      // Formed again by each kernel set, so that a literal table's lists rest on that set's own
      // self-sums and not on those of the set before.
      if (view.method == orvandel::GdmPath::literal)
        orvandel::literal_self_sums(orvandel::kernel_set(isa), view, 0, c.n, self.data());
      Lists got;
      got.index.assign(static_cast<std::size_t>(r1 - r0) * k, -1);
      got.distance.assign(got.index.size(), 0.0);
      // The extra element keeps the buffer from being empty when the filter asks for no doubles.
      std::vector<double> rho(static_cast<std::size_t>(orvandel::neighbour_filter_doubles(view)) + 1),
          lines(static_cast<std::size_t>(r1 - r0));
      const orvandel::NeighbourFilter filter = orvandel::neighbour_filter(view, rho.data());
      std::vector<float> lines32(static_cast<std::size_t>(r1 - r0));
      // The lists own no storage: they point into got, lines and lines32, which must stay in place
      // until the sort below is done. The float lines are handed over only when the filter works
      // in single precision.
      const orvandel::NeighbourLists lists{c.n,           r0,
                                           r1,            k,
                                           got.index.data(), got.distance.data(),
                                           lines.data(),  filter.margin,
                                           filter.single ? lines32.data() : nullptr,
                                           filter.margin32};
      // The order matters: the lists are cleared before the first tile offers to them and sorted
      // once the last has, since only then is each row's set of nearest settled.
      lists.clear(r0, r1);
      long long offers = 0;
      const orvandel::KernelSet &kernels = orvandel::kernel_set(isa);
      orvandel::neighbour_tile(kernels, view, sums, filter, lists, {r0, r1, r0, c.n, 0, 0, false},
                               offers);
      orvandel::neighbour_tile(kernels, view, sums, filter, lists, {0, r0, r0, r1, 0, 0, false},
                               offers);
      lists.sort(r0, r1);
      // A pair inside the range is offered to both its rows, a pair with one object outside to
      // one. For n = 90 the range has 60 rows: 60 * 59 = 3540 offers from the first tile and 30 *
      // 60 = 1800 from the second, together 60 * 89 = 5340.
      EXPECT_EQ(offers, static_cast<long long>(r1 - r0) * (c.n - 1));
      EXPECT_TRUE(same_lists(want, got, k, r0));
    }
  }
}

// ---- The schedule: every pair with an object in the range once, and no
// row's list in two threads' hands at once.

TEST(ParallelNeighbours, ScheduleHandsEveryPairOnceAndNoBandTwice) {
  struct Shape {
    int n, r0, r1, band, width;
  };
  for (const Shape &s : {Shape{300, 0, 300, 16, 16}, Shape{300, 0, 300, 17, 40},
                         Shape{257, 40, 200, 9, 30}, Shape{120, 119, 120, 1, 7},
                         Shape{200, 0, 64, 64, 50}, Shape{90, 30, 31, 5, 200}}) {
    SCOPED_TRACE(std::to_string(s.n) + " " + std::to_string(s.r0) + ".." + std::to_string(s.r1) +
                 " band " + std::to_string(s.band) + " width " + std::to_string(s.width));
    orvandel::NeighbourSchedule schedule(s.n, s.r0, s.r1, s.band, s.width);
    // One counter per object, telling how many tiles hold its row at this moment. They are atomic
    // because the threads raise and lower them without the mutex, which would otherwise hide an
    // overlap.
    std::vector<std::atomic<int>> holders(static_cast<std::size_t>(s.n));
    std::vector<int> seen(static_cast<std::size_t>(s.n) * s.n, 0);
    std::mutex mutex;
    std::atomic<bool> shared{false};
    orvandel::Progress progress(nullptr, nullptr, 0);
    schedule.run(6, progress, [&](const orvandel::PairRect &q, bool &, bool) {
      // The rows of the range this tile's pairs reach.
      std::vector<int> rows;
      for (std::ptrdiff_t o = q.a0; o < q.a1; ++o)
        if (o >= s.r0 && o < s.r1) rows.push_back(static_cast<int>(o));
      // A tile's two sides may overlap, so a row already taken from the first side is skipped.
      // Counted twice, it would find its own hold and look shared.
      for (std::ptrdiff_t o = q.b0; o < q.b1; ++o)
        if (o >= s.r0 && o < s.r1 && (o < q.a0 || o >= q.a1)) rows.push_back(static_cast<int>(o));
      // fetch_add returns the count from before, so anything but 0 means another tile still has
      // the row.
      for (int o : rows)
        if (holders[static_cast<std::size_t>(o)].fetch_add(1) != 0) shared = true;
      // Gives up the processor while the rows are held, so that another thread has a chance to run
      // into an overlap if the schedule allows one.
      std::this_thread::yield();
      {
        std::lock_guard<std::mutex> lock(mutex);
        // Starting k after i counts a pair once in a tile that lies on the diagonal, where both
        // (i, k) and (k, i) fall in the rectangle.
        for (std::ptrdiff_t i = q.a0; i < q.a1; ++i)
          for (std::ptrdiff_t k = std::max(q.b0, i + 1); k < q.b1; ++k)
            ++seen[static_cast<std::size_t>(i) * s.n + k];
      }
      for (int o : rows) holders[static_cast<std::size_t>(o)].fetch_sub(1);
    });
    EXPECT_FALSE(shared);
    for (int i = 0; i < s.n; ++i)
      for (int k = i + 1; k < s.n; ++k) {
        // Pairs with neither object in the range must not be handed out at all. With 257 objects
        // and rows 40..200, the pair (10, 50) is due once and (10, 220) not at all.
        const bool reaches = (i >= s.r0 && i < s.r1) || (k >= s.r0 && k < s.r1);
        ASSERT_EQ(seen[static_cast<std::size_t>(i) * s.n + k], reaches ? 1 : 0)
            << "pair " << i << ", " << k;
      }
  }
}

// ---- Progress and stopping.

struct Calls {
  // Taken when the object is made, so a Calls must be made on the same thread that then starts the
  // run.
  std::thread::id caller = std::this_thread::get_id();
  std::vector<long long> done;
  long long total = -1;
  bool other_thread = false;
  int stop_at = -1;  // the call that answers non-zero (from 0), or none
};

int record(void *context, long long done, long long total) {
  Calls &calls = *static_cast<Calls *>(context);
  if (std::this_thread::get_id() != calls.caller) calls.other_thread = true;
  calls.total = total;
  // Stored before the test below, so the call's number from 0 is size - 1. A stop_at of -1 matches
  // no call and lets the run finish. There is no lock here: the reports are expected on one
  // thread, which other_thread checks.
  calls.done.push_back(done);
  return static_cast<int>(calls.done.size()) - 1 == calls.stop_at ? 1 : 0;
}

TEST(ParallelNeighbours, ProgressCountsTheRowsCellsOnTheCallingThread) {
  for (const Case &c : cases()) {
    if (c.n < 2) continue;
    SCOPED_TRACE(c.name);
    std::size_t size = 0;
    const Plan plan = testing_support::case_plan(c, size);
    for (int threads : {1, 4}) {
      const int r0 = c.n / 4, r1 = c.n;
      Calls calls;
      Lists got;
      ASSERT_EQ(neighbours(plan, size, c.n, r0, r1, 1, threads, got, record, &calls), 0);
      ASSERT_FALSE(calls.done.empty());
      // The total counts a cell for each row and each other object, so a pair inside the range
      // counts twice. With n = 90 the rows are 22 to 89, and 68 * 89 = 6052.
      EXPECT_EQ(calls.total, static_cast<long long>(r1 - r0) * (c.n - 1));
      EXPECT_EQ(calls.done.back(), calls.total);
      // Equal neighbouring values pass; only a count that goes back fails.
      EXPECT_TRUE(std::is_sorted(calls.done.begin(), calls.done.end()));
      EXPECT_FALSE(calls.other_thread);
    }
  }
}

TEST(ParallelNeighbours, ANonZeroAnswerStops) {
  // Reports come by the clock, so the table is sized from this machine's
  // speed: the literal order grown until a run on four threads, left to
  // its end, reports many times more often than the stops below need.
  int n = 500;
  Case c;
  std::size_t size = 0;
  Plan plan;
  for (;;) {
    // The plan is made anew for each n, and the loop ends before n grows again, so n, size and
    // plan still belong together in the stops below.
    c = Case{"literal", ORVANDEL_GDM, n, 4, 1, table(n, 4, 9, 0), std::vector<double>(4, 0.7),
             ORVANDEL_METHOD_LITERAL};
    plan = testing_support::case_plan(c, size);
    Calls calls;
    Lists got;
    ASSERT_EQ(neighbours(plan, size, n, 0, n, 5, 4, got, record, &calls), 0);
    // The bound on n ends the search on a machine that reports seldom; the sizes go 500, 750,
    // 1125, 1687 and on by half.
    if (calls.done.size() >= 12 || n >= 24000) break;
    n = n * 3 / 2;
  }
  for (int threads : {1, 4})
    for (int stop_at : {0, 1}) {
      Calls calls;
      calls.stop_at = stop_at;
      Lists got;
      EXPECT_EQ(neighbours(plan, size, n, 0, n, 5, threads, got, record, &calls), ECANCELED);
      EXPECT_EQ(static_cast<int>(calls.done.size()), stop_at + 1) << "no call after the stop";
      // Shows that the stop came with work still left, which a stop in the final report would not.
      EXPECT_LT(calls.done.back(), calls.total);
      EXPECT_FALSE(calls.other_thread);
    }
}

// A stop in the last report, when every list is full, still stops.
TEST(ParallelNeighbours, AStopInTheLastReportStops) {
  const Case c = cases()[2];
  std::size_t size = 0;
  const Plan plan = testing_support::case_plan(c, size);
  // Answers 0 until the count reaches the total. It captures nothing, so it converts to the plain
  // function pointer the call takes.
  auto at_the_end = [](void *, long long done, long long total) { return done == total ? 1 : 0; };
  Lists got;
  EXPECT_EQ(neighbours(plan, size, c.n, 0, c.n, 2, 3, got, at_the_end, nullptr), ECANCELED);
}

// ---- Refusals: nothing written.

bool untouched(const Lists &got) {
  // Looks for the same -7 and marker that the tests put in before the call; one changed entry is
  // enough to fail.
  for (std::size_t e = 0; e < got.index.size(); ++e)
    if (got.index[e] != -7 || !testing_support::is_marker(got.distance[e])) return false;
  return true;
}

TEST(ParallelNeighbours, BadArgumentsAreRefused) {
  const Case c = cases()[2];
  const int n = c.n;
  std::size_t size = 0;
  const Plan plan = testing_support::case_plan(c, size);
  struct Bad {
    const char *what;
    int n, r0, r1, k, threads;
  };
  for (const Bad &b : {Bad{"k 0", n, 0, n, 0, 1}, Bad{"k negative", n, 0, n, -1, 1},
                       Bad{"k n", n, 0, n, n, 1}, Bad{"k past n", n, 0, n, n + 5, 1},
                       Bad{"another n", n + 1, 0, n, 3, 1}, Bad{"a smaller n", n - 1, 0, 4, 3, 1},
                       Bad{"rows past n", n, 0, n + 1, 3, 1}, Bad{"rows reversed", n, 5, 4, 3, 1},
                       Bad{"rows below 0", n, -1, 4, 3, 1}, Bad{"threads", n, 0, n, 3, -1}}) {
    SCOPED_TRACE(b.what);
    Lists got;
    // Large enough for the widest request in the list, k = n + 5, so a call that wrongly went
    // ahead with it would write inside the arrays and be caught by the check below, not by a
    // crash.
    got.index.assign(static_cast<std::size_t>(n + 5) * (n + 5), -7);
    got.distance.assign(got.index.size(), marker());
    EXPECT_EQ(orvandel_plan_neighbors(plan.data(), size, b.n, b.r0, b.r1, b.k, got.index.data(),
                                      got.distance.data(), b.threads, nullptr, nullptr),
              EINVAL);
    EXPECT_TRUE(untouched(got));
  }
  Lists got;
  got.index.assign(static_cast<std::size_t>(n) * 3, -7);
  got.distance.assign(got.index.size(), marker());
  // One output is missing at a time and the other is real, so the check after both calls also
  // shows that the array given was not partly filled.
  EXPECT_EQ(orvandel_plan_neighbors(plan.data(), size, n, 0, n, 3, nullptr, got.distance.data(),
                                    1, nullptr, nullptr),
            EINVAL);
  EXPECT_EQ(orvandel_plan_neighbors(plan.data(), size, n, 0, n, 3, got.index.data(), nullptr, 1,
                                    nullptr, nullptr),
            EINVAL);
  EXPECT_TRUE(untouched(got));
  // A table of one object has no neighbour to list.
  const std::vector<double> one = {1.0, 2.0}, w = {1.0, 1.0};
  // With one object the largest allowed k would be 0, which is refused itself, so no k can
  // succeed. The plan is prepared properly first, so that the refusal is due to the size of the
  // table.
  Plan single(64);
  ASSERT_EQ(orvandel_plan_prepare(ORVANDEL_GDM, one.data(), 1, 2, 1, w.data(), single.data(),
                                  single.size() * 8, 1),
            0);
  EXPECT_EQ(orvandel_plan_neighbors(single.data(), single.size() * 8, 1, 0, 1, 1,
                                    got.index.data(), got.distance.data(), 1, nullptr, nullptr),
            EINVAL);
  EXPECT_TRUE(untouched(got));
}

TEST(ParallelNeighbours, DamagedAndForgedPlansAreRefused) {
  for (const Case &c : {cases()[2], cases()[10]}) {
    SCOPED_TRACE(c.name);
    std::size_t size = 0;
    const Plan plan = testing_support::case_plan(c, size);
    // The length the plan states for itself, from which the cuts and the changed bytes are placed
    // so that they fall inside the plan and not behind it.
    const std::size_t used = static_cast<std::size_t>(
        reinterpret_cast<const orvandel::PlanHeader *>(plan.data())->total_bytes);
    Lists got;
    got.index.assign(static_cast<std::size_t>(c.n) * 2, -7);
    got.distance.assign(got.index.size(), marker());
    auto refused = [&](const Plan &p, std::size_t bytes) {
      return orvandel_plan_neighbors(p.data(), bytes, c.n, 0, c.n, 2, got.index.data(),
                                     got.distance.data(), 2, nullptr, nullptr) == EINVAL;
    };
    EXPECT_TRUE(refused(plan, used - 8)) << "cut short";
    EXPECT_TRUE(refused(plan, 16)) << "a header cut short";
    for (std::size_t byte : {std::size_t{3}, std::size_t{40}, std::size_t{64}, used / 2, used - 1}) {
      // A fresh copy each time, so that one flipped bit is the only difference from the good plan.
      Plan changed = plan;
      reinterpret_cast<unsigned char *>(changed.data())[byte] ^= 0x10;
      EXPECT_TRUE(refused(changed, size)) << "byte " << byte;
    }
    // The header's n changed and the checksum made again: the sizes no
    // longer follow from it.
    Plan forged = plan;
    auto *header = reinterpret_cast<orvandel::PlanHeader *>(forged.data());
    header->n = c.n - 1;
    // The checksum covers the bytes it is itself stored in, so the field is set to zero before the
    // sum is formed. Without this the old value would enter the sum, and the plan would be refused
    // for its checksum instead of its sizes.
    header->checksum = 0;
    header->checksum = orvandel::plan_checksum(
        reinterpret_cast<const unsigned char *>(forged.data()), header->total_bytes);
    // The call passes the same n - 1 as the header, so a mismatch between argument and plan cannot
    // be the reason for the refusal.
    EXPECT_EQ(orvandel_plan_neighbors(forged.data(), size, c.n - 1, 0, c.n - 1, 2,
                                      got.index.data(), got.distance.data(), 2, nullptr, nullptr),
              EINVAL);
    // Covers all the refused calls above at once, as they share the same two arrays.
    EXPECT_TRUE(untouched(got));
  }
}

}  // namespace
