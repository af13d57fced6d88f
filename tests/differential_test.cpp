// Every variant against the literal reference, bit for bit, under each
// rounding mode, over sizes around the vector widths and tile edges, every
// kind of data and weight, and every kind of scale code.
#include <cerrno>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "reference/reference.h"
#include "support/bits.h"
#include "support/calls.h"
#include "support/random_data.h"
#include "support/rounding.h"
#include "support/variant_rounding.h"

namespace {

using testing_support::DataKind;
using testing_support::Variant;

// Tables with n up to 9 run each weight kind; 16, 17, 33 and 67 run one kind per case, picked
// inside the loop.
constexpr int kObjectCounts[] = {-1, 0, 1, 2, 3, 4, 5, 7, 8, 9, 16, 17, 33, 67};
constexpr int kVariableCounts[] = {-2, 0, 1, 2, 3, 8};
constexpr int kScaleCodes[] = {1, 2, 3, 0, 4, -1};
constexpr int kSampleSizes[] = {-1, 0, 1, 2, 3, 5, 8, 17, 33, 67, 130};

// Unlike 0, this value also shows a routine that clears errno, since both the reference and the
// variant start from it.
constexpr int kErrnoSentinel = 12345;

// Room for the cells of an n x n matrix; with n <= 0 a few cells that must
// stay untouched.
std::size_t matrix_cells(int n) { return n > 0 ? static_cast<std::size_t>(n) * n : 9; }

// The offsets keep the smallest counts positive (-2 + 11 = 9), and the products wrap as unsigned
// arithmetic. A different multiplier per position makes seed_of(2, 3, ...) differ from seed_of(3,
// 2, ...). Seeds depend on the case alone, so a failing case gets the same seed on every run.
std::uint64_t seed_of(int a, int b, int c, int d) {
  return 0x9E3779B97F4A7C15ull * static_cast<std::uint64_t>(a + 7) ^
         0xBF58476D1CE4E5B9ull * static_cast<std::uint64_t>(b + 11) ^
         0x94D049BB133111EBull * static_cast<std::uint64_t>(c + 13) ^
         static_cast<std::uint64_t>(d + 17);
}

class Differential : public testing_support::VariantRoundingTest {};

TEST_P(Differential, GeneralizedDistanceMatrix) {
  // Held for the whole body, so the reference and the variant run under the same mode; the last
  // bits compared below depend on it.
  testing_support::ScopedRounding scoped(rounding());
  int case_index = 0;
  for (int n : kObjectCounts)
    for (int m : kVariableCounts)
      for (int scale : kScaleCodes)
        for (DataKind data_kind : testing_support::kDataKinds) {
          // The number feeds the seed, so each case draws its own table, and its remainder by 4
          // picks the weight kind on large tables.
          ++case_index;
          // All weight kinds on the small tables, one in turn on the large.
          for (int wk = 0; wk < 4; ++wk) {
            // With n = 16, a case numbered 4k + 1 runs wk 1 alone, the next one wk 2, and so on,
            // which limits the cost of the large tables.
            if (n > 9 && wk != case_index % 4) continue;
            const auto weight_kind = testing_support::kWeightKinds[wk];
            // The product is widened before multiplying. It is negative when just one count is (-1
            // * 3 = -3) and positive when both are (-1 * -2 = 2), and random_table receives it as
            // it is.
            const auto x = testing_support::random_table(
                data_kind, static_cast<std::ptrdiff_t>(n) * m, seed_of(n, m, case_index, wk));
            const auto w = testing_support::random_weights(weight_kind, m, seed_of(m, n, wk, 1));
            const auto x_before = x, w_before = w;
            // Both outputs start from the same marker, so the comparison also fails if the variant
            // writes a cell the reference leaves alone, or skips one it writes.
            std::vector<double> expected(matrix_cells(n), testing_support::marker());
            std::vector<double> actual = expected;

            errno = kErrnoSentinel;
            reference::fngdm(x.data(), n, m, scale, w.data(), expected.data());
            // Saved at once, because building the trace text or comparing arrays could change
            // errno. The second call gets a fresh sentinel so that it cannot inherit the
            // reference's error.
            const int expected_errno = errno;
            errno = kErrnoSentinel;
            testing_support::call_fngdm(variant(), x.data(), n, m, scale, w.data(), actual.data());
            const int actual_errno = errno;

            SCOPED_TRACE("n=" + std::to_string(n) + " m=" + std::to_string(m) +
                         " scale=" + std::to_string(scale) + " data=" +
                         testing_support::data_kind_name(data_kind) +
                         " weights=" + std::to_string(wk));
            // A failed ASSERT leaves the test body, so the sweep stops at the first differing case
            // and the trace above names it.
            ASSERT_TRUE(testing_support::same_array(expected, actual));
            ASSERT_EQ(expected_errno, actual_errno);
            ASSERT_TRUE(testing_support::same_array(x_before, x));
            ASSERT_TRUE(testing_support::same_array(w_before, w));
          }
        }
}

TEST_P(Differential, MismatchMatrix) {
  testing_support::ScopedRounding scoped(rounding());
  for (int n : kObjectCounts)
    for (int m : kVariableCounts)
      for (DataKind data_kind : testing_support::kDataKinds) {
        const auto x = testing_support::random_table(
            data_kind, static_cast<std::ptrdiff_t>(n) * m, seed_of(n, m, 3, 0));
        std::vector<double> expected(matrix_cells(n), testing_support::marker());
        std::vector<double> actual = expected;
        const auto x_before = x;
        // Set once for both calls, since neither may touch errno on any size or data; a change by
        // either fails the check below.
        errno = kErrnoSentinel;
        reference::fng3(x.data(), n, m, expected.data());
        testing_support::call_fng3(variant(), x.data(), n, m, actual.data());
        SCOPED_TRACE("n=" + std::to_string(n) + " m=" + std::to_string(m) +
                     " data=" + testing_support::data_kind_name(data_kind));
        ASSERT_TRUE(testing_support::same_array(expected, actual));
        ASSERT_EQ(errno, kErrnoSentinel);
        ASSERT_TRUE(testing_support::same_array(x_before, x));
      }
}

TEST_P(Differential, DominanceCoefficient) {
  testing_support::ScopedRounding scoped(rounding());
  for (int nx : kSampleSizes)
    for (int ny : kSampleSizes)
      for (DataKind data_kind : testing_support::kDataKinds) {
        const auto x = testing_support::random_table(data_kind, nx, seed_of(nx, ny, 5, 0));
        // The 5 and 6 matter when nx == ny: with equal seeds x and y would be the same sample, for
        // which the coefficient is just 0.
        const auto y = testing_support::random_table(data_kind, ny, seed_of(ny, nx, 6, 0));
        const auto x_before = x, y_before = y;
        double expected = testing_support::marker(), actual = expected;
        errno = kErrnoSentinel;
        reference::fng2(x.data(), nx, y.data(), ny, &expected);
        testing_support::call_fng2(variant(), x.data(), nx, y.data(), ny, &actual);
        SCOPED_TRACE("nx=" + std::to_string(nx) + " ny=" + std::to_string(ny) +
                     " data=" + testing_support::data_kind_name(data_kind));
        ASSERT_TRUE(testing_support::same_bits(expected, actual))
            << testing_support::describe(expected) << " vs " << testing_support::describe(actual);
        // Equal NaNs on both sides would pass the bit comparison, so this separately demands a
        // number for empty samples and for each kind of data.
        ASSERT_FALSE(std::isnan(actual));
        ASSERT_TRUE(testing_support::same_array(x_before, x));
        ASSERT_TRUE(testing_support::same_array(y_before, y));
        ASSERT_EQ(errno, kErrnoSentinel);
      }
}

INSTANTIATE_TEST_SUITE_P(AllVariants, Differential, testing_support::variants_and_rounding_modes(),
                         testing_support::variant_rounding_name);

}  // namespace
