// The threaded library's correctly rounded entries against the one-thread
// driver, bit for bit: any number of threads, blocks on, across and off the
// diagonal with padded leading dimensions, the argument checks, EDOM, and
// scale 3 as fngdm gives it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "dispatch/isa.h"
#include "dispatch/kernel_table.h"
#include "engine/rounded.h"
#include "orvandel.h"
#include "orvandel_compat.h"
#include "support/bits.h"
#include "support/plan_method.h"
#include "support/random_data.h"
#include "support/rounded_cases.h"
#include "support/rounding.h"

namespace {

using testing_support::RoundedData;
using testing_support::RoundedWeights;

// Output buffers start out filled with this value, so a cell that still holds its exact bits was
// left unwritten. The tests rely on that for the diagonal, the padding rows and the slot past a
// condensed array.
constexpr double kUntouched = -777.25;
// Put in errno before a call, so an unchanged value shows that the call left errno alone. Being
// nonzero, it also catches a call that resets errno to 0.
constexpr int kErrnoSentinel = 4321;

struct Table {
  const char *name;
  int n, m, scale;
  // x is stored by columns, with object o's value of variable j at x[j * n + o]; w has one weight
  // per variable.
  std::vector<double> x, w;
  // The signs of the exact self-sums, object by object, where some pairs
  // only have them opposite (EDOM); empty where every pair or none does.
  std::vector<int> signs;
};

std::vector<Table> tables() {
  // Leaves signs empty, so the block test counts each off-diagonal cell of these tables as one
  // that may raise EDOM.
  auto make = [](const char *name, int n, int m, int scale, RoundedData data,
                 RoundedWeights weights) {
    return Table{name, n, m, scale, testing_support::rounded_table(data, n, m, 7u + n),
                 testing_support::rounded_weights(weights, m, 11u + m)};
  };
  std::vector<Table> list = {
      make("metric", 203, 3, 1, RoundedData::near_duplicates, RoundedWeights::real),
      make("ordinal", 190, 4, 2, RoundedData::ordinal_levels, RoundedWeights::fractions),
      make("ordinal_specials", 77, 2, 2, RoundedData::ordinal_specials, RoundedWeights::unit),
      make("negative_weights", 130, 3, 1, RoundedData::uniform, RoundedWeights::negative),
      make("nominal", 90, 3, 3, RoundedData::ordinal_levels, RoundedWeights::unit),
      make("two_objects", 2, 1, 1, RoundedData::uniform, RoundedWeights::unit),
      make("one_object", 1, 1, 1, RoundedData::uniform, RoundedWeights::unit),
  };
  Table nan_table = make("metric_nan", 40, 2, 1, RoundedData::uniform, RoundedWeights::unit);
  // Index 17 is object 17 of the first variable, as the first 40 entries are that variable's
  // column.
  nan_table.x[17] = __builtin_nan("");
  list.push_back(nan_table);
  // Zero self-sums beside self-sums of both signs, which the plan holds
  // exactly (small integers) or to the nearest double-double only: each
  // row of a small table 40 times, which keeps the zeros zero.
  const struct {
    const char *name;
    // One sign per row of the small table. In {0, -1, 1} only rows 1 and 2 are opposite, and pairs
    // with the zero row are not.
    std::vector<int> signs;
  } repeated[] = {{"zero_beside_both_signs", {0, -1, 1}},
                  {"zero_beside_wide_self_sums", {0, -1, 1, 0, 0}}};
  for (const testing_support::RoundedCase &c : testing_support::mixed_sign_cases())
    for (const auto &r : repeated) {
      if (c.name != r.name) continue;
      const int copies = 40, n = static_cast<int>(c.n) * copies, m = static_cast<int>(c.m);
      std::vector<double> x(static_cast<std::size_t>(n * m));
      std::vector<int> signs(static_cast<std::size_t>(n));
      for (int o = 0; o < n; ++o) {
        signs[o] = r.signs[o % c.n];
        // Object o copies small row o % c.n, in the larger column stride. With c.n = 3 and n =
        // 120, object 4 copies row 1, so for j = 1 x[124] takes c.x[4]. The sign above follows the
        // same remainder and must stay in step.
        for (int j = 0; j < m; ++j) x[static_cast<std::size_t>(j * n + o)] = c.x[j * c.n + o % c.n];
      }
      list.push_back(Table{r.name, n, m, 1, x, c.w, signs});
    }
  return list;
}

// The expected n by n matrix, stored by columns, and whether computing it reported EDOM.
struct Whole {
  std::vector<double> d;
  bool edom;
};

// Runs under the rounding mode in force at the call, so a test that changes the mode must do so
// before asking for the expected matrix.
Whole one_thread(const Table &t) {
  Whole whole{std::vector<double>(static_cast<std::size_t>(t.n * t.n), kUntouched), false};
  if (t.scale == 3) {
    int n = t.n, m = t.m, scale = t.scale;
    // fngdm reports EDOM through errno alone, so a value left from an earlier call has to be
    // cleared first. The other scales get the flag through the edom argument below.
    errno = 0;
    fngdm(t.x.data(), &n, &m, &scale, t.w.data(), whole.d.data());
    whole.edom = errno == EDOM;
    return whole;
  }
  const orvandel::GdmInput in{t.x.data(), t.n, t.m, t.w.data(), t.scale};
  EXPECT_TRUE(orvandel::gdm_rounded_matrix(
      orvandel::kernel_set(orvandel::best_isa()).rounded, in, whole.d.data(),
      whole.edom));
  return whole;
}

// GoogleTest finds this by argument-dependent lookup and prints the table's name in failures
// instead of the raw bytes of the struct.
void PrintTo(const Table &t, std::ostream *out) { *out << t.name; }

class RoundedParallel : public ::testing::TestWithParam<Table> {};

TEST_P(RoundedParallel, ThreadsGiveTheBitsOfOneThread) {
  const Table &t = GetParam();
  for (const testing_support::RoundingMode &mode : testing_support::kRoundingModes) {
    // Set before one_thread, so the expected matrix and the threaded ones are computed under the
    // same mode.
    testing_support::ScopedRounding rounding(mode.mode);
    const Whole expected = one_thread(t);
    // Zero is an accepted thread count, unlike the negative one that the argument test expects to
    // be refused.
    for (int threads : {1, 2, 3, 8, 0}) {
      std::vector<double> d(static_cast<std::size_t>(t.n * t.n), kUntouched);
      errno = kErrnoSentinel;
      ASSERT_EQ(orvandel_gdm_rounded_threaded(t.x.data(), t.n, t.m, t.scale, t.w.data(),
                                              d.data(), threads),
                0);
      EXPECT_EQ(errno, expected.edom ? EDOM : kErrnoSentinel) << mode.name << " " << threads;
      // Diagonal cells are compared too: both buffers began as kUntouched, so a side that writes
      // one the other leaves alone shows up here.
      EXPECT_TRUE(testing_support::same_array(expected.d, d)) << mode.name << " " << threads;
    }
  }
}

// Half-open ranges, rows r0 to r1 and columns c0 to c1; pad is how far the leading dimension
// exceeds the row count.
struct Block {
  int r0, r1, c0, c1, pad;
};

// The table's rounded plan, in a copy of the bytes it was prepared in.
std::vector<std::uint64_t> rounded_plan(const Table &t, std::size_t &size) {
  EXPECT_EQ(orvandel_rounded_plan_size(t.n, t.m, t.scale, &size), 0);
  // size is in bytes, and size / 8 + 1 words always cover it: 20 bytes give 3 words, or 24 bytes.
  // The all-ones fill keeps bytes that the preparation leaves unset from passing as zeros.
  std::vector<std::uint64_t> prepared(size / 8 + 1, ~std::uint64_t{0});
  EXPECT_EQ(orvandel_rounded_plan_prepare(t.x.data(), t.n, t.m, t.scale, t.w.data(),
                                          prepared.data(), size, 2),
            0);
  // The explicit copy gives the plan a new address and frees the buffer it was prepared in.
  // Returning prepared itself would keep the old address, and a plan that depended on its own
  // location would go unnoticed.
  return std::vector<std::uint64_t>(prepared);
}

// Every block, from the table (orvandel_gdm_rounded_block) and from the
// table's rounded plan (orvandel_plan_block), holds the whole matrix's cells.
TEST_P(RoundedParallel, BlocksGiveTheCellsOfTheWholeMatrix) {
  const Table &t = GetParam();
  const Whole expected = one_thread(t);
  const int n = t.n;
  std::size_t plan_size = 0;
  const std::vector<std::uint64_t> plan = rounded_plan(t, plan_size);
  EXPECT_STREQ(testing_support::plan_method_name(plan.data(), plan_size),
               t.scale == 3 ? "nominal" : "rounded");
  // Clamps to 0..n so that the same block list serves tables of one or two objects.
  auto at = [n](int v) { return v < 0 ? 0 : (v > n ? n : v); };
  const std::vector<Block> blocks = {
      {0, n, 0, n, 0},                               // the whole matrix
      {0, at(n / 2), 0, at(n / 2), 3},               // on the diagonal
      {at(n / 3), at(n - 5), at(7), at(n / 2), 1},   // across it
      {at(n - 20), n, 0, at(70), 0},                 // below it
      {0, at(17), at(n - 66), n, 5},                 // above it
      {at(5), at(6), 0, n, 0},                       // one row
      {0, n, at(n - 1), n, 2},                       // one column
  };
  for (Block b : blocks) {
    // Clamping can turn a range round. With n = 2 the block across the diagonal has columns 2 to
    // 1, which become the empty range 2 to 2; a reversed range would be refused with EINVAL.
    if (b.r1 < b.r0) b.r1 = b.r0;
    if (b.c1 < b.c0) b.c1 = b.c0;
    const int rows = b.r1 - b.r0, cols = b.c1 - b.c0;
    // At least 1 even for a block without rows, since a leading dimension of 0 is refused.
    const int ld = (rows > 1 ? rows : 1) + b.pad;
    for (const bool from_plan : {false, true}) {
    SCOPED_TRACE(from_plan ? "from the plan" : "from the table");
    std::vector<double> out(static_cast<std::size_t>(ld * (cols > 0 ? cols : 1)), kUntouched);
    errno = kErrnoSentinel;
    ASSERT_EQ(from_plan ? orvandel_plan_block(plan.data(), plan_size, b.r0, b.r1, b.c0, b.c1,
                                              out.data(), ld)
                        : orvandel_gdm_rounded_block(t.x.data(), n, t.m, t.scale, t.w.data(),
                                                     b.r0, b.r1, b.c0, b.c1, out.data(), ld),
              0);
    bool edom_cell = false;
    for (int c = b.c0; c < b.c1; ++c)
      for (int r = 0; r < ld; ++r) {
        const double got = out[(c - b.c0) * ld + r];
        const int row = b.r0 + r;
        // Padding rows below the block and cells on the matrix diagonal must keep the fill value.
        if (r >= rows || row == c) {
          EXPECT_EQ(testing_support::bits_of(got), testing_support::bits_of(kUntouched));
          continue;
        }
        // Without signs, reaching any off-diagonal cell is enough. With them the product must be
        // negative, so a zero self-sum never counts.
        edom_cell |= t.signs.empty() || t.signs[row] * t.signs[c] < 0;
        ASSERT_TRUE(testing_support::same_bits(expected.d[c * n + row], got))
            << "cell " << row << "," << c << " of block " << b.r0 << ".." << b.r1 << " x "
            << b.c0 << ".." << b.c1;
      }
    // EDOM for the whole matrix need not mean EDOM for a block, so it is demanded only where the
    // block holds a cell that can raise it. The next check demands an unchanged errno where the
    // matrix raised none, or where signs show no opposite pair in the block.
    if (expected.edom && edom_cell && t.scale != 3) EXPECT_EQ(errno, EDOM);
    if (!expected.edom || (!t.signs.empty() && !edom_cell)) EXPECT_EQ(errno, kErrnoSentinel);
    }
  }
}

// Row ranges that cover the rows once give, merged, the whole matrix.
TEST_P(RoundedParallel, RowRangesGiveTheWholeMatrix) {
  const Table &t = GetParam();
  const Whole expected = one_thread(t);
  std::vector<double> d(static_cast<std::size_t>(t.n * t.n), kUntouched);
  bool edom = false;
  for (int begin = 0; begin < t.n;) {
    // Ranges grow as they go, ending at 1, 2, 3, 5, 7, 10, 14 and so on up to n. The added 1
    // guarantees progress from row 0.
    const int end = std::min(t.n, begin + 1 + begin / 3);
    errno = kErrnoSentinel;
    ASSERT_EQ(orvandel_gdm_rounded_rows(t.x.data(), t.n, t.m, t.scale, t.w.data(), begin, end,
                                        d.data()),
              0);
    // errno is reset for each range, so EDOM from any one of them has to be remembered.
    edom |= errno == EDOM;
    begin = end;
  }
  EXPECT_EQ(edom, expected.edom);
  EXPECT_TRUE(testing_support::same_array(expected.d, d));
}

TEST_P(RoundedParallel, CondensedPairsAreTheWholeMatrixs) {
  const Table &t = GetParam();
  const Whole expected = one_thread(t);
  const std::size_t pairs = t.n < 2 ? 0 : static_cast<std::size_t>(t.n) * (t.n - 1) / 2;
  for (int threads : {1, 3}) {
    // One slot more than the pairs need, to catch a write past the end; it also keeps the buffer
    // nonempty for a single object.
    std::vector<double> out(pairs + 1, kUntouched);
    errno = kErrnoSentinel;
    ASSERT_EQ(orvandel_gdm_rounded_condensed(t.x.data(), t.n, t.m, t.scale, t.w.data(),
                                             out.data(), threads),
              0);
    // A single object has no pairs, so errno must stay unchanged here even if the whole matrix
    // reported EDOM.
    EXPECT_EQ(errno, expected.edom && pairs > 0 ? EDOM : kErrnoSentinel) << threads;
    // Pairs run (0,1), (0,2) and on, row by row: with n = 4, pair (1,2) is at index 3. Each is
    // compared with the matrix cell in row i of column k.
    std::size_t at = 0;
    for (int i = 0; i < t.n; ++i)
      for (int k = i + 1; k < t.n; ++k, ++at)
        ASSERT_TRUE(testing_support::same_bits(expected.d[static_cast<std::size_t>(k) * t.n + i],
                                               out[at]))
            << "pair " << i << "," << k << " on " << threads << " threads";
    EXPECT_EQ(testing_support::bits_of(out[pairs]), testing_support::bits_of(kUntouched));
  }
  // A range of rows at a time from the rounded plan.
  std::size_t plan_size = 0;
  const std::vector<std::uint64_t> plan = rounded_plan(t, plan_size);
  std::vector<double> by_rows(pairs + 1, kUntouched);
  bool edom = false;
  for (int begin = 0; begin < t.n; begin += 7) {
    errno = kErrnoSentinel;
    // Each call gets the start of the full condensed array, not of its own part, and the ranges
    // fill it between them.
    ASSERT_EQ(orvandel_plan_sweep(plan.data(), plan_size, t.n, ORVANDEL_CONDENSED, begin,
                                  std::min(t.n, begin + 7), 0, 0, by_rows.data(), 0, pairs, 1,
                                  nullptr, nullptr),
              0);
    edom |= errno == EDOM;
  }
  EXPECT_EQ(edom, expected.edom && pairs > 0);
  std::size_t at = 0;
  for (int i = 0; i < t.n; ++i)
    for (int k = i + 1; k < t.n; ++k, ++at)
      ASSERT_TRUE(testing_support::same_bits(expected.d[static_cast<std::size_t>(k) * t.n + i],
                                             by_rows[at]))
          << "pair " << i << "," << k << " by rows";
  EXPECT_EQ(testing_support::bits_of(by_rows[pairs]), testing_support::bits_of(kUntouched));
}

INSTANTIATE_TEST_SUITE_P(Tables, RoundedParallel, ::testing::ValuesIn(tables()),
                         [](const ::testing::TestParamInfo<Table> &info) {
                           // GoogleTest needs these names unique and made of letters, digits and
                           // underscores, which limits what a table may be called.
                           return std::string(info.param.name);
                         });

TEST(RoundedParallelArguments, RefusedWithEinvalBeforeAnythingIsWritten) {
  const std::vector<double> x(12, 1.5), w(3, 1.0);
  std::vector<double> d(16, kUntouched);
  EXPECT_EQ(orvandel_gdm_rounded_threaded(x.data(), -1, 3, 1, w.data(), d.data(), 1), EINVAL);
  EXPECT_EQ(orvandel_gdm_rounded_threaded(x.data(), 4, -3, 1, w.data(), d.data(), 1), EINVAL);
  EXPECT_EQ(orvandel_gdm_rounded_threaded(x.data(), 4, 3, 1, w.data(), d.data(), -2), EINVAL);
  // 50000 squared is 2,500,000,000, more than a 32-bit int holds. The buffers have only 12 and 16
  // values, so the refusal must come before any data is touched.
  EXPECT_EQ(orvandel_gdm_rounded_threaded(x.data(), 50000, 1, 1, w.data(), d.data(), 1), EINVAL);
  // Against a table of 4 objects: a negative start, reversed rows, rows past the end, columns past
  // the end, reversed columns, a leading dimension below the row count, and a zero one with no
  // rows.
  const struct {
    int r0, r1, c0, c1, ld;
  } bad[] = {{-1, 2, 0, 4, 4}, {3, 2, 0, 4, 4}, {0, 5, 0, 4, 5}, {0, 4, 0, 5, 4},
             {0, 4, 2, 1, 4}, {0, 4, 0, 4, 3}, {0, 0, 0, 4, 0}};
  for (const auto &b : bad)
    EXPECT_EQ(orvandel_gdm_rounded_block(x.data(), 4, 3, 1, w.data(), b.r0, b.r1, b.c0, b.c1,
                                         d.data(), b.ld),
              EINVAL)
        << b.r0 << " " << b.r1 << " " << b.c0 << " " << b.c1 << " " << b.ld;
  // All the refused calls share d, so this one pass at the end covers them together.
  for (double v : d) EXPECT_EQ(testing_support::bits_of(v), testing_support::bits_of(kUntouched));
}

}  // namespace
