// orvandel_plan_sweep and orvandel_compute: every measure into every layout
// holds the exports' bits on any number of threads and any split of the
// region, errno as fngdm sets it; progress counts the cells on the calling
// thread and a non-zero answer stops the sweep; arguments and buffers that
// do not fit are refused before anything is written.
#include <gtest/gtest.h>

#if defined(__linux__)
#  include <sched.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "dispatch/isa.h"
#include "orvandel.h"
#include "orvandel_parallel.h"
#include "support/bits.h"
#include "support/case_plan.h"
#include "support/rounding.h"

// Holds plan sweeps and one-call computes to a reference matrix that the exports write from the
// same table in the same rounding mode. cases supplies repeatable inputs, exports_of fills the
// reference, and holds_region goes through place to find where a layout puts a matrix cell, asking
// for the marker in the other elements. The progress tests hand record a Calls as its context,
// which keeps the reports and decides when to stop the sweep. A buffer has to be filled with
// marker() before a sweep if the test is to tell written cells from untouched ones.
extern "C" void orvandel_gdm_rounded_by_address(const double *x, const int *n, const int *m,
                                                const int *scale, const double *w, double *d,
                                                int *status);

namespace {

using testing_support::is_marker;
using testing_support::marker;
using testing_support::same_bits;

// Neither 0 nor EDOM, so a sweep that clears errno is told apart from one that leaves it alone.
constexpr int kErrnoSentinel = 4321;

// One input table with the method its plan has to report. The mismatch cases leave w empty, so
// their calls pass the data() of an empty vector.
struct Case {
  const char *name;
  int measure, n, m, scale;
  std::vector<double> x, w;
  int method;  // what orvandel_plan_info tells
};

// A linear congruential generator on 64-bit unsigned state, where overflow wraps by definition, so
// a given seed yields the same table on any platform. With integers set the values are whole
// numbers from 0 to 4, which makes ties common; otherwise they are fractions between -2 and 2.
std::vector<double> values(int count, std::uint64_t seed, bool integers) {
  std::vector<double> v(static_cast<std::size_t>(count));
  std::uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
  for (double &e : v) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    // The shift leaves 53 bits, as many as a double's significand holds, so the conversion is
    // exact in any rounding mode and u stays below 1.
    const double u = static_cast<double>(state >> 11) * 0x1p-53;
    e = integers ? std::floor(u * 5.0) : u * 4.0 - 2.0;
  }
  return v;
}

// The order of the list matters: ProgressCountsARegionsOwnCells takes entry 1 by its index and
// relies on its 70 objects. New cases belong at the end.
std::vector<Case> cases() {
  auto make = [](const char *name, int measure, int n, int m, int scale, bool integers,
                 std::vector<double> w, int method) {
    // The seed comes from the shape, so two cases of equal n + m draw from the same sequence.
    return Case{name, measure, n, m, scale, values(n * m, 17u + n + m, integers), std::move(w),
                method};
  };
  std::vector<Case> list = {
      make("gdm literal", ORVANDEL_GDM, 37, 3, 1, false, {0.5, 1.5, 2.25},
           ORVANDEL_METHOD_LITERAL),
      make("gdm ordinal shortcut", ORVANDEL_GDM, 70, 10, 2, true,
           {1, 2, 1, 3, 1, 1, 2, 1, 1, 4}, ORVANDEL_METHOD_ORDINAL_SHORTCUT),
      make("gdm metric shortcut", ORVANDEL_GDM, 50, 3, 1, true, {1, -2, 3},
           ORVANDEL_METHOD_METRIC_SHORTCUT),
      make("gdm nominal", ORVANDEL_GDM, 40, 4, 3, true, {1, 1, 1, 1}, ORVANDEL_METHOD_NOMINAL),
      make("gdm unknown scale", ORVANDEL_GDM, 10, 2, 6, false, {1, 1}, ORVANDEL_METHOD_LITERAL),
      make("gdm mixed signs", ORVANDEL_GDM, 25, 2, 1, false, {1.5, -0.75},
           ORVANDEL_METHOD_LITERAL),
      make("rounded metric", ORVANDEL_GDM_ROUNDED, 45, 3, 1, false, {0.3, 1.7, 0.9},
           ORVANDEL_METHOD_ROUNDED),
      make("rounded ordinal", ORVANDEL_GDM_ROUNDED, 30, 4, 2, true, {1, 0.5, 2, 1},
           ORVANDEL_METHOD_ROUNDED),
      make("rounded nominal", ORVANDEL_GDM_ROUNDED, 20, 3, 3, true, {1, 1, 1},
           ORVANDEL_METHOD_NOMINAL),
      make("mismatch", ORVANDEL_MISMATCH, 33, 5, 0, true, {}, ORVANDEL_METHOD_NOMINAL),
      make("mismatch of no variable", ORVANDEL_MISMATCH, 6, 0, 0, true, {},
           ORVANDEL_METHOD_NOMINAL),
      make("two objects", ORVANDEL_GDM, 2, 2, 1, false, {1, 1}, ORVANDEL_METHOD_LITERAL),
      make("one object", ORVANDEL_GDM, 1, 2, 3, true, {1, 1}, ORVANDEL_METHOD_NOMINAL),
  };
  Case with_nan = make("gdm with a NaN", ORVANDEL_GDM, 20, 2, 1, false, {1, 2},
                       ORVANDEL_METHOD_LITERAL);
  // x holds one variable after another, so with 20 objects element 7 is the first variable of
  // object 7. A single NaN is enough to send the pairs through the NaN path while the table stays
  // otherwise ordinary.
  with_nan.x[7] = std::nan("");
  list.push_back(with_nan);
  return list;
}

