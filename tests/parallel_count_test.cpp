// orvandel_count_degenerate against a plain count of the same pairs: every
// layout and region, cells of every kind planted among sound ones (in
// groups and alone, at the ends of runs), values outside the region that
// must not count, one thread and a team; a swept matrix's counts; the
// checks a sweep makes of the same arguments; no floating-point flag.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "orvandel_parallel.h"
#include "support/bits.h"

namespace {

using testing_support::from_bits;

struct Region {
  const char *name;
  int n, layout, r0, r1, c0, c1;
  long long ld;
};

std::size_t doubles_of(const Region &g) {
  if (g.layout == ORVANDEL_SQUARE) return static_cast<std::size_t>(g.n) * g.n;
  if (g.layout == ORVANDEL_CONDENSED)
    return g.n < 2 ? 0 : static_cast<std::size_t>(g.n) * (g.n - 1) / 2;
  return g.c1 > g.c0 ? static_cast<std::size_t>(g.ld) * (g.c1 - g.c0 - 1) + (g.r1 - g.r0) : 0;
}

// The positions in out of the region's pairs, each once, as the definition
// reads: square (i, k) for i in the rows, k > i; condensed pair (i, k);
// block (r, c), r != c, the pair's upper cell where both lie in the block.
std::vector<std::size_t> pair_cells(const Region &g) {
  std::vector<std::size_t> at;
  const auto n = static_cast<std::size_t>(g.n);
  if (g.layout == ORVANDEL_SQUARE || g.layout == ORVANDEL_CONDENSED) {
    for (int i = g.r0; i < g.r1; ++i)
      for (int k = i + 1; k < g.n; ++k)
        at.push_back(g.layout == ORVANDEL_SQUARE
                         ? static_cast<std::size_t>(k) * n + i
                         : static_cast<std::size_t>(i) * n - static_cast<std::size_t>(i) * (i + 1) / 2 +
                               (k - i - 1));
    return at;
  }
  auto in_block = [&](int r, int c) { return r >= g.r0 && r < g.r1 && c >= g.c0 && c < g.c1; };
  for (int c = g.c0; c < g.c1; ++c)
    for (int r = g.r0; r < g.r1; ++r)
      if (r != c && !(r > c && in_block(c, r)))
        at.push_back(static_cast<std::size_t>(c - g.c0) * g.ld + (r - g.r0));
  return at;
}

orvandel_degenerate plain_count(const std::vector<double> &out, const std::vector<std::size_t> &at) {
  orvandel_degenerate counts{0, 0, 0};
  for (std::size_t e : at) {
    const double v = out[e];
    if (std::isnan(v)) ++counts.nan;
    else if (std::isinf(v)) ++counts.infinite;
    else if (v < 0.0 || v > 1.0) ++counts.outside;
  }
  return counts;
}

// Cells of every kind: NaN of both signs and several payloads, both
// infinities, just past each end, far past, and the sound ends (+-0, 1,
// the least subnormal).
const std::vector<double> &odd_values() {
  static const std::vector<double> values = {
      std::numeric_limits<double>::quiet_NaN(),
      from_bits(0xFFF8000000000001ull),
      from_bits(0x7FF0000000000001ull),  // a signalling NaN's bits, copied only
      std::numeric_limits<double>::infinity(),
      -std::numeric_limits<double>::infinity(),
      std::nextafter(1.0, 2.0),
      -std::numeric_limits<double>::denorm_min(),
      -1e-300,
      -1.0,
      1e300,
      std::numeric_limits<double>::max(),
      -0.0,
      0.0,
      1.0,
      std::numeric_limits<double>::denorm_min(),
      std::nextafter(1.0, 0.0),
  };
  return values;
}

// Sound values everywhere, odd ones planted in the region at a spread of
// places (alone, and a run of them), and NaN everywhere outside it.
std::vector<double> planted(const Region &g, const std::vector<std::size_t> &at,
                            std::uint64_t seed) {
  std::vector<double> out(doubles_of(g) + 3, std::numeric_limits<double>::quiet_NaN());
  std::uint64_t state = seed;
  auto next = [&] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return state >> 33;
  };
  for (std::size_t e : at) out[e] = static_cast<double>(next() % 1000) / 999.0;
  const std::vector<double> &odd = odd_values();
  for (std::size_t p = 0; p < at.size(); p += 1 + next() % 37)
    out[at[p]] = odd[next() % odd.size()];
  // A run long enough to fill whole groups of odd values.
  for (std::size_t p = at.size() / 2; p < at.size() && p < at.size() / 2 + 40; ++p)
    out[at[p]] = odd[p % odd.size()];
  if (!at.empty()) {
    out[at.front()] = odd[0];
    out[at.back()] = odd[3];
  }
  return out;
}

