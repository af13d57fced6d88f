// The eight-lane kernels: the avx512 set on its own registers where the
// processor has them, and the same kernels over a vector of two AVX2 halves
// (simd/vec_pair.h) on any processor with AVX2 and FMA, so that the wide
// tiles (their lane positions, moved last tiles, masks and row blocks) are
// run bit for bit against the literal reference under every rounding mode
// everywhere. The avx512 set also runs in every test that loops over the
// instruction sets; this file adds the paired form and the edges of the
// eight-lane tiles. This file is built with -mavx2 -mfma.
#include <cerrno>
#include <cfenv>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "dispatch/isa.h"
#include "dispatch/kernel_table.h"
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

#if defined(__AVX2__) && defined(__FMA__)
// Every function on eight-lane vectors here is inline in this file, so the
// calling convention GCC warns about never crosses it.
#  pragma GCC diagnostic ignored "-Wpsabi"
#  define ORVANDEL_EIGHT_LANES 1
#  include <immintrin.h>

#  include "kernels/vector_kernel_set.h"
#  include "simd/rounded_lanes.h"
#  include "simd/vec_avx2.h"
#  include "simd/vec_pair.h"

namespace orvandel {
namespace {

// The avx512 set's products, each eight-lane one as two four-lane halves.
struct PairedFusedProducts {
  static constexpr bool fused = true;
  static double error(double a, double b, double p) { return __builtin_fma(a, b, -p); }
  static rounded_lanes::v8d error(rounded_lanes::v8d a, rounded_lanes::v8d b,
                                  rounded_lanes::v8d p) {
    __m256d ah, al, bh, bl, ph, pl;
    std::memcpy(&al, &a, 32), std::memcpy(&ah, reinterpret_cast<char *>(&a) + 32, 32);
    std::memcpy(&bl, &b, 32), std::memcpy(&bh, reinterpret_cast<char *>(&b) + 32, 32);
    std::memcpy(&pl, &p, 32), std::memcpy(&ph, reinterpret_cast<char *>(&p) + 32, 32);
    const __m256d lo = _mm256_fmsub_pd(al, bl, pl), hi = _mm256_fmsub_pd(ah, bh, ph);
    rounded_lanes::v8d e;
    std::memcpy(&e, &lo, 32), std::memcpy(reinterpret_cast<char *>(&e) + 32, &hi, 32);
    return e;
  }
};

const KernelSet kPairedAvx2 = vector_kernel_set<VecPair<VecAvx2>, tiles::k32Registers>(
    {rounded_lanes::pairs<PairedFusedProducts, rounded_lanes::v8d, 4>});

}  // namespace
}  // namespace orvandel
#  define ORVANDEL_PAIRED_SET 1
#endif

namespace {

using orvandel::Isa;
using testing_support::DataKind;
using testing_support::RoundingMode;

struct WideSet {
  const char *name;
  Isa needs;  // what the processor must run for the set
  bool paired;
};

void PrintTo(const WideSet &set, std::ostream *out) { *out << set.name; }

const WideSet kWideSets[] = {{"avx512", Isa::avx512, false}, {"paired_avx2", Isa::fma, true}};

const orvandel::KernelSet *kernels_of(const WideSet &set) {
#if defined(ORVANDEL_PAIRED_SET)
  if (set.paired) return &orvandel::kPairedAvx2;
#endif
  if (set.paired) return nullptr;
  return &orvandel::kernel_set(set.needs);
}

class WideLanes : public ::testing::TestWithParam<std::tuple<WideSet, RoundingMode>> {
 protected:
  void SetUp() override {
    const WideSet &set = std::get<0>(GetParam());
    if (!orvandel::isa_supported(set.needs))
      GTEST_SKIP() << "this processor lacks " << orvandel::isa_name(set.needs)
                   << ": the " << set.name << " kernels were not run here";
    kernels_ = kernels_of(set);
    if (kernels_ == nullptr) GTEST_SKIP() << "compiler without -mavx2 -mfma: no paired set";
    previous_ = std::fegetround();
    std::fesetround(std::get<1>(GetParam()).mode);
  }
  void TearDown() override {
    if (kernels_ != nullptr) std::fesetround(previous_);
  }
  const orvandel::KernelSet &kernels() const { return *kernels_; }