// The whole matrix as the exports write it (the diagonal too, where they
// write it), and whether they set EDOM.
struct Whole {
  std::vector<double> d;
  bool edom;
};

Whole exports_of(const Case &c) {
  // Cells the export leaves alone keep the marker, so the reference also shows which diagonals
  // were not written.
  Whole whole{std::vector<double>(static_cast<std::size_t>(c.n) * c.n, marker()), false};
  errno = 0;
  // The rounded measure on scale 3 goes to fngdm, as its plan reports the nominal method just like
  // the plain measure. The by-address entry serves the other rounded cases and has to report
  // status 0.
  if (c.measure == ORVANDEL_MISMATCH) {
    fng3(c.x.data(), &c.n, &c.m, whole.d.data());
  } else if (c.measure == ORVANDEL_GDM || c.scale == 3) {
    fngdm(c.x.data(), &c.n, &c.m, &c.scale, c.w.data(), whole.d.data());
  } else {
    int status = 0;
    orvandel_gdm_rounded_by_address(c.x.data(), &c.n, &c.m, &c.scale, c.w.data(), whole.d.data(),
                                    &status);
    EXPECT_EQ(status, 0);
  }
  whole.edom = errno == EDOM;
  return whole;
}

// Mismatch and scale 3 write the diagonal cells; the other cases leave them as they were, and
// holds_region then expects the marker there.
bool writes_diagonal(const Case &c) { return c.measure == ORVANDEL_MISMATCH || c.scale == 3; }

// Half-open ranges of rows and columns, with ld the distance in doubles between the starts of
// neighbouring columns. Square and condensed sweeps go by the rows alone, so their regions may
// leave the columns and ld at 0.
struct Region {
  int r0, r1, c0, c1;
  long long ld;
};

// The whole matrix, a block on the diagonal, one reaching the upper right, one in the lower left
// and the last row by itself. For n = 37 the second is rows and columns 9 to 18 with ld 11, so its
// 9 rows leave 2 padding elements in a column, which a sweep must not touch.
std::vector<Region> blocks_of(int n) {
  auto at = [n](int v) { return std::max(0, std::min(n, v)); };
  std::vector<Region> blocks = {{0, n, 0, n, n},
                                {at(n / 4), at(n / 2), at(n / 4), at(n / 2), at(n / 4) + 2},
                                {0, at(n / 2), at(n / 3), n, at(n / 2) + 1},
                                {at(n / 2), n, 0, at(n / 3), n},
                                {at(n - 1), n, 0, n, 1}};
  // Keeps ld at least the number of rows and at least 1, which is what a block has to satisfy even
  // when it is empty.
  for (Region &b : blocks) b.ld = std::max<long long>({b.ld, b.r1 - b.r0, 1});
  return blocks;
}

// Cell (r, c) of the region as the layout places it, or -1 outside it.
std::ptrdiff_t place(int layout, int n, const Region &b, int r, int c) {
  switch (layout) {
    case ORVANDEL_SQUARE:
      return static_cast<std::ptrdiff_t>(c) * n + r;
    case ORVANDEL_CONDENSED:
      if (r >= c) return -1;
      // Rows before r hold r * n - r (r + 1) / 2 pairs, and c - r - 1 steps along the row follow.
      // For n = 6, cell (1, 3) is 6 - 1 + 1 = 6: row 0 takes elements 0 to 4, and (1, 2) is
      // element 5.
      return static_cast<std::ptrdiff_t>(r) * n - static_cast<std::ptrdiff_t>(r) * (r + 1) / 2 +
             (c - r - 1);
    default:
      if (r < b.r0 || r >= b.r1 || c < b.c0 || c >= b.c1) return -1;
      // Columns lie ld apart and both indices count from the block's corner. With r0 = 1, c0 = 2
      // and ld = 4, cell (3, 4) is 2 * 4 + 2 = 10.
      return static_cast<std::ptrdiff_t>(c - b.c0) * b.ld + (r - b.r0);
  }
}

