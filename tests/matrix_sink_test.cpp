// The whole-matrix sink's two ways of writing: straight into the cells
// (small matrices) and, past its threshold, closed in the walker's buffer and
// streamed out row by row and band by band, transposed. Both give the same
// bits in the same cells and nothing else: the streamed writes are run here
// on small tables by lowering the threshold (rows whose lines start anywhere,
// row ranges that start off a band, the shortcut's record rows left alone),
// against the literal reference under every rounding mode, and once past the
// real threshold through the library's driver.
#include <cstdint>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "dispatch/kernel_table.h"
#include "distance/gdm_matrix.h"
#include "engine/gdm_rows.h"
#include "engine/methods.h"
#include "engine/nominal_quotients.h"
#include "engine/plan_bytes.h"
#include "engine/prepare.h"
#include "engine/rounded.h"
#include "engine/walker.h"
#include "reference/reference.h"
#include "support/bits.h"
#include "support/random_data.h"
#include "support/rounding.h"
#include "support/variant_rounding.h"

namespace {

using orvandel::MatrixCells;
using testing_support::DataKind;

class MatrixSink : public testing_support::VariantRoundingTest {
 protected:
  const orvandel::KernelSet &kernels() const { return orvandel::kernel_set(variant().isa); }
};

// The sink's streamed form on any n: streaming from 0 objects up.
MatrixCells streamed(std::ptrdiff_t n, double *d, std::ptrdiff_t upper_begin = 0) {
  return MatrixCells{n, d, upper_begin, 0};
}

struct Region {
  int n, row_begin, row_end;
};

// n a multiple of 8 (whole-line bands) and not; row ranges from 0 and from
// inside a band, ending short of n.
const Region kRegions[] = {{8, 0, 8}, {13, 0, 13}, {64, 0, 64}, {67, 3, 60},
                           {96, 9, 96}, {131, 0, 131}};

::testing::AssertionResult same_cells(const std::vector<double> &expected,
                                      const std::vector<double> &actual) {
  return testing_support::same_array(expected, actual);
}

// The reference's matrix with the marker wherever the rows [b, e) have no
// pair: what a sweep of those rows must leave.
std::vector<double> expected_rows(const std::vector<double> &full, int n, int b, int e) {
  std::vector<double> out(full.size(), testing_support::marker());
  for (int i = b; i < e; ++i)
    for (int k = i + 1; k < n; ++k) {
      out[static_cast<std::size_t>(i) * n + k] = full[static_cast<std::size_t>(i) * n + k];
      out[static_cast<std::size_t>(k) * n + i] = full[static_cast<std::size_t>(k) * n + i];
    }
  return out;
}

TEST_P(MatrixSink, StreamedLiteralRowsMatchTheReference) {
  testing_support::ScopedRounding scoped(rounding());
  unsigned seed = 5;
  for (const Region &g : kRegions)
    for (int scale : {1, 2}) {
      const int m = 3;
      const auto x = testing_support::random_table(
          scale == 1 ? DataKind::wide_exponent : DataKind::small_integers, g.n * m, seed++);
      const auto w =
          testing_support::random_weights(testing_support::WeightKind::with_negatives, m, seed++);
      std::vector<double> full(static_cast<std::size_t>(g.n) * g.n);
      reference::fngdm(x.data(), g.n, m, scale, w.data(), full.data());
      const orvandel::GdmInput in{x.data(), g.n, m, w.data(), scale};
      std::vector<double> self(g.n);
      const orvandel::GdmKernels &literal = orvandel::gdm_kernels_for_scale(kernels(), scale);
      literal.self_sums(in, 0, g.n, self.data());
      // The matrix at each of the 8 places a double can have in a line.
      for (int offset = 0; offset < 8; ++offset) {
        std::vector<double> space(full.size() + 8, testing_support::marker());
        orvandel::sweep(orvandel::LiteralTiles::of_all(literal, in, self.data()),
                        orvandel::rows_region(g.n, g.row_begin, g.row_end),
                        streamed(g.n, space.data() + offset));
        const std::vector<double> actual(space.begin() + offset,
                                         space.begin() + offset + full.size());
        EXPECT_TRUE(same_cells(expected_rows(full, g.n, g.row_begin, g.row_end), actual))
            << "n=" << g.n << " rows " << g.row_begin << ".." << g.row_end << " scale=" << scale
            << " offset " << offset;
        for (int e = 0; e < offset; ++e)
          EXPECT_TRUE(testing_support::is_marker(space[e])) << "written before the matrix";
        for (std::size_t e = offset + full.size(); e < space.size(); ++e)
          EXPECT_TRUE(testing_support::is_marker(space[e])) << "written past the matrix";
      }
    }
}

// Counts closed in the walker's own buffer: the sink's tile path.
TEST_P(MatrixSink, StreamedMismatchRowsMatchTheReference) {
  testing_support::ScopedRounding scoped(rounding());
  for (const Region &g : kRegions) {
    const int m = 5;
    const auto x = testing_support::random_table(DataKind::small_integers, g.n * m, g.n + 1u);
    std::vector<double> full(static_cast<std::size_t>(g.n) * g.n);
    reference::fng3(x.data(), g.n, m, full.data());
    const orvandel::NominalQuotients value_of(orvandel::NominalMeasure::mismatch, m);
    for (int offset = 0; offset < 8; offset += 3) {
      std::vector<double> space(full.size() + 8, testing_support::marker());
      orvandel::sweep(orvandel::NominalTiles{kernels().mismatch, x.data(), g.n, m, value_of},
                      orvandel::rows_region(g.n, g.row_begin, g.row_end),
                      streamed(g.n, space.data() + offset));
      const std::vector<double> actual(space.begin() + offset,
                                       space.begin() + offset + full.size());
      EXPECT_TRUE(same_cells(expected_rows(full, g.n, g.row_begin, g.row_end), actual))
          << "n=" << g.n << " rows " << g.row_begin << ".." << g.row_end << " offset " << offset;
    }
  }
}

// The shortcut's last pass leaves the cells above the diagonal of its
// record rows to the mirror: streamed or not, those stay as they were.
TEST_P(MatrixSink, StreamedShortcutLeavesTheRecordRows) {
  testing_support::ScopedRounding scoped(rounding());
  for (int n : {24, 45, 80})
    for (int upper_begin : {0, 3, 16}) {
      const int m = 4;
      std::mt19937_64 rng(n * 7u + upper_begin);
      std::vector<double> x(static_cast<std::size_t>(n) * m), w(m, 1.0);
      for (double &v : x) v = static_cast<double>(1 + rng() % 5);
      std::vector<double> full(static_cast<std::size_t>(n) * n);
      reference::fngdm(x.data(), n, m, 2, w.data(), full.data());
      const orvandel::GdmInput in{x.data(), n, m, w.data(), 2};
      std::uint64_t bytes = 0;
      ASSERT_TRUE(orvandel::plan_bound(orvandel::Measure::gdm, n, m, 2, bytes));
      std::vector<std::uint64_t> buffer((bytes + 7) / 8);
      auto *plan_bytes = reinterpret_cast<unsigned char *>(buffer.data());
      orvandel::prepare_plan(orvandel::Measure::gdm, in, plan_bytes);
      orvandel::Plan plan;
      ASSERT_TRUE(orvandel::read_plan(plan_bytes, bytes, plan));
      std::vector<double> expected = expected_rows(full, n, 0, n);
      for (int i = 0; i < upper_begin; ++i)
        for (int k = i + 1; k < n; ++k)
          expected[static_cast<std::size_t>(k) * n + i] = testing_support::marker();
      std::vector<double> actual(full.size(), testing_support::marker());
      orvandel::sweep(orvandel::ShortcutTiles::of_plan(kernels().shortcut, plan),
                      orvandel::rows_region(n, 0, n), streamed(n, actual.data(), upper_begin));
      EXPECT_TRUE(same_cells(expected, actual)) << "n=" << n << " upper_begin=" << upper_begin;
    }
}

TEST_P(MatrixSink, StreamedRoundedMatrixMatchesTheCellsWrittenInPlace) {
  testing_support::ScopedRounding scoped(rounding());
  for (const Region &g : kRegions) {
    const int m = 2;
    const auto x = testing_support::random_table(DataKind::uniform, g.n * m, g.n + 9u);
    const std::vector<double> w = {0.3, 1.7};
    const orvandel::GdmInput in{x.data(), g.n, m, w.data(), 1};
    orvandel::RoundedPlan plan;
    ASSERT_TRUE(orvandel::prepare_rounded(in, plan));
    std::vector<double> expected(static_cast<std::size_t>(g.n) * g.n, testing_support::marker());
    std::vector<double> actual = expected;
    const orvandel::RoundedTiles tiles{kernels().rounded, plan};
    const orvandel::Region rows = orvandel::rows_region(g.n, g.row_begin, g.row_end);
    orvandel::sweep(tiles, rows, MatrixCells{g.n, expected.data(), 0, g.n});
    orvandel::sweep(tiles, rows, streamed(g.n, actual.data()));
    orvandel::release_rounded(plan);
    EXPECT_TRUE(same_cells(expected, actual))
        << "n=" << g.n << " rows " << g.row_begin << ".." << g.row_end;
  }
}

// Past the real threshold, through the whole-matrix driver: the shortcut
// on an integer table (fast at this size) against the same sweep written in
// place.
TEST_P(MatrixSink, WholeMatricesPastTheThresholdMatchTheCellsWrittenInPlace) {
  for (int n : {orvandel::kStreamingObjects + 1, orvandel::kStreamingObjects + 8}) {
    const int m = 3;
    std::mt19937_64 rng(n);
    std::vector<double> x(static_cast<std::size_t>(n) * m), w(m, 1.0);
    for (double &v : x) v = static_cast<double>(1 + rng() % 7);
    std::vector<double> expected(static_cast<std::size_t>(n) * n, testing_support::marker());
    std::vector<double> actual = expected;
    orvandel::gdm_matrix(orvandel::kernel_set(variant().isa), x.data(), n, m, 2, w.data(),
                         actual.data());
    const orvandel::GdmInput in{x.data(), n, m, w.data(), 2};
    std::uint64_t bytes = 0;
    ASSERT_TRUE(orvandel::plan_bound(orvandel::Measure::gdm, n, m, 2, bytes));
    std::vector<std::uint64_t> buffer((bytes + 7) / 8);
    auto *plan_bytes = reinterpret_cast<unsigned char *>(buffer.data());
    orvandel::prepare_plan(orvandel::Measure::gdm, in, plan_bytes);
    orvandel::Plan plan;
    ASSERT_TRUE(orvandel::read_plan(plan_bytes, bytes, plan));
    orvandel::sweep(orvandel::ShortcutTiles::of_plan(kernels().shortcut, plan),
                    orvandel::rows_region(n, 0, n), MatrixCells{n, expected.data(), 0, n});
    // The driver writes no diagonal cell; the sweep none either.
    EXPECT_TRUE(same_cells(expected, actual)) << "n=" << n;
  }
}

// The sink is internal: every instruction set, not the exported routines.
std::vector<testing_support::Variant> instruction_sets() {
  std::vector<testing_support::Variant> sets;
  for (const testing_support::Variant &v : testing_support::all_variants())
    if (!v.exported) sets.push_back(v);
  return sets;
}

INSTANTIATE_TEST_SUITE_P(AllVariants, MatrixSink,
                         ::testing::Combine(::testing::ValuesIn(instruction_sets()),
                                            ::testing::ValuesIn(testing_support::kRoundingModes)),
                         testing_support::variant_rounding_name);

}  // namespace
