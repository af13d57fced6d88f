// The correctly rounded distance against exact values computed beforehand
// with MPFR (support/rounded_golden.h), for the builds without MPFR: bit
// for bit under round-to-nearest, within one unit in the last place of the
// rounded exact value under the directed modes, on every kernel set.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dispatch/isa.h"
#include "dispatch/kernel_table.h"
#include "engine/rounded.h"
#include "support/bits.h"
#include "support/rounded_golden.h"
#include "support/rounding.h"

namespace {

using orvandel::Isa;
using testing_support::from_bits;

// Golden inputs and results are stored as bit patterns, so no decimal conversion can disturb their
// last bit.
std::vector<double> doubles(const std::vector<std::uint64_t> &bits) {
  std::vector<double> values;
  for (std::uint64_t b : bits) values.push_back(from_bits(b));
  return values;
}

TEST(RoundedGolden, EveryPairOnEveryKernelSet) {
  for (const testing_support::RoundedGolden &g : testing_support::rounded_golden()) {
    const std::vector<double> x = doubles(g.x), w = doubles(g.w), exact = doubles(g.d);
    // Takes raw pointers into x and w, so both vectors must outlive every call made with it below.
    const orvandel::GdmInput in{x.data(), g.n, g.m, w.data(), g.scale};
    for (Isa variant : orvandel::kAllIsas) {
      if (!orvandel::isa_supported(variant)) continue;
      for (const testing_support::RoundingMode &mode : testing_support::kRoundingModes) {
        SCOPED_TRACE(std::string(g.name) + " " + orvandel::isa_name(variant) + " " +
                     mode.name);
        // The -1.0 fill makes a pair the routine never writes fail against its golden value; the
        // diagonal is not compared.
        std::vector<double> d(static_cast<std::size_t>(g.n * g.n), -1.0);
        bool domain_error = false;
        {
          // The inner block limits the directed mode to the call, so nextafter and the comparisons
          // below run after the guard is gone.
          testing_support::ScopedRounding rounding(mode.mode);
          ASSERT_TRUE(orvandel::gdm_rounded_matrix(orvandel::kernel_set(variant).rounded, in,
                                                   d.data(), domain_error));
        }
        EXPECT_FALSE(domain_error);
        for (int i = 0; i < g.n; ++i)
          for (int k = i + 1; k < g.n; ++k) {
            // Pairs are read from the upper triangle and checked against their mirror: with n = 3,
            // pair (0, 2) compares d[2] with d[6].
            const double got = d[i * g.n + k], want = exact[i * g.n + k];
            ASSERT_EQ(testing_support::bits_of(got), testing_support::bits_of(d[k * g.n + i]));
            // Comparing bits rather than values also tells +0 from -0.
            if (mode.mode == FE_TONEAREST) {
              ASSERT_EQ(testing_support::bits_of(got), testing_support::bits_of(want))
                  << i << "," << k << ": " << testing_support::describe(got);
            } else {
              // For want = 0.5 this accepts 0.5, 0.5 + 2^-53 and 0.5 - 2^-54; a NaN on either side
              // fails.
              ASSERT_TRUE(got == want || got == std::nextafter(want, INFINITY) ||
                          got == std::nextafter(want, -INFINITY))
                  << i << "," << k << ": " << testing_support::describe(got) << " vs "
                  << testing_support::describe(want);
            }
          }
      }
    }
  }
}

}  // namespace