// Square and condensed buffers have the size of the full matrix even when a sweep covers a few
// rows, since cells keep their place in the whole. A block gets ld doubles for its last column
// too, more than a sweep demands, so the padding there is checked as well.
std::size_t doubles_of(int layout, int n, const Region &b) {
  if (layout == ORVANDEL_SQUARE) return static_cast<std::size_t>(n) * n;
  if (layout == ORVANDEL_CONDENSED) return n < 2 ? 0 : static_cast<std::size_t>(n) * (n - 1) / 2;
  return static_cast<std::size_t>(b.ld) * (b.c1 - b.c0);
}

// Every cell of out: the whole matrix's where the layout puts one of the
// region's cells (the diagonal only where the exports write it, the square
// layout alone), the marker elsewhere.
::testing::AssertionResult holds_region(const Case &c, const Whole &whole, int layout,
                                        const Region &b, const std::vector<double> &out) {
  // Marks the elements that belong to the region; whatever stays 0 must still hold the marker at
  // the end.
  std::vector<char> own(out.size(), 0);
  for (int col = 0; col < c.n; ++col)
    for (int row = 0; row < c.n; ++row) {
      // In the square and condensed layouts a pair belongs to the row of its smaller index. Rows 4
      // to 7 of a square therefore own cell (9, 5) as well as (5, 9), but not (2, 5). A block is
      // bounded by place instead, cell by cell.
      const int i = std::min(row, col);
      const bool in_rows = layout == ORVANDEL_BLOCK || (i >= b.r0 && i < b.r1);
      const bool diagonal = row == col;
      // A skipped diagonal cell keeps own at 0, so a sweep that writes it, in a block for
      // instance, fails in the loop below.
      if (!in_rows || (diagonal && !(layout == ORVANDEL_SQUARE && writes_diagonal(c)))) continue;
      const std::ptrdiff_t at = place(layout, c.n, b, row, col);
      if (at < 0) continue;
      own[static_cast<std::size_t>(at)] = 1;
      const double want = whole.d[static_cast<std::size_t>(col) * c.n + row];
      if (!same_bits(want, out[static_cast<std::size_t>(at)]))
        return ::testing::AssertionFailure()
               << "cell (" << row << ", " << col << "): " << testing_support::describe(
                      out[static_cast<std::size_t>(at)])
               << ", expected " << testing_support::describe(want);
    }
  for (std::size_t e = 0; e < out.size(); ++e)
    if (!own[e] && !is_marker(out[e]))
      return ::testing::AssertionFailure() << "element " << e << " written";
  return ::testing::AssertionSuccess();
}