std::vector<Region> regions() {
  return {
      {"square, every row", 61, ORVANDEL_SQUARE, 0, 61, 0, 0, 0},
      {"square, a band", 61, ORVANDEL_SQUARE, 17, 40, 0, 0, 0},
      {"square, the last row", 61, ORVANDEL_SQUARE, 60, 61, 0, 0, 0},
      {"square, no row", 61, ORVANDEL_SQUARE, 20, 20, 0, 0, 0},
      {"square, two objects", 2, ORVANDEL_SQUARE, 0, 2, 0, 0, 0},
      {"square, large", 1500, ORVANDEL_SQUARE, 0, 1500, 0, 0, 0},
      {"condensed, every row", 70, ORVANDEL_CONDENSED, 0, 70, 0, 0, 0},
      {"condensed, a band", 70, ORVANDEL_CONDENSED, 9, 33, 0, 0, 0},
      {"condensed, large", 2100, ORVANDEL_CONDENSED, 0, 2100, 0, 0, 0},
      {"block, whole matrix", 40, ORVANDEL_BLOCK, 0, 40, 0, 40, 40},
      {"block on the diagonal, padded", 40, ORVANDEL_BLOCK, 8, 24, 8, 24, 19},
      {"block above the diagonal", 40, ORVANDEL_BLOCK, 0, 10, 20, 40, 10},
      {"block below the diagonal", 40, ORVANDEL_BLOCK, 30, 40, 0, 12, 13},
      {"block straddling, more rows", 40, ORVANDEL_BLOCK, 5, 35, 20, 30, 30},
      {"block straddling, more columns", 40, ORVANDEL_BLOCK, 20, 30, 5, 35, 10},
      {"block of one row", 40, ORVANDEL_BLOCK, 7, 8, 0, 40, 1},
      {"block of no column", 40, ORVANDEL_BLOCK, 0, 10, 5, 5, 10},
      {"block, large", 3000, ORVANDEL_BLOCK, 0, 1700, 1000, 3000, 1700},
  };
}

void expect_counts(const orvandel_degenerate &want, const orvandel_degenerate &got) {
  EXPECT_EQ(got.nan, want.nan);
  EXPECT_EQ(got.infinite, want.infinite);
  EXPECT_EQ(got.outside, want.outside);
}

TEST(CountDegenerate, EveryLayoutAndRegionAgreesWithAPlainCount) {
  for (const Region &g : regions()) {
    const std::vector<std::size_t> at = pair_cells(g);
    const std::vector<double> out = planted(g, at, 77u + static_cast<std::uint64_t>(g.n + g.r0));
    const orvandel_degenerate want = plain_count(out, at);
    if (at.size() > 100) {
      EXPECT_GT(want.nan, 0) << g.name;
      EXPECT_GT(want.infinite, 0) << g.name;
      EXPECT_GT(want.outside, 0) << g.name;
    }
    for (int threads : {1, 0, 4}) {
      SCOPED_TRACE(std::string(g.name) + ", threads " + std::to_string(threads));
      orvandel_degenerate got{-1, -1, -1};
      ASSERT_EQ(orvandel_count_degenerate(g.n, g.layout, g.r0, g.r1, g.c0, g.c1, out.data(), g.ld,
                                          doubles_of(g), threads, &got),
                0);
      expect_counts(want, got);
    }
  }
}

TEST(CountDegenerate, EachKindCountedAloneWhereverItLies) {
  // One odd value in a sound row, at each position of a run longer than
  // the vector groups: the group test must send every kind to the count.
  const Region g{"condensed", 40, ORVANDEL_CONDENSED, 0, 1, 0, 0, 0};
  for (double odd : odd_values()) {
    for (int at = 0; at < 39; ++at) {
      std::vector<double> out(doubles_of(g), 0.5);
      out[static_cast<std::size_t>(at)] = odd;
      orvandel_degenerate got{-1, -1, -1};
      ASSERT_EQ(orvandel_count_degenerate(g.n, g.layout, 0, 1, 0, 0, out.data(), 0, out.size(), 1,
                                          &got),
                0);
      SCOPED_TRACE(testing_support::describe(odd) + " at " + std::to_string(at));
      expect_counts(plain_count(out, pair_cells(g)), got);
    }
  }
}

