// The whole-table shortcut against the literal reference, bit for bit, on
// every variant under each rounding mode: tables that take it, tables just
// inside and just outside each of its bounds, and the path each one must
// take, so that a shortcut that silently never runs (or runs where it must
// not) fails.
#include <cerrno>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "distance/gdm_matrix.h"
#include "engine/prepare.h"
#include "reference/reference.h"
#include "support/bits.h"
#include "support/calls.h"
#include "support/shortcut_cases.h"
#include "support/shortcut_path.h"
#include "support/variant_rounding.h"

namespace {

using testing_support::ExpectedPath;
using testing_support::ShortcutCase;
using testing_support::as_path;

constexpr int kErrnoSentinel = 2468;

const std::vector<ShortcutCase> &cases() {
  static const std::vector<ShortcutCase> all = testing_support::all_shortcut_cases();
  return all;
}

struct Expected {
  std::vector<double> d;
  int error;
};

// The reference is slow on the larger tables: once per case and mode.
const Expected &reference_result(std::size_t index, int mode) {
  static std::map<std::pair<std::size_t, int>, Expected> results;
  auto found = results.find({index, mode});
  if (found != results.end()) return found->second;
  const ShortcutCase &c = cases()[index];
  Expected e{std::vector<double>(static_cast<std::size_t>(c.n) * c.n, testing_support::marker()),
             0};
  errno = kErrnoSentinel;
  reference::fngdm(c.x.data(), c.n, c.m, c.scale, c.w.data(), e.d.data());
  e.error = errno;
  return results.emplace(std::make_pair(index, mode), std::move(e)).first->second;
}

class Shortcut : public testing_support::VariantRoundingTest {};

TEST_P(Shortcut, SameBitsAsTheLiteralLoopsOnThePathExpected) {
  testing_support::ScopedRounding scoped(rounding());
  const orvandel::KernelSet &kernels =
      orvandel::kernel_set(variant().exported ? orvandel::best_isa() : variant().isa);
  for (std::size_t index = 0; index < cases().size(); ++index) {
    const ShortcutCase &c = cases()[index];
    SCOPED_TRACE(c.name);
    const Expected &expected = reference_result(index, rounding());
    const std::vector<double> x_before = c.x, w_before = c.w;

    std::vector<double> actual(expected.d.size(), testing_support::marker());
    errno = kErrnoSentinel;
    orvandel::gdm_matrix(kernels, c.x.data(), c.n, c.m, c.scale, c.w.data(), actual.data());
    const int actual_error = errno;
    // The driver takes the method prepare chooses from the table.
    const orvandel::GdmPath path =
        orvandel::table_method(orvandel::GdmInput{c.x.data(), c.n, c.m, c.w.data(), c.scale});
    EXPECT_STREQ(testing_support::gdm_path_name(path),
                 testing_support::gdm_path_name(as_path(c.path)));
    if (variant().exported) {
      // The exported routine runs the same code; its own bits count.
      std::fill(actual.begin(), actual.end(), testing_support::marker());
      errno = kErrnoSentinel;
      testing_support::call_fngdm(variant(), c.x.data(), c.n, c.m, c.scale, c.w.data(),
                                  actual.data());
      EXPECT_EQ(errno, actual_error);
    }
    ASSERT_TRUE(testing_support::same_array(expected.d, actual));
    ASSERT_EQ(expected.error, actual_error);
    ASSERT_TRUE(testing_support::same_array(x_before, c.x));
    ASSERT_TRUE(testing_support::same_array(w_before, c.w));
  }
}

INSTANTIATE_TEST_SUITE_P(AllVariants, Shortcut, testing_support::variants_and_rounding_modes(),
                         testing_support::variant_rounding_name);

}  // namespace