TEST(Sweeps, EveryMeasureAndLayoutHoldsTheExportsBits) {
  for (const Case &c : cases()) {
    for (const testing_support::RoundingMode &mode : testing_support::kRoundingModes) {
      // The rounded measure is faithful, not directed, under the other modes.
      if (c.measure == ORVANDEL_GDM_ROUNDED && mode.mode != FE_TONEAREST) continue;
      // The mode is set before both the reference and the sweeps run. Worker threads have to
      // compute in the caller's mode, or their cells could differ from the exports' in the
      // directed modes.
      testing_support::ScopedRounding rounding(mode.mode);
      SCOPED_TRACE(std::string(c.name) + ", " + mode.name);
      const Whole whole = exports_of(c);
      std::size_t size = 0;
      const std::vector<std::uint64_t> plan = testing_support::case_plan(c, size);
      orvandel_plan_facts facts;
      ASSERT_EQ(orvandel_plan_info(plan.data(), size, &facts), 0);
      EXPECT_EQ(facts.measure, c.measure);
      EXPECT_EQ(facts.method, c.method);
      EXPECT_EQ(facts.scale, c.measure == ORVANDEL_MISMATCH ? ORVANDEL_NOMINAL : c.scale);
      EXPECT_EQ(facts.n, c.n);
      EXPECT_EQ(facts.m, c.m);
      // The plan's own bytes are all a sweep needs.
      EXPECT_LE(facts.bytes, size);
      // A copy cut to exactly facts.bytes has to be accepted, and the same copy declared 8 bytes
      // shorter refused. Words of 64 bits keep the copy aligned as the plan itself is.
      std::vector<std::uint64_t> own(facts.bytes / 8);
      std::memcpy(own.data(), plan.data(), facts.bytes);
      ASSERT_EQ(orvandel_plan_info(own.data(), facts.bytes, &facts), 0);
      ASSERT_EQ(orvandel_plan_info(own.data(), facts.bytes - 8, &facts), EINVAL);
      for (int layout : {ORVANDEL_SQUARE, ORVANDEL_CONDENSED, ORVANDEL_BLOCK})
        for (int threads : {1, 3, 0}) {
          SCOPED_TRACE("layout " + std::to_string(layout) + ", threads " +
                       std::to_string(threads));
          const Region all{0, c.n, 0, c.n, std::max(c.n, 1)};
          // The whole matrix at once.
          std::vector<double> out(doubles_of(layout, c.n, all), marker());
          // Set right before the call, because the library calls in between may change errno.
          errno = kErrnoSentinel;
          ASSERT_EQ(orvandel_compute(c.measure, c.x.data(), c.n, c.m, c.scale, c.w.data(), layout,
                                     out.data(), out.size(), threads, nullptr, nullptr),
                    0);
          // One object makes no pair, so errno has to stay as it was whatever the export did.
          EXPECT_EQ(errno, whole.edom && c.n > 1 ? EDOM : kErrnoSentinel);
          EXPECT_TRUE(holds_region(c, whole, layout, all, out)) << "orvandel_compute";
          if (layout == ORVANDEL_BLOCK) {
            for (const Region &b : blocks_of(c.n)) {
              std::vector<double> block(doubles_of(layout, c.n, b), marker());
              ASSERT_EQ(orvandel_plan_sweep(plan.data(), size, c.n, layout, b.r0, b.r1, b.c0,
                                            b.c1, block.data(), b.ld, block.size(), threads,
                                            nullptr, nullptr),
                        0);
              EXPECT_TRUE(holds_region(c, whole, layout, b, block))
                  << "block " << b.r0 << ".." << b.r1 << " x " << b.c0 << ".." << b.c1;
            }
            continue;
          }
          // Row ranges that cover the matrix, merged: the same cells.
          std::vector<double> merged(out.size(), marker());
          // Widths grow threefold to make the ranges uneven: 37 objects are split into 0..1, 1..4,
          // 4..13 and 13..37. The last end is cut to n.
          for (int begin = 0, width = 1; begin < c.n; begin += width, width *= 3) {
            const int end = std::min(c.n, begin + width);
            const Region rows{begin, end, 0, 0, 0};
            std::vector<double> part(out.size(), marker());
            ASSERT_EQ(orvandel_plan_sweep(plan.data(), size, c.n, layout, begin, end, 0, 0,
                                          part.data(), 0, part.size(), threads, nullptr, nullptr),
                      0);
            ASSERT_TRUE(holds_region(c, whole, layout, rows, part)) << "rows " << begin << ".." << end;
            // A pair lies in exactly one range, so copying the written elements never overwrites
            // one range's cell with another's. A pair that no range wrote leaves a marker, which
            // the check after the loop finds.
            for (std::size_t e = 0; e < part.size(); ++e)
              if (!is_marker(part[e])) merged[e] = part[e];
          }
          EXPECT_TRUE(holds_region(c, whole, layout, all, merged)) << "row ranges merged";
        }
    }
  }
}

// ---- Progress and stopping.

struct Calls {
  // Taken when the object is made, so Calls has to be constructed on the thread that then starts
  // the sweep.
  std::thread::id caller = std::this_thread::get_id();
  std::vector<long long> done;
  // -1 until the first report, which lets record tell a first total from a changed one.
  long long total = -1;
  bool other_thread = false;
  bool total_changed = false;
  int stop_at = -1;  // the call that answers non-zero (from 0), or none
};

// Gets its state from the context pointer without a lock; this holds because reports come on the
// calling thread, which the tests check through other_thread. The report is stored before the
// answer is chosen, so stop_at = 0 stops at the first call and leaves one entry in done, while -1
// matches no call.
int record(void *context, long long done, long long total) {
  Calls &calls = *static_cast<Calls *>(context);
  if (std::this_thread::get_id() != calls.caller) calls.other_thread = true;
  if (calls.total >= 0 && calls.total != total) calls.total_changed = true;
  calls.total = total;
  calls.done.push_back(done);
  return static_cast<int>(calls.done.size()) - 1 == calls.stop_at ? 1 : 0;
}

// The cells off the diagonal that the layout writes for the whole matrix.
long long cells_of(int layout, int n) {
  const long long pairs = n < 2 ? 0 : static_cast<long long>(n) * (n - 1) / 2;
  // Square and block hold a pair twice, mirrored across the diagonal. For 37 objects that is 1332
  // cells against 666 in the condensed layout.
  return layout == ORVANDEL_CONDENSED ? pairs : 2 * pairs;
}