TEST(CountDegenerate, ASweptMatrixCountsAsItsPairs) {
  // Negative weights: distances outside [0, 1] and NaN among them.
  const int n = 90, m = 2, scale = 1;
  std::vector<double> x(static_cast<std::size_t>(n) * m), w = {1.0, -3.0};
  for (int o = 0; o < n; ++o) {
    x[static_cast<std::size_t>(o)] = std::fmod(o * 0.37, 1.3);
    x[static_cast<std::size_t>(n + o)] = std::fmod(o * 0.61, 0.7);
  }
  const std::size_t cells = static_cast<std::size_t>(n) * n;
  std::vector<double> square(cells), condensed(cells / 2);
  ASSERT_EQ(orvandel_compute(ORVANDEL_GDM_ROUNDED, x.data(), n, m, scale, w.data(), ORVANDEL_SQUARE,
                             square.data(), cells, 0, nullptr, nullptr),
            0);
  ASSERT_EQ(orvandel_compute(ORVANDEL_GDM_ROUNDED, x.data(), n, m, scale, w.data(),
                             ORVANDEL_CONDENSED, condensed.data(), condensed.size(), 0, nullptr,
                             nullptr),
            0);
  const Region whole{"square", n, ORVANDEL_SQUARE, 0, n, 0, 0, 0};
  const orvandel_degenerate want = plain_count(square, pair_cells(whole));
  EXPECT_GT(want.nan + want.infinite + want.outside, 0);
  orvandel_degenerate got{-1, -1, -1}, from_pairs{-1, -1, -1};
  ASSERT_EQ(orvandel_count_degenerate(n, ORVANDEL_SQUARE, 0, n, 0, 0, square.data(), 0, cells, 0,
                                      &got),
            0);
  ASSERT_EQ(orvandel_count_degenerate(n, ORVANDEL_CONDENSED, 0, n, 0, 0, condensed.data(), 0,
                                      condensed.size(), 3, &from_pairs),
            0);
  expect_counts(want, got);
  expect_counts(want, from_pairs);
}

TEST(CountDegenerate, RaisesNoFloatingPointFlag) {
  const Region g{"square", 50, ORVANDEL_SQUARE, 0, 50, 0, 0, 0};
  const std::vector<double> out = planted(g, pair_cells(g), 5);
  std::feclearexcept(FE_ALL_EXCEPT);
  orvandel_degenerate got;
  ASSERT_EQ(orvandel_count_degenerate(g.n, g.layout, 0, g.n, 0, 0, out.data(), 0, out.size(), 1,
                                      &got),
            0);
  EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT), 0);
  EXPECT_GT(got.nan, 0);
}

TEST(CountDegenerate, RefusesWhatASweepRefusesAndLeavesTheCountsAlone) {
  std::vector<double> out(100, 0.5);
  struct Bad {
    const char *name;
    int n, layout, r0, r1, c0, c1;
    long long ld;
    std::size_t count;
    int threads;
    bool null_out;
  };
  const Bad bad[] = {
      {"negative n", -1, ORVANDEL_SQUARE, 0, 0, 0, 0, 0, 100, 1, false},
      {"unknown layout", 10, 4, 0, 10, 0, 0, 0, 100, 1, false},
      {"rows past n", 10, ORVANDEL_SQUARE, 0, 11, 0, 0, 0, 100, 1, false},
      {"rows reversed", 10, ORVANDEL_CONDENSED, 5, 4, 0, 0, 0, 100, 1, false},
      {"square past out_count", 10, ORVANDEL_SQUARE, 0, 10, 0, 0, 0, 99, 1, false},
      {"condensed past out_count", 15, ORVANDEL_CONDENSED, 0, 15, 0, 0, 0, 100, 1, false},
      {"block past out_count", 20, ORVANDEL_BLOCK, 0, 10, 0, 11, 10, 100, 1, false},
      {"block ld below its rows", 20, ORVANDEL_BLOCK, 0, 10, 0, 5, 9, 100, 1, false},
      {"block columns past n", 20, ORVANDEL_BLOCK, 0, 5, 15, 21, 5, 100, 1, false},
      {"negative threads", 10, ORVANDEL_SQUARE, 0, 10, 0, 0, 0, 100, -1, false},
      {"out NULL with cells", 10, ORVANDEL_SQUARE, 0, 10, 0, 0, 0, 100, 1, true},
  };
  for (const Bad &b : bad) {
    SCOPED_TRACE(b.name);
    orvandel_degenerate got{7, 8, 9};
    EXPECT_EQ(orvandel_count_degenerate(b.n, b.layout, b.r0, b.r1, b.c0, b.c1,
                                        b.null_out ? nullptr : out.data(), b.ld, b.count,
                                        b.threads, &got),
              EINVAL);
    EXPECT_EQ(got.nan, 7);
    EXPECT_EQ(got.infinite, 8);
    EXPECT_EQ(got.outside, 9);
  }
  EXPECT_EQ(orvandel_count_degenerate(10, ORVANDEL_SQUARE, 0, 10, 0, 0, out.data(), 0, 100, 1,
                                      nullptr),
            EINVAL);
  // No cell: nothing read, NULL out included.
  orvandel_degenerate none{7, 8, 9};
  EXPECT_EQ(orvandel_count_degenerate(10, ORVANDEL_CONDENSED, 3, 3, 0, 0, nullptr, 0, 0, 1, &none),
            0);
  EXPECT_EQ(none.nan + none.infinite + none.outside, 0);
}

}  // namespace