 private:
  const orvandel::KernelSet *kernels_ = nullptr;
  int previous_ = 0;
};

// The off-diagonal cells of d against the reference's, bit for bit (any NaN
// equal to any NaN).
::testing::AssertionResult same_off_diagonal(int n, const std::vector<double> &expected,
                                             const std::vector<double> &actual) {
  for (int c = 0; c < n; ++c)
    for (int r = 0; r < n; ++r) {
      const std::size_t at = static_cast<std::size_t>(c) * n + r;
      if (r != c && !testing_support::same_bits(expected[at], actual[at]))
        return ::testing::AssertionFailure()
               << "cell (" << r << ", " << c << "): expected "
               << testing_support::describe(expected[at]) << ", got "
               << testing_support::describe(actual[at]);
    }
  return ::testing::AssertionSuccess();
}

struct LiteralShape {
  int n, m, scale;
  DataKind data;
};

// Below one tile of 24 lanes (the plain loops), one tile and one past it,
// a moved last tile off the lane width, a second row block of 48 with a
// short last one, and the 192-column block edge.
const LiteralShape kLiteralShapes[] = {
    {7, 3, 1, DataKind::uniform},          {23, 2, 2, DataKind::small_integers},
    {24, 3, 1, DataKind::wide_exponent},   {25, 2, 2, DataKind::specials},
    {53, 4, 1, DataKind::large_offset},    {61, 2, 2, DataKind::small_integers},
    {197, 1, 1, DataKind::specials},       {211, 1, 2, DataKind::uniform},
};

TEST_P(WideLanes, LiteralOrderMatchesTheReference) {
  unsigned seed = 11;
  for (const LiteralShape &s : kLiteralShapes) {
    const auto x =
        testing_support::random_table(s.data, static_cast<std::ptrdiff_t>(s.n) * s.m, seed++);
    const auto w = testing_support::random_weights(
        testing_support::WeightKind::with_negatives, s.m, seed++);
    std::vector<double> expected(static_cast<std::size_t>(s.n) * s.n, testing_support::marker());
    std::vector<double> actual = expected;
    reference::fngdm(x.data(), s.n, s.m, s.scale, w.data(), expected.data());
    const orvandel::GdmInput in{x.data(), s.n, s.m, w.data(), s.scale};
    std::vector<double> self(static_cast<std::size_t>(s.n));
    const orvandel::GdmKernels &literal = orvandel::gdm_kernels_for_scale(kernels(), s.scale);
    literal.self_sums(in, 0, s.n, self.data());
    orvandel::gdm_pair_rows(literal, in, self.data(), 0, s.n, actual.data());
    EXPECT_TRUE(same_off_diagonal(s.n, expected, actual))
        << "n=" << s.n << " m=" << s.m << " scale=" << s.scale;
  }
}

// Integer tables that take the shortcut: ordinal and metric, one variable
// group and two, a row shorter than a vector and rows past one tile of 64.
TEST_P(WideLanes, ShortcutMatchesTheReference) {
  struct Shape {
    int n, m, scale, levels;
  };
  const Shape shapes[] = {{5, 2, 2, 3}, {23, 3, 2, 5}, {70, 9, 2, 7}, {19, 2, 1, 4},
                          {77, 10, 1, 6}};
  unsigned seed = 3;
  for (const Shape &s : shapes) {
    std::mt19937_64 rng(seed++);
    std::vector<double> x(static_cast<std::size_t>(s.n) * s.m), w(s.m, 1.0);
    for (double &v : x) v = static_cast<double>(1 + rng() % s.levels);
    std::vector<double> expected(static_cast<std::size_t>(s.n) * s.n, testing_support::marker());
    std::vector<double> actual = expected;
    reference::fngdm(x.data(), s.n, s.m, s.scale, w.data(), expected.data());
    const orvandel::GdmInput in{x.data(), s.n, s.m, w.data(), s.scale};
    std::uint64_t bytes = 0;
    ASSERT_TRUE(orvandel::plan_bound(orvandel::Measure::gdm, s.n, s.m, s.scale, bytes));
    std::vector<std::uint64_t> buffer((bytes + 7) / 8);
    auto *plan_bytes = reinterpret_cast<unsigned char *>(buffer.data());
    orvandel::prepare_plan(orvandel::Measure::gdm, in, plan_bytes);
    orvandel::Plan plan;
    ASSERT_TRUE(orvandel::read_plan(plan_bytes, bytes, plan));
    ASSERT_NE(plan.method, orvandel::GdmPath::literal) << "n=" << s.n;
    orvandel::sweep(orvandel::ShortcutTiles::of_plan(kernels().shortcut, plan),
                    orvandel::rows_region(s.n, 0, s.n), orvandel::MatrixCells{s.n, actual.data()});
    EXPECT_TRUE(same_off_diagonal(s.n, expected, actual)) << "n=" << s.n << " m=" << s.m;
  }
}

// The correctly rounded kernels against the fma set's, whose arithmetic
// they repeat lane by lane: four-lane tails, single lanes and near pairs.
TEST_P(WideLanes, RoundedMatchesTheFmaSet) {
  for (int scale : {1, 2})
    for (int n : {9, 37, 100}) {
      const auto x = testing_support::random_table(
          scale == 1 ? DataKind::uniform : DataKind::small_integers, n * 3, 40u + n + scale);
      const std::vector<double> w = {0.3, 1.7, 1.0 / 6.0};
      const orvandel::GdmInput in{x.data(), n, 3, w.data(), scale};
      std::vector<double> expected(static_cast<std::size_t>(n) * n, testing_support::marker());
      std::vector<double> actual = expected;
      bool expected_edom = false, actual_edom = false;
      ASSERT_TRUE(orvandel::gdm_rounded_matrix(orvandel::kernel_set(Isa::fma).rounded, in,
                                               expected.data(), expected_edom));
      ASSERT_TRUE(
          orvandel::gdm_rounded_matrix(kernels().rounded, in, actual.data(), actual_edom));
      EXPECT_TRUE(testing_support::same_array(expected, actual)) << "n=" << n;
      EXPECT_EQ(expected_edom, actual_edom);
    }
}

TEST_P(WideLanes, MismatchCountsMatchTheReference) {
  for (int n : {6, 17, 130})
    for (int m : {1, 9}) {
      const auto x = testing_support::random_table(DataKind::small_integers, n * m, n * 7u + m);
      std::vector<double> expected(static_cast<std::size_t>(n) * n, testing_support::marker());
      std::vector<double> actual = expected;
      reference::fng3(x.data(), n, m, expected.data());
      const orvandel::NominalQuotients value_of(orvandel::NominalMeasure::mismatch, m);
      orvandel::sweep(orvandel::NominalTiles{kernels().mismatch, x.data(), n, m, value_of},
                      orvandel::rows_region(n, 0, n), orvandel::MatrixCells{n, actual.data()});
      EXPECT_TRUE(same_off_diagonal(n, expected, actual)) << "n=" << n << " m=" << m;
    }
}

TEST_P(WideLanes, DominanceCountsMatchPlainCounts) {
  for (int nx : {1, 5, 13})
    for (int ny : {3, 8, 17, 2100}) {
      const auto x = testing_support::random_table(DataKind::specials, nx, nx * 31u + ny);
      const auto y = testing_support::random_table(DataKind::specials, ny, ny * 17u + nx);
      std::int64_t greater = 0, ties = 0;
      for (double a : x)
        for (double b : y) greater += b > a, ties += b == a;
      const orvandel::DominanceCounts counts = kernels().dominance(x.data(), nx, y.data(), ny);
      EXPECT_EQ(counts.greater, greater) << "nx=" << nx << " ny=" << ny;
      EXPECT_EQ(counts.ties, ties) << "nx=" << nx << " ny=" << ny;
    }
}

std::string wide_name(const ::testing::TestParamInfo<WideLanes::ParamType> &info) {
  return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(EightLanes, WideLanes,
                         ::testing::Combine(::testing::ValuesIn(kWideSets),
                                            ::testing::ValuesIn(testing_support::kRoundingModes)),
                         wide_name);

}  // namespace