TEST(Sweeps, ProgressCountsTheCellsOnTheCallingThread) {
  for (const Case &c : cases())
    for (int layout : {ORVANDEL_SQUARE, ORVANDEL_CONDENSED, ORVANDEL_BLOCK})
      for (int threads : {1, 4}) {
        SCOPED_TRACE(std::string(c.name) + ", layout " + std::to_string(layout) + ", threads " +
                     std::to_string(threads));
        const Region all{0, c.n, 0, c.n, std::max(c.n, 1)};
        std::vector<double> out(doubles_of(layout, c.n, all), marker());
        Calls calls;
        ASSERT_EQ(orvandel_compute(c.measure, c.x.data(), c.n, c.m, c.scale, c.w.data(), layout,
                                   out.data(), out.size(), threads, record, &calls),
                  0);
        const long long cells = cells_of(layout, c.n);
        // With nothing off the diagonal the callback must not be called at all, even if the
        // diagonal itself is written.
        if (cells == 0) {
          EXPECT_TRUE(calls.done.empty());
          continue;
        }
        ASSERT_FALSE(calls.done.empty());
        EXPECT_EQ(calls.total, cells);
        EXPECT_EQ(calls.done.back(), cells);
        // Equal neighbours pass: the count may stand still between two reports but must not go
        // back.
        EXPECT_TRUE(std::is_sorted(calls.done.begin(), calls.done.end()));
        EXPECT_FALSE(calls.other_thread);
        EXPECT_FALSE(calls.total_changed);
      }
}

// A block's count is its own cells off the diagonal, and a sweep of rows
// its pairs' cells.
TEST(Sweeps, ProgressCountsARegionsOwnCells) {
  const Case c = cases()[1];
  std::size_t size = 0;
  const std::vector<std::uint64_t> plan = testing_support::case_plan(c, size);
  for (const Region &b : blocks_of(c.n)) {
    std::vector<double> out(doubles_of(ORVANDEL_BLOCK, c.n, b));
    Calls calls;
    ASSERT_EQ(orvandel_plan_sweep(plan.data(), size, c.n, ORVANDEL_BLOCK, b.r0, b.r1, b.c0, b.c1,
                                  out.data(), b.ld, out.size(), 2, record, &calls),
              0);
    // Counts a block cell by cell, since its mirrored cells may lie outside it. Rows and columns
    // 17 to 35 give 18 * 18 - 18 = 306, and the last row by itself gives 69.
    long long cells = 0;
    for (int r = b.r0; r < b.r1; ++r)
      for (int col = b.c0; col < b.c1; ++col) cells += r != col;
    if (cells == 0) continue;
    ASSERT_FALSE(calls.done.empty());
    EXPECT_EQ(calls.total, cells);
    EXPECT_EQ(calls.done.back(), cells);
  }
  const int r0 = 5, r1 = 29;
  std::vector<double> out(static_cast<std::size_t>(c.n) * c.n);
  Calls calls;
  ASSERT_EQ(orvandel_plan_sweep(plan.data(), size, c.n, ORVANDEL_SQUARE, r0, r1, 0, 0, out.data(),
                                0, out.size(), 3, record, &calls),
            0);
  long long cells = 0;
  // Row i has n - 1 - i partners with a larger index, and the square layout writes both cells of a
  // pair. Rows 5 to 28 of 70 objects make 1260 pairs, so 2520 cells.
  for (int i = r0; i < r1; ++i) cells += 2 * (c.n - 1 - i);
  EXPECT_EQ(calls.total, cells);
}

// Any non-zero answer stops the sweep with ECANCELED, the last one too;
// what was written by then holds the whole matrix's bits.
TEST(Sweeps, ANonZeroAnswerStops) {
  for (const Case &c : cases())
    for (int layout : {ORVANDEL_SQUARE, ORVANDEL_CONDENSED, ORVANDEL_BLOCK})
      for (int threads : {1, 4}) {
        if (cells_of(layout, c.n) == 0) continue;
        SCOPED_TRACE(std::string(c.name) + ", layout " + std::to_string(layout) + ", threads " +
                     std::to_string(threads));
        const Whole whole = exports_of(c);
        const Region all{0, c.n, 0, c.n, std::max(c.n, 1)};
        std::vector<double> out(doubles_of(layout, c.n, all), marker());
        Calls calls;
        // In a small case the first report may also be the last. The sweep still has to answer
        // ECANCELED, although no work is left.
        calls.stop_at = 0;
        EXPECT_EQ(orvandel_compute(c.measure, c.x.data(), c.n, c.m, c.scale, c.w.data(), layout,
                                   out.data(), out.size(), threads, record, &calls),
                  ECANCELED);
        EXPECT_EQ(calls.done.size(), 1u);
        // What was written holds the matrix's bits: filled in with the
        // rest, it is the whole.
        std::vector<double> rest(out.size(), marker());
        ASSERT_EQ(orvandel_compute(c.measure, c.x.data(), c.n, c.m, c.scale, c.w.data(), layout,
                                   rest.data(), rest.size(), 1, nullptr, nullptr),
                  0);
        // Only markers are replaced, so a wrong value from the stopped sweep survives the merge
        // and shows in holds_region.
        for (std::size_t e = 0; e < out.size(); ++e)
          if (is_marker(out[e])) out[e] = rest[e];
        EXPECT_TRUE(holds_region(c, whole, layout, all, out));
      }
}

