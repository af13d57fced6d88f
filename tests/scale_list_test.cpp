// The one list of scale codes (ORVANDEL_SCALES): every code on it is served
// by its own kernels in every instruction set, and a code not on it meets
// none: each code from far below to far above the list, on every kernel
// set, gives the literal reference's matrix for that very code (a code
// that fell into another scale's kernels would give that scale's numbers,
// not the NaN of an unknown code or its own).
#include <climits>
#include <cstddef>
#include <tuple>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/coefficient.h"
#include "core/scale_traits.h"
#include "dispatch/kernel_table.h"
#include "distance/gdm_matrix.h"
#include "engine/gdm_rows.h"
#include "orvandel.h"
#include "reference/reference.h"
#include "support/bits.h"
#include "support/random_data.h"
#include "support/variants.h"

namespace {

bool listed(int code) {
  for (int c : orvandel::kScaleCodes)
    if (c == code) return true;
  return false;
}

// The list: distinct codes, each with its name; the pairwise ones are the
// literal kernels' in the list's order; a kernel set has one entry each.
static_assert(orvandel::kPairwiseScaleCount ==
                  std::tuple_size<orvandel::PairwiseKernels>::value,
              "a kernel set holds the literal kernels of every pairwise code");

TEST(ScaleList, CodesAreDistinctAndNamed) {
  std::vector<std::string> names;
  for (int code : orvandel::kScaleCodes) {
    ASSERT_NE(orvandel::scale_name(code), nullptr) << code;
    names.emplace_back(orvandel::scale_name(code));
    int seen = 0;
    for (int other : orvandel::kScaleCodes) seen += other == code;
    EXPECT_EQ(seen, 1) << code;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"metric", "ordinal", "nominal"}));
  EXPECT_EQ(orvandel::kMetric, ORVANDEL_METRIC);
  EXPECT_EQ(orvandel::kOrdinal, ORVANDEL_ORDINAL);
  EXPECT_EQ(orvandel::kNominal, ORVANDEL_NOMINAL);
}

std::vector<int> codes_around_the_list() {
  std::vector<int> codes = {INT_MIN, INT_MIN + 1, -1000, INT_MAX - 1, INT_MAX};
  for (int code = -5; code <= 12; ++code) codes.push_back(code);
  return codes;
}

TEST(ScaleList, EveryCodeMeetsItsOwnKernelsOrNone) {
  const int n = 9, m = 3;
  const auto x = testing_support::random_table(testing_support::DataKind::specials,
                                               n * m, 41);
  const auto w = testing_support::random_weights(testing_support::WeightKind::positive, m, 42);
  for (int code : codes_around_the_list()) {
    SCOPED_TRACE("scale code " + std::to_string(code));
    std::vector<double> expected(static_cast<std::size_t>(n) * n, testing_support::marker());
    reference::fngdm(x.data(), n, m, code, w.data(), expected.data());
    const int index = orvandel::pairwise_index(code);
    EXPECT_EQ(index >= 0, listed(code) && orvandel::pairwise_scale(code));
    EXPECT_EQ(orvandel::scale_name(code) != nullptr, listed(code));
    for (const testing_support::Variant &v : testing_support::all_variants()) {
      if (v.exported) continue;
      SCOPED_TRACE(orvandel::isa_name(v.isa));
      const orvandel::KernelSet &set = orvandel::kernel_set(v.isa);
      const orvandel::GdmKernels &kernels = orvandel::gdm_kernels_for_scale(set, code);
      // A pairwise code has its own entry; any other code none of them.
      for (std::size_t p = 0; p < orvandel::kPairwiseScaleCount; ++p)
        EXPECT_EQ(&kernels == &set.gdm[p], static_cast<int>(p) == index) << p;
      std::vector<double> d(expected.size(), testing_support::marker());
      orvandel::gdm_matrix(set, x.data(), n, m, code, w.data(), d.data());
      EXPECT_TRUE(testing_support::same_array(expected, d));
    }
    // GDM_a: the code's own coefficient, or NaN.
    std::vector<double> column = {3.0, 5.0};
    const double got = GDM_a(1, 2, 1, column.data(), code, 2);
    const double want = reference::GDM_a(1, 2, 1, column.data(), code, 2);
    EXPECT_TRUE(testing_support::same_bits(want, got));
  }
}

}  // namespace
