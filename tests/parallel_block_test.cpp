// Blocks of the matrix (orvandel_gdm_block, orvandel_mismatch_block and the
// drivers behind them) against the whole matrix of fngdm / fng3, byte for
// byte, for every kernel variant under every rounding mode: blocks on, across,
// above and below the diagonal, ragged edges, padded leading dimensions.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "dispatch/kernel_table.h"
#include "engine/gdm_rows.h"
#include "engine/sweep.h"
#include "orvandel_compat.h"
#include "reference/reference.h"
#include "support/bits.h"
#include "support/calls.h"
#include "support/random_data.h"
#include "support/variant_rounding.h"

namespace {

using testing_support::DataKind;
using testing_support::Variant;
using testing_support::WeightKind;

constexpr int kErrnoSentinel = 12345;

struct Table {
  int n, m, scale;
  DataKind data;
  WeightKind weights;
};

// Sizes past a cross-sum tile (12 x 128) and a mismatch tile (8 x 128), NaN
// and infinities, negative weights (negative self-sums, EDOM), no variables,
// a scale code without a rule, and the smallest tables.
const Table kTables[] = {
    {150, 3, 1, DataKind::uniform, WeightKind::positive},
    {141, 2, 2, DataKind::small_integers, WeightKind::with_zeros},
    {133, 3, 1, DataKind::specials, WeightKind::ones},
    {97, 2, 1, DataKind::wide_exponent, WeightKind::with_negatives},
    {90, 3, 2, DataKind::specials, WeightKind::with_negatives},
    {140, 5, 3, DataKind::small_integers, WeightKind::ones},
    {70, 3, 3, DataKind::specials, WeightKind::ones},
    {40, 0, 1, DataKind::uniform, WeightKind::ones},
    {40, 0, 3, DataKind::uniform, WeightKind::ones},
    {33, 2, 7, DataKind::uniform, WeightKind::ones},
    {2, 1, 1, DataKind::uniform, WeightKind::ones},
    {1, 2, 1, DataKind::uniform, WeightKind::ones},
    {0, 2, 1, DataKind::uniform, WeightKind::ones},
};

struct Block {
  int r0, r1, c0, c1, pad;  // pad: rows of ld past the block's own
};

int clamp(int v, int n) { return v < 0 ? 0 : (v > n ? n : v); }

// Blocks of an n x n matrix, clipped to it.
std::vector<Block> blocks_of(int n) {
  const Block shapes[] = {
      {0, n, 0, n, 0},                       // the whole matrix
      {n / 5, n / 5 + 61, n / 5, n / 5 + 61, 3},  // on the diagonal
      {0, n / 2, n / 3, n, 0},               // across it, more above
      {n / 3, n, 0, n / 2, 5},               // across it, more below
      {0, n / 4, n / 2, n, 1},               // above it
      {n / 2, n, 0, n / 4, 0},               // below it
      {5, 5 + 139, 17, 17 + 150, 2},         // ragged against every tile edge
      {3, 4, 7, 8, 0},                       // one cell
      {7, 8, 7, 8, 0},                       // one diagonal cell
      {n - 1, n, 0, n, 0},                   // the last row
      {0, n, n - 1, n, 4},                   // the last column
      {4, 4, 0, n, 0},                       // no rows
      {0, n, 6, 6, 0},                       // no columns
  };
  std::vector<Block> blocks;
  for (Block b : shapes) {
    b.r0 = clamp(b.r0, n), b.r1 = clamp(b.r1, n), b.c0 = clamp(b.c0, n), b.c1 = clamp(b.c1, n);
    if (b.r1 < b.r0) b.r1 = b.r0;
    if (b.c1 < b.c0) b.c1 = b.c0;
    blocks.push_back(b);
  }
  return blocks;
}

std::string describe(const Table &t, const Block &b) {
  return "n=" + std::to_string(t.n) + " m=" + std::to_string(t.m) +
         " scale=" + std::to_string(t.scale) + " data=" +
         testing_support::data_kind_name(t.data) + " block [" + std::to_string(b.r0) + "," +
         std::to_string(b.r1) + ")x[" + std::to_string(b.c0) + "," + std::to_string(b.c1) +
         ") pad " + std::to_string(b.pad);
}

int ld_of(const Block &b) {
  const int rows = b.r1 - b.r0 + b.pad;
  return rows > 1 ? rows : 1;
}

std::size_t cells_of(const Block &b) { return static_cast<std::size_t>(ld_of(b)) * (b.c1 - b.c0); }

bool same_bytes(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The self-sums as the literal loops of fngdm form them.
std::vector<double> literal_self_sums(const std::vector<double> &x, const std::vector<double> &w,
                                      int n, int m, int scale) {
  std::vector<double> s(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    double sum = 0.0;
    for (int j = 0; j < m; ++j)
      for (int l = 0; l < n; ++l) {
        const double a =
            reference::GDM_a(i + 1, l + 1, j + 1, const_cast<double *>(x.data()), scale, n);
        sum += (w[static_cast<std::size_t>(j)] * a) * a;
      }
    s[static_cast<std::size_t>(i)] = sum;
  }
  return s;
}

class ParallelBlocks : public testing_support::VariantRoundingTest {
 protected:
  static orvandel::Target block_target(const Table &t, const Block &b, double *out) {
    orvandel::Target target{};
    target.layout = orvandel::Layout::block;
    target.n = t.n;
    target.block = orvandel::CellBlock{b.r0, b.r1, b.c0, b.c1, out, ld_of(b)};
    return target;
  }

  // The variant's self-sums: the exported entry on a few threads, or the
  // kernels of one instruction set.
  std::vector<double> self_sums(const Table &t, const std::vector<double> &x,
                                const std::vector<double> &w) const {
    std::vector<double> s(static_cast<std::size_t>(t.n), testing_support::marker());
    if (variant().exported) {
      EXPECT_EQ(orvandel_gdm_self_sums(x.data(), t.n, t.m, t.scale, w.data(), s.data(), 3), 0);
    } else {
      const orvandel::GdmInput in{x.data(), t.n, t.m, w.data(), t.scale};
      orvandel::gdm_kernels_for_scale(orvandel::kernel_set(variant().isa), t.scale).self_sums(in, 0, t.n, s.data());
    }
    return s;
  }

  // Returns whether the block reported a domain error.
  bool gdm_block(const Table &t, const std::vector<double> &x, const std::vector<double> &w,
                 const std::vector<double> &s, const Block &b, double *out) const {
    if (variant().exported) {
      errno = kErrnoSentinel;
      EXPECT_EQ(orvandel_gdm_block(x.data(), t.n, t.m, t.scale, w.data(), s.data(), b.r0, b.r1,
                                   b.c0, b.c1, out, ld_of(b)),
                0);
      EXPECT_TRUE(errno == kErrnoSentinel || errno == EDOM) << errno;
      return errno == EDOM;
    }
    // The engine's block from the caller's self-sums, on this variant's set.
    const orvandel::Target target = block_target(t, b, out);
    const orvandel::KernelSet &kernels = orvandel::kernel_set(variant().isa);
    if (t.scale == 3)
      return orvandel::sweep_target_region(
          kernels, orvandel::nominal_view(orvandel::Measure::gdm, x.data(), t.n, t.m), target, {});
    orvandel::RegionSelfSums self;
    self.ranges = 1;
    self.end[0] = t.n;
    self.values[0] = s.data();
    return orvandel::sweep_target_region(
        kernels, orvandel::literal_view(x.data(), t.n, t.m, t.scale, w.data()), target, self);
  }

  void mismatch_block(const Table &t, const std::vector<double> &x, const Block &b,
                      double *out) const {
    if (variant().exported) {
      EXPECT_EQ(orvandel_mismatch_block(x.data(), t.n, t.m, b.r0, b.r1, b.c0, b.c1, out, ld_of(b)),
                0);
    } else {
      orvandel::sweep_target_region(
          orvandel::kernel_set(variant().isa),
          orvandel::nominal_view(orvandel::Measure::mismatch, x.data(), t.n, t.m),
          block_target(t, b, out), {});
    }
  }
};

// Every cell off the diagonal holds the whole matrix's bits (a NaN any NaN:
// which NaN a kernel gives is no part of a result); the diagonal and the
// padding keep the marker, bit for bit.
::testing::AssertionResult block_matches(const std::vector<double> &whole, int n, const Block &b,
                                         const std::vector<double> &out) {
  const int ld = ld_of(b);
  for (int c = b.c0; c < b.c1; ++c)
    for (int r = b.r0; r < b.r0 + ld; ++r) {
      const double got = out[static_cast<std::size_t>(c - b.c0) * ld + (r - b.r0)];
      const bool own = r < b.r1 && r != c;
      const double want = own ? whole[static_cast<std::size_t>(c) * n + r] : testing_support::marker();
      if (own ? !testing_support::same_bits(want, got) : !same_bytes(want, got))
        return ::testing::AssertionFailure()
               << "cell (" << r << ", " << c << "): expected " << testing_support::describe(want)
               << ", got " << testing_support::describe(got);
    }
  return ::testing::AssertionSuccess();
}

TEST_P(ParallelBlocks, CellsAreTheWholeMatrixs) {
  testing_support::ScopedRounding scoped(rounding());
  std::uint64_t seed = 1;
  for (const Table &t : kTables) {
    const auto x = testing_support::random_table(t.data, static_cast<std::ptrdiff_t>(t.n) * t.m, seed++);
    const auto w = testing_support::random_weights(t.weights, t.m, seed++);
    const std::size_t cells = static_cast<std::size_t>(t.n) * t.n;
    std::vector<double> whole(cells, testing_support::marker());
    testing_support::call_fngdm(variant(), x.data(), t.n, t.m, t.scale, w.data(), whole.data());
    std::vector<double> whole_mismatch(cells, testing_support::marker());
    testing_support::call_fng3(variant(), x.data(), t.n, t.m, whole_mismatch.data());

    std::vector<double> s;
    if (t.scale != 3) {
      s = self_sums(t, x, w);
      const auto literal = literal_self_sums(x, w, t.n, t.m, t.scale);
      ASSERT_TRUE(testing_support::same_array(literal, s)) << "self-sums, n=" << t.n;
    }
    for (const Block &b : blocks_of(t.n)) {
      SCOPED_TRACE(describe(t, b));
      std::vector<double> out(cells_of(b), testing_support::marker());
      const bool domain_error = gdm_block(t, x, w, s, b, out.data());
      EXPECT_TRUE(block_matches(whole, t.n, b, out));
      // EDOM exactly when a computed cell's product of self-sums is negative or NaN.
      bool expected_error = false;
      if (t.scale != 3)
        for (int c = b.c0; c < b.c1; ++c)
          for (int r = b.r0; r < b.r1; ++r)
            if (r != c && !(s[static_cast<std::size_t>(r)] * s[static_cast<std::size_t>(c)] >= 0.0))
              expected_error = true;
      EXPECT_EQ(domain_error, expected_error);
      if (t.scale == 3) {
        std::vector<double> mismatch(cells_of(b), testing_support::marker());
        mismatch_block(t, x, b, mismatch.data());
        EXPECT_TRUE(block_matches(whole_mismatch, t.n, b, mismatch)) << "fng3";
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(AllVariants, ParallelBlocks,
                         testing_support::variants_and_rounding_modes(),
                         testing_support::variant_rounding_name);

// Bad counts, ranges and leading dimensions: EINVAL, nothing written, errno
// left alone.
TEST(ParallelBlockApi, RejectsBadArgumentsWithoutWriting) {
  const int n = 6, m = 2;
  const std::vector<double> x(static_cast<std::size_t>(n) * m, 1.5), w(m, 1.0);
  const std::vector<double> s(n, 4.0);
  const std::vector<double> untouched(64, testing_support::marker());
  std::vector<double> out = untouched;
  double *d = out.data();
  struct BadBlock {
    const char *what;
    int n, m, r0, r1, c0, c1, ld;
  };
  const BadBlock bad[] = {
      {"negative n", -1, m, 0, 0, 0, 0, 1},
      {"negative m", n, -1, 0, 2, 0, 2, 2},
      {"n*m past the limit", 40000, 60000, 0, 1, 0, 1, 1},
      {"negative row", n, m, -1, 2, 0, 2, 3},
      {"rows reversed", n, m, 3, 2, 0, 2, 3},
      {"rows past n", n, m, 4, 7, 0, 2, 3},
      {"negative column", n, m, 0, 2, -1, 2, 3},
      {"columns reversed", n, m, 0, 2, 4, 3, 3},
      {"columns past n", n, m, 0, 2, 5, 7, 3},
      {"ld below the rows", n, m, 0, 3, 0, 3, 2},
      {"ld of 0 for no rows", n, m, 2, 2, 0, 3, 0},
      {"ld * columns past the limit", n, m, 0, 3, 0, 3, 1 << 30},
  };
  for (const BadBlock &b : bad) {
    errno = kErrnoSentinel;
    EXPECT_EQ(orvandel_gdm_block(x.data(), b.n, b.m, 1, w.data(), s.data(), b.r0, b.r1, b.c0,
                                 b.c1, d, b.ld),
              EINVAL)
        << b.what;
    EXPECT_EQ(orvandel_gdm_block(x.data(), b.n, b.m, 3, w.data(), nullptr, b.r0, b.r1, b.c0,
                                 b.c1, d, b.ld),
              EINVAL)
        << b.what << ", scale 3";
    EXPECT_EQ(orvandel_mismatch_block(x.data(), b.n, b.m, b.r0, b.r1, b.c0, b.c1, d, b.ld), EINVAL)
        << b.what;
    EXPECT_EQ(errno, kErrnoSentinel) << b.what;
  }
  errno = kErrnoSentinel;
  EXPECT_EQ(orvandel_gdm_self_sums(x.data(), -1, m, 1, w.data(), d, 1), EINVAL);
  EXPECT_EQ(orvandel_gdm_self_sums(x.data(), n, -2, 1, w.data(), d, 1), EINVAL);
  EXPECT_EQ(orvandel_gdm_self_sums(x.data(), 46341, 46341, 1, w.data(), d, 1), EINVAL);
  EXPECT_EQ(orvandel_gdm_self_sums(x.data(), n, m, 1, w.data(), d, -1), EINVAL);
  EXPECT_EQ(errno, kErrnoSentinel);
  EXPECT_TRUE(testing_support::same_array(untouched, out));
  // Scale 3 has no self-sums: nothing is written.
  EXPECT_EQ(orvandel_gdm_self_sums(x.data(), n, m, 3, w.data(), d, 1), 0);
  EXPECT_TRUE(testing_support::same_array(untouched, out));
}

}  // namespace