// A long literal run (about 7e10 terms: seconds on any machine's cores)
// stopped at its first report, on one thread and on several: it returns
// long before its end, with the cells it wrote those of the whole run and
// the rest untouched.
TEST(Sweeps, ALongRunStopsPartWay) {
  // The literal method runs over the other objects for a pair, so the terms are 719,400 pairs *
  // 1200 objects * 80 variables, about 6.9e10. Smaller sizes could let the sweep finish before the
  // first answer takes effect, and the strict comparisons with the total below would fail.
  const int n = 1200, m = 80;
  const std::vector<double> x = values(n * m, 5, false), w(m, 1.0);
  const std::size_t pairs = static_cast<std::size_t>(n) * (n - 1) / 2;
  std::vector<double> whole(pairs, marker());
  // The full run is the costly part, so it is made once, on all the cores allowed, and serves both
  // thread counts.
  bool whole_done = false;
  for (int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    std::vector<double> out(pairs, marker());
    Calls calls;
    calls.stop_at = 0;
    ASSERT_EQ(orvandel_compute(ORVANDEL_GDM, x.data(), n, m, 1, w.data(), ORVANDEL_CONDENSED,
                               out.data(), out.size(), threads, record, &calls),
              ECANCELED);
    ASSERT_EQ(calls.done.size(), 1u);
    EXPECT_LT(calls.done[0], calls.total);
    // Counts the elements that no longer hold the marker. In the condensed layout an element is
    // one pair, so this number compares directly with the reported cells.
    long long written = 0;
    for (double v : out) written += !is_marker(v);
    // Pieces that were under way when the answer came are finished.
    EXPECT_GE(written, calls.done[0]);
    EXPECT_LT(written, calls.total);
    if (!whole_done) {
      ASSERT_EQ(orvandel_compute(ORVANDEL_GDM, x.data(), n, m, 1, w.data(), ORVANDEL_CONDENSED,
                                 whole.data(), whole.size(), 0, nullptr, nullptr),
                0);
      whole_done = true;
    }
    for (std::size_t at = 0; at < pairs; ++at)
      if (!is_marker(out[at])) ASSERT_TRUE(same_bits(whole[at], out[at])) << "pair " << at;
  }
}

// The team size is what the entries take for a thread count: N itself, and
// for 0 the cores this process may run on, which its affinity narrows.
TEST(Sweeps, TeamSizeIsTheThreadsAnEntryTakes) {
  EXPECT_EQ(orvandel_team_size(-1), 0);
  // 4096 shows that an explicit count is taken as given and not cut to the number of cores.
  for (int threads : {1, 3, 4096}) EXPECT_EQ(orvandel_team_size(threads), threads);
#if defined(__linux__)
  cpu_set_t allowed;
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  EXPECT_EQ(orvandel_team_size(0), CPU_COUNT(&allowed));
  cpu_set_t one;
  CPU_ZERO(&one);
  // Picks a processor from the allowed set, because asking for one outside it can be refused by
  // the kernel.
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &allowed)) {
      CPU_SET(cpu, &one);
      break;
    }
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  // Read while the affinity is narrow but checked after it is restored, so the tests that follow
  // run with all their cores again.
  const int narrowed = orvandel_team_size(0);
  ASSERT_EQ(sched_setaffinity(0, sizeof allowed, &allowed), 0);
  EXPECT_EQ(narrowed, 1);
#endif
}

// ---- Arguments.

