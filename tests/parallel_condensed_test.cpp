// The condensed entries against fngdm / fng3, byte for byte: every pair
// i < k in its place, under every rounding mode and several thread counts,
// tables of one band and of many, and errno as fngdm leaves it.
#include <gtest/gtest.h>

#include <algorithm>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "orvandel.h"
#include "orvandel_compat.h"
#include "support/bits.h"
#include "support/random_data.h"
#include "support/rounding.h"

namespace {

using testing_support::DataKind;
using testing_support::WeightKind;

// Put into errno before a call, so that an errno left alone can be told from one set to 0 or to
// EDOM.
constexpr int kErrnoSentinel = 12345;

// The table handed over has n * m doubles, so m = 0 gives an empty one and n below 2 gives no
// pairs at all.
struct Table {
  int n, m, scale;
  DataKind data;
  WeightKind weights;
};

// One band and many (a band is at most 64 rows), NaN and infinities,
// negative weights (EDOM), a code without a rule, and the smallest tables.
const Table kTables[] = {
    {300, 2, 1, DataKind::uniform, WeightKind::positive},
    {261, 3, 2, DataKind::small_integers, WeightKind::with_zeros},
    {150, 2, 1, DataKind::specials, WeightKind::ones},
    {97, 2, 1, DataKind::wide_exponent, WeightKind::with_negatives},
    {130, 2, 2, DataKind::specials, WeightKind::with_negatives},
    {200, 4, 3, DataKind::small_integers, WeightKind::ones},
    {40, 0, 1, DataKind::uniform, WeightKind::ones},
    {33, 2, 7, DataKind::uniform, WeightKind::ones},
    {2, 1, 1, DataKind::uniform, WeightKind::ones},
    {1, 2, 1, DataKind::uniform, WeightKind::ones},
    {0, 2, 1, DataKind::uniform, WeightKind::ones},
};

// The pairs i < k of an n x n matrix, row by row.
std::vector<double> pairs_of(const std::vector<double> &d, int n) {
  std::vector<double> pairs;
  // Pair (i, k) is read at d[k * n + i], row i of column k, so only cells with i < k are used. For
  // n = 4 the order is (0,1), (0,2), (0,3), (1,2), (1,3), (2,3).
  for (std::ptrdiff_t i = 0; i < n; ++i)
    for (std::ptrdiff_t k = i + 1; k < n; ++k) pairs.push_back(d[static_cast<std::size_t>(k * n + i)]);
  return pairs;
}

::testing::AssertionResult same_pairs(const std::vector<double> &want, const std::vector<double> &got) {
  // The sizes are compared first because the loop indexes both arrays up to the size of want.
  if (want.size() != got.size()) return ::testing::AssertionFailure() << "sizes differ";
  for (std::size_t p = 0; p < want.size(); ++p)
    if (!testing_support::same_bits(want[p], got[p]))
      return ::testing::AssertionFailure() << "pair " << p << ": expected "
                                           << testing_support::describe(want[p]) << ", got "
                                           << testing_support::describe(got[p]);
  return ::testing::AssertionSuccess();
}

std::string describe(const Table &t, int threads) {
  return "n=" + std::to_string(t.n) + " m=" + std::to_string(t.m) + " scale=" + std::to_string(t.scale) +
         " data=" + testing_support::data_kind_name(t.data) + " threads=" + std::to_string(threads);
}

// The parameter is the rounding mode alone; tables and thread counts are loops inside the test.
class Condensed : public ::testing::TestWithParam<testing_support::RoundingMode> {};

TEST_P(Condensed, PairsAreFngdmsAndFng3s) {
  // Set before the whole matrices are computed, so they and the condensed results come from the
  // same mode.
  testing_support::ScopedRounding scoped(GetParam().mode);
  // Each table takes two seeds, 11 and 12 for the first, 13 and 14 for the next, so adding a table
  // in the middle changes the data of those after it.
  std::uint64_t seed = 11;
  for (const Table &t : kTables) {
    const auto x = testing_support::random_table(t.data, static_cast<std::ptrdiff_t>(t.n) * t.m, seed++);
    const auto w = testing_support::random_weights(t.weights, t.m, seed++);
    const std::size_t cells = static_cast<std::size_t>(t.n) * t.n;
    // The fill value does not matter: pairs_of reads neither the diagonal nor the cells with i >
    // k.
    std::vector<double> whole(cells, 0.0), whole_mismatch(cells, 0.0);
    errno = 0;
    fngdm(x.data(), &t.n, &t.m, &t.scale, w.data(), whole.data());
    // Read before fng3 runs, so that the flag speaks of fngdm alone.
    const bool domain = errno == EDOM;
    fng3(x.data(), &t.n, &t.m, whole_mismatch.data());
    // n = 300 gives 300 * 299 / 2 = 44850 pairs.
    const std::size_t pairs = t.n < 2 ? 0 : static_cast<std::size_t>(t.n) * (t.n - 1) / 2;
    for (int threads : {1, 3, 0}) {
      SCOPED_TRACE(describe(t, threads));
      std::vector<double> out(pairs, testing_support::marker());
      errno = kErrnoSentinel;
      ASSERT_EQ(orvandel_gdm_condensed(x.data(), t.n, t.m, t.scale, w.data(), out.data(), threads), 0);
      // Success must not clear errno: without a domain error the sentinel has to survive the call.
      EXPECT_EQ(errno, domain ? EDOM : kErrnoSentinel);
      EXPECT_TRUE(same_pairs(pairs_of(whole, t.n), out));
      std::vector<double> mismatch(pairs, testing_support::marker());
      ASSERT_EQ(orvandel_mismatch_condensed(x.data(), t.n, t.m, mismatch.data(), threads), 0);
      EXPECT_TRUE(same_pairs(pairs_of(whole_mismatch, t.n), mismatch));
    }
    // Row ranges of every width from 1 up, from the table's plan and, for
    // the mismatch, from the table: the same pairs, nothing past them.
    SCOPED_TRACE(describe(t, 1) + ", by rows");
    std::size_t plan_size = 0;
    ASSERT_EQ(orvandel_plan_size(ORVANDEL_GDM, t.n, t.m, t.scale, &plan_size), 0);
    // Whole 8-byte words, at least enough for plan_size: 20 bytes give 3 words. The calls are
    // still told plan_size, not the larger size of the buffer.
    std::vector<std::uint64_t> plan(plan_size / 8 + 1);
    ASSERT_EQ(orvandel_plan_prepare(ORVANDEL_GDM, x.data(), t.n, t.m, t.scale, w.data(), plan.data(), plan_size, 1), 0);
    // One double more than the pairs; it must still hold the marker after the last range.
    std::vector<double> by_rows(pairs + 1, testing_support::marker()),
        mismatch_rows(pairs + 1, testing_support::marker());
    // A domain error may show in just some of the ranges, so the flags are joined and compared
    // with the whole matrix's.
    bool edom = false;
    // begin moves by the old width before width grows, so the ranges are [0,1), [1,3), [3,6),
    // [6,10) and so on, without gap or overlap. For n = 33 the last starts at 28 with width 8 and
    // is cut to end at 33.
    for (int begin = 0, width = 1; begin < t.n; begin += width, ++width) {
      const int end = std::min(t.n, begin + width);
      errno = kErrnoSentinel;
      // Each range gets the start of the full array, not of its own part: with n = 33, the range
      // from row 3 has to begin at pair 32 + 31 + 30 = 93.
      ASSERT_EQ(orvandel_plan_sweep(plan.data(), plan_size, t.n, ORVANDEL_CONDENSED, begin, end, 0,
                                    0, by_rows.data(), 0, pairs, 1, nullptr, nullptr),
                0);
      edom |= errno == EDOM;
      ASSERT_EQ(orvandel_mismatch_condensed_rows(x.data(), t.n, t.m, begin, end, mismatch_rows.data()), 0);
    }
    EXPECT_EQ(edom, domain);
    EXPECT_TRUE(testing_support::is_marker(by_rows.back()));
    EXPECT_TRUE(testing_support::is_marker(mismatch_rows.back()));
    // The extra double goes only after its check, since same_pairs refuses arrays of different
    // sizes.
    by_rows.pop_back();
    mismatch_rows.pop_back();
    EXPECT_TRUE(same_pairs(pairs_of(whole, t.n), by_rows));
    EXPECT_TRUE(same_pairs(pairs_of(whole_mismatch, t.n), mismatch_rows));
  }
}

INSTANTIATE_TEST_SUITE_P(RoundingModes, Condensed, ::testing::ValuesIn(testing_support::kRoundingModes),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(CondensedArguments, AreRefusedBeforeAnythingIsWritten) {
  {
    const double x[6] = {1, 2, 3, 4, 5, 6}, w[2] = {1, 1};
    std::size_t size = 0;
    ASSERT_EQ(orvandel_plan_size(ORVANDEL_GDM, 3, 2, 1, &size), 0);
    std::vector<std::uint64_t> plan(size / 8 + 1);
    ASSERT_EQ(orvandel_plan_prepare(ORVANDEL_GDM, x, 3, 2, 1, w, plan.data(), size, 1), 0);
    // Three objects have exactly three pairs; the sevens must outlast every refused call in this
    // scope.
    double pairs[3] = {7, 7, 7};
    // It cannot hold the plan's n against the buffer: it refuses every plan.
    EXPECT_EQ(orvandel_plan_condensed_rows(plan.data(), size, 0, 3, pairs), EINVAL);
    // The plan and the output stay fixed while the size, n, rows and count vary; (size, 3, 0, 3,
    // 3) would be the matching call.
    auto sweep = [&](std::size_t bytes, int n, int begin, int end, std::size_t count) {
      return orvandel_plan_sweep(plan.data(), bytes, n, ORVANDEL_CONDENSED, begin, end, 0, 0, pairs,
                                 0, count, 1, nullptr, nullptr);
    };
    EXPECT_EQ(sweep(size, 3, 2, 1, 3), EINVAL);
    EXPECT_EQ(sweep(size, 3, 0, 4, 3), EINVAL);
    EXPECT_EQ(sweep(size, 4, 0, 3, 3), EINVAL);  // another n
    EXPECT_EQ(sweep(size, 3, 0, 3, 2), EINVAL);  // fewer doubles than the pairs
    EXPECT_EQ(sweep(size, 3, 0, 1, 1), EINVAL);  // row 0 has two pairs
    // Cut short: the plan's own size is in its header, bytes 16 to 24.
    EXPECT_EQ(sweep(static_cast<std::size_t>(plan[2]) - 8, 3, 0, 3, 3), EINVAL);
    EXPECT_EQ(orvandel_mismatch_condensed_rows(x, 3, 2, -1, 2, pairs), EINVAL);
    // The rows 0 to 2 fit n = 3, so the negative m alone has to bring the refusal.
    EXPECT_EQ(orvandel_mismatch_condensed_rows(x, 3, -2, 0, 2, pairs), EINVAL);
    for (double v : pairs) EXPECT_EQ(v, 7.0);
  }
  const double x[4] = {1, 2, 3, 4}, w[2] = {1, 1};
  double out[1] = {testing_support::marker()};
  EXPECT_EQ(orvandel_gdm_condensed(x, -1, 2, 1, w, out, 1), EINVAL);
  EXPECT_EQ(orvandel_gdm_condensed(x, 2, -1, 1, w, out, 1), EINVAL);
  EXPECT_EQ(orvandel_gdm_condensed(x, 2, 2, 1, w, out, -1), EINVAL);
  // 46341 * 46341 = 2147488281 is past the largest 32-bit int, 2147483647, while n * m is only
  // 46341: the limit has to be held against n * n too. x has just four doubles, so the refusal
  // must come before the table is read.
  EXPECT_EQ(orvandel_gdm_condensed(x, 46341, 1, 1, w, out, 1), EINVAL);
  EXPECT_EQ(orvandel_mismatch_condensed(x, 2, 2, out, -2), EINVAL);
  // With m = 0 the product n * m is 0, yet n is still too large.
  EXPECT_EQ(orvandel_mismatch_condensed(x, 46341, 0, out, 1), EINVAL);
  EXPECT_TRUE(testing_support::is_marker(out[0]));
}

}  // namespace
