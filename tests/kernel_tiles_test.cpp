// Sizes at the vector kernels' block edges that the broad differential
// sweep does not reach: column blocks of 192 objects and the moved last
// column tile after them, several row blocks of 48 with a short last one,
// l-chunks of 64, the 128-column nominal blocks, and the 2048-value blocks of y in
// the dominance counts. Every variant, every rounding mode, bit for bit
// against the literal reference.
#include <cerrno>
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

class KernelTiles : public testing_support::VariantRoundingTest {};

struct GdmShape {
  int n, m, scale;
  DataKind data;
};

// 130 and 141: three row blocks, the last short, and a column tile moved
// back off the vector width; 194 and 205: one full column block and a
// short one after it.
const GdmShape kGdmShapes[] = {
    {130, 2, 1, DataKind::large_offset}, {141, 1, 1, DataKind::wide_exponent},
    {141, 2, 2, DataKind::small_integers}, {130, 1, 2, DataKind::specials},
    {194, 1, 1, DataKind::uniform},        {205, 1, 2, DataKind::small_integers},
};

TEST_P(KernelTiles, GeneralizedDistanceAcrossBlocks) {
  testing_support::ScopedRounding scoped(rounding());
  unsigned seed = 1;
  for (const GdmShape &s : kGdmShapes) {
    const auto x = testing_support::random_table(s.data, static_cast<std::ptrdiff_t>(s.n) * s.m, seed++);
    const auto w = testing_support::random_weights(testing_support::WeightKind::with_negatives, s.m, seed++);
    std::vector<double> expected(static_cast<std::size_t>(s.n) * s.n, testing_support::marker());
    std::vector<double> actual = expected;
    errno = 0;
    reference::fngdm(x.data(), s.n, s.m, s.scale, w.data(), expected.data());
    const int expected_errno = errno;
    errno = 0;
    testing_support::call_fngdm(variant(), x.data(), s.n, s.m, s.scale, w.data(), actual.data());
    SCOPED_TRACE("n=" + std::to_string(s.n) + " scale=" + std::to_string(s.scale));
    EXPECT_TRUE(testing_support::same_array(expected, actual));
    EXPECT_EQ(errno, expected_errno);
  }
}

TEST_P(KernelTiles, MismatchAcrossBlocks) {
  testing_support::ScopedRounding scoped(rounding());
  for (int n : {129, 257, 263})
    for (int m : {1, 7, 33}) {
      const auto x = testing_support::random_table(DataKind::small_integers,
                                                   static_cast<std::ptrdiff_t>(n) * m, n * 100u + m);
      for (bool gdm_entry : {false, true}) {
        std::vector<double> expected(static_cast<std::size_t>(n) * n, testing_support::marker());
        std::vector<double> actual = expected;
        const double unused_weight = 0.0;
        if (gdm_entry) {
          reference::fngdm(x.data(), n, m, 3, &unused_weight, expected.data());
          testing_support::call_fngdm(variant(), x.data(), n, m, 3, &unused_weight, actual.data());
        } else {
          reference::fng3(x.data(), n, m, expected.data());
          testing_support::call_fng3(variant(), x.data(), n, m, actual.data());
        }
        EXPECT_TRUE(testing_support::same_array(expected, actual))
            << "n=" << n << " m=" << m << (gdm_entry ? " fngdm" : " fng3");
      }
    }
}

TEST_P(KernelTiles, DominanceAcrossBlocks) {
  testing_support::ScopedRounding scoped(rounding());
  for (int nx : {1, 5, 6})
    for (int ny : {2047, 2048, 2049, 4101}) {
      const auto x = testing_support::random_table(DataKind::small_integers, nx, nx * 7u + ny);
      const auto y = testing_support::random_table(DataKind::specials, ny, ny * 3u + nx);
      double expected = testing_support::marker(), actual = expected;
      reference::fng2(x.data(), nx, y.data(), ny, &expected);
      testing_support::call_fng2(variant(), x.data(), nx, y.data(), ny, &actual);
      EXPECT_TRUE(testing_support::same_bits(expected, actual)) << "nx=" << nx << " ny=" << ny;
    }
}

INSTANTIATE_TEST_SUITE_P(AllVariants, KernelTiles, testing_support::variants_and_rounding_modes(),
                         testing_support::variant_rounding_name);

}  // namespace