TEST(Sweeps, ArgumentsThatDoNotFitAreRefusedBeforeAnythingIsWritten) {
  const int n = 6, m = 2;
  const std::vector<double> x = values(n * m, 3, false), w = {1, 2};
  std::size_t size = 0;
  EXPECT_EQ(orvandel_plan_size(0, n, m, 1, &size), EINVAL);
  EXPECT_EQ(orvandel_plan_size(4, n, m, 1, &size), EINVAL);
  EXPECT_EQ(orvandel_plan_size(ORVANDEL_GDM, n, m, 1, nullptr), EINVAL);
  // 46341 squared is 2,147,488,281, just past the largest int, so n * m has to be refused before
  // it is computed in 32 bits.
  EXPECT_EQ(orvandel_plan_size(ORVANDEL_MISMATCH, 46341, 46341, 0, &size), EINVAL);
  ASSERT_EQ(orvandel_plan_size(ORVANDEL_GDM, n, m, 1, &size), 0);
  // Words of 64 bits give the plan its alignment, and the extra one covers a size that is no
  // multiple of 8.
  std::vector<std::uint64_t> plan(size / 8 + 1);
  EXPECT_EQ(orvandel_plan_prepare(9, x.data(), n, m, 1, w.data(), plan.data(), size, 1), EINVAL);
  ASSERT_EQ(orvandel_plan_prepare(ORVANDEL_GDM, x.data(), n, m, 1, w.data(), plan.data(), size, 1),
            0);
  EXPECT_EQ(orvandel_plan_info(plan.data(), size, nullptr), EINVAL);
  EXPECT_EQ(orvandel_plan_info(nullptr, size, nullptr), EINVAL);

  std::vector<double> out(n * n + 1, marker());
  const std::vector<double> untouched = out;
  // The arguments of one refused sweep, with what naming the rule it breaks. Fields that a layout
  // has no use for are 0.
  struct Bad {
    const char *what;
    int n, layout, r0, r1, c0, c1;
    long long ld;
    std::size_t count;
    int threads;
    bool null_out;
  };
  const std::size_t all = static_cast<std::size_t>(n) * n;
  // The short counts miss by one: condensed rows 0 and 1 hold 5 + 4 = 9 pairs, and the 3 by 3
  // block with ld 4 needs 2 * 4 + 3 = 11. The square layout asks for all n * n even for a single
  // row. With ld at 2^62 two column steps make 2^63, past a signed 64-bit integer, so the size
  // test must not wrap.
  const Bad bad[] = {
      {"another n", n + 1, ORVANDEL_SQUARE, 0, n, 0, 0, 0, all + 1, 1, false},
      {"layout 0", n, 0, 0, n, 0, 0, 0, all, 1, false},
      {"layout 4", n, 4, 0, n, 0, 0, 0, all, 1, false},
      {"threads < 0", n, ORVANDEL_SQUARE, 0, n, 0, 0, 0, all, -1, false},
      {"rows past n", n, ORVANDEL_SQUARE, 0, n + 1, 0, 0, 0, all, 1, false},
      {"rows backwards", n, ORVANDEL_CONDENSED, 3, 2, 0, 0, 0, all, 1, false},
      {"square short of n * n", n, ORVANDEL_SQUARE, 2, 3, 0, 0, 0, all - 1, 1, false},
      {"condensed short of its rows' pairs", n, ORVANDEL_CONDENSED, 0, 2, 0, 0, 0, 8, 1, false},
      {"block columns past n", n, ORVANDEL_BLOCK, 0, 2, 4, 7, 2, all, 1, false},
      {"block ld < rows", n, ORVANDEL_BLOCK, 0, 3, 0, 3, 2, all, 1, false},
      {"block ld huge", n, ORVANDEL_BLOCK, 0, 3, 0, 3, 1LL << 62, all, 1, false},
      {"block short of its cells", n, ORVANDEL_BLOCK, 1, 4, 2, 5, 4, 10, 1, false},
      {"out NULL", n, ORVANDEL_SQUARE, 0, n, 0, 0, 0, all, 1, true},
  };
  for (const Bad &b : bad) {
    EXPECT_EQ(orvandel_plan_sweep(plan.data(), size, b.n, b.layout, b.r0, b.r1, b.c0, b.c1,
                                  b.null_out ? nullptr : out.data(), b.ld, b.count, b.threads,
                                  nullptr, nullptr),
              EINVAL)
        << b.what;
  }
  // The least that fits is taken: a condensed band of rows 0 and 1 needs
  // their 9 pairs, a block (c1 - c0 - 1) ld + rows.
  EXPECT_EQ(orvandel_plan_sweep(plan.data(), size, n, ORVANDEL_CONDENSED, 0, 2, 0, 0, out.data(),
                                0, 9, 1, nullptr, nullptr),
            0);
  EXPECT_EQ(orvandel_plan_sweep(plan.data(), size, n, ORVANDEL_BLOCK, 1, 4, 2, 5, out.data(), 4,
                                11, 1, nullptr, nullptr),
            0);
  // No cell: no buffer needed.
  EXPECT_EQ(orvandel_plan_sweep(plan.data(), size, n, ORVANDEL_SQUARE, 2, 2, 0, 0, nullptr, 0, 0,
                                1, nullptr, nullptr),
            0);
  // The accepted sweeps above wrote into out. Putting the markers back lets the comparison at the
  // end judge the compute calls below.
  out = untouched;

  struct BadCompute {
    const char *what;
    int measure, n, m, layout;
    std::size_t count;
    int threads;
  };
  // A compute covers the whole matrix, so its least counts are 36 for square and block and 6 * 5 /
  // 2 = 15 for condensed.
  const BadCompute bad_compute[] = {
      {"measure 0", 0, n, m, ORVANDEL_SQUARE, all, 1},
      {"negative n", ORVANDEL_GDM, -1, m, ORVANDEL_SQUARE, all, 1},
      {"negative m", ORVANDEL_GDM, n, -1, ORVANDEL_SQUARE, all, 1},
      {"n * m past 2^31 - 1", ORVANDEL_MISMATCH, 46341, 46341, ORVANDEL_CONDENSED, all, 1},
      {"threads < 0", ORVANDEL_GDM, n, m, ORVANDEL_SQUARE, all, -2},
      {"layout 7", ORVANDEL_GDM, n, m, 7, all, 1},
      {"square short of n * n", ORVANDEL_GDM, n, m, ORVANDEL_SQUARE, all - 1, 1},
      {"block short of n * n", ORVANDEL_GDM, n, m, ORVANDEL_BLOCK, all - 1, 1},
      {"condensed short of the pairs", ORVANDEL_MISMATCH, n, m, ORVANDEL_CONDENSED, 14, 1},
  };
  for (const BadCompute &b : bad_compute)
    EXPECT_EQ(orvandel_compute(b.measure, x.data(), b.n, b.m, 1, w.data(), b.layout, out.data(),
                               b.count, b.threads, nullptr, nullptr),
              EINVAL)
        << b.what;
  EXPECT_TRUE(testing_support::same_array(untouched, out));
}

// Blocks of a table of 50,000 objects and one variable need no n * n
// positions: the rounded measure's as well (its block entry once refused
// them). A block has the cells of the same pairs in the condensed layout.
TEST(Sweeps, BlocksOfFiftyThousandObjects) {
  // n * n would be 2.5e9, past the largest int, while n * m stays small.
  const int n = 50000, m = 1;
  const std::vector<double> x = values(n * m, 9, false), w = {1.0};
  for (int measure : {ORVANDEL_GDM, ORVANDEL_GDM_ROUNDED, ORVANDEL_MISMATCH}) {
    SCOPED_TRACE(measure);
    std::size_t size = 0;
    ASSERT_EQ(orvandel_plan_size(measure, n, m, 1, &size), 0);
    std::vector<std::uint64_t> plan(size / 8 + 1);
    ASSERT_EQ(orvandel_plan_prepare(measure, x.data(), n, m, 1, w.data(), plan.data(), size, 1),
              0);
    const Region b{0, 2, 40000, 40003, 2};
    std::vector<double> block(6, marker());
    ASSERT_EQ(orvandel_plan_sweep(plan.data(), size, n, ORVANDEL_BLOCK, b.r0, b.r1, b.c0, b.c1,
                                  block.data(), b.ld, block.size(), 0, nullptr, nullptr),
              0);
    // Rows 0 and 1 have 49,999 + 49,998 pairs, which is 2n - 3 = 99,997 and the least the sweep
    // accepts.
    std::vector<double> pairs(2 * n - 3, marker());
    ASSERT_EQ(orvandel_plan_sweep(plan.data(), size, n, ORVANDEL_CONDENSED, 0, 2, 0, 0,
                                  pairs.data(), 0, pairs.size(), 0, nullptr, nullptr),
              0);
    for (int c = b.c0; c < b.c1; ++c)
      for (int r = b.r0; r < b.r1; ++r)
        EXPECT_TRUE(same_bits(block[static_cast<std::size_t>(c - b.c0) * 2 + r],
                              pairs[static_cast<std::size_t>(place(ORVANDEL_CONDENSED, n, b, r, c))]))
            << r << "," << c;
  }
}

// The kernels a host shows: the widest set of the build that this
// processor runs, by the name of the one list of sets.
TEST(Sweeps, TheKernelSetIsNamed) {
  const char *name = orvandel_kernel_set();
  ASSERT_NE(name, nullptr);
  EXPECT_STREQ(name, orvandel::isa_name(orvandel::best_isa()));
  // The scalar name counts as known by itself, so the check does not depend on kAllIsas containing
  // it.
  bool listed = std::string(name) == "scalar";
  for (orvandel::Isa isa : orvandel::kAllIsas) listed |= std::string(name) == orvandel::isa_name(isa);
  EXPECT_TRUE(listed) << name;
}

}  // namespace
