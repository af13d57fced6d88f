// The correctly rounded distance on tables whose literal sums are exact:
// small integers under integer and quarter weights of both signs. There
// fngdm's cells beside a zero self-sum (an infinity by the sign of the
// cross-sum, NaN where it is zero too) and between self-sums of opposite
// signs are the exact closing, so the rounded mode must give them bit for
// bit, with fngdm's EDOM, on every kernel set and under every rounding
// mode. Needs no MPFR: it runs in the i686 build too.
#include <cerrno>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dispatch/isa.h"
#include "dispatch/kernel_table.h"
#include "engine/rounded.h"
#include "orvandel.h"
#include "support/bits.h"
#include "support/rounded_cases.h"
#include "support/rounding.h"

namespace {

using orvandel::Isa;
using testing_support::RoundedCase;

bool literal_sums_exact(const RoundedCase &c) {
  return c.name == "zero_beside_both_signs" || c.name.find("_integer_") != std::string::npos ||
         c.name.find("_quarters_") != std::string::npos;
}

TEST(RoundedExactLiteralSums, DegenerateCellsAsFngdmGivesThem) {
  for (const RoundedCase &c : testing_support::mixed_sign_cases()) {
    if (!literal_sums_exact(c)) continue;
    SCOPED_TRACE(c.name);
    int n = static_cast<int>(c.n), m = static_cast<int>(c.m), scale = c.scale;
    for (const testing_support::RoundingMode &mode : testing_support::kRoundingModes) {
      SCOPED_TRACE(mode.name);
      std::vector<double> literal(static_cast<std::size_t>(n * n), -1.0);
      {
        testing_support::ScopedRounding rounding(mode.mode);
        errno = 0;
        fngdm(c.x.data(), &n, &m, &scale, c.w.data(), literal.data());
      }
      const bool literal_edom = errno == EDOM;
      for (Isa variant : orvandel::kAllIsas) {
        if (!orvandel::isa_supported(variant)) continue;
        SCOPED_TRACE(orvandel::isa_name(variant));
        std::vector<double> d(static_cast<std::size_t>(n * n), -1.0);
        bool domain_error = false;
        {
          testing_support::ScopedRounding rounding(mode.mode);
          const orvandel::GdmInput in{c.x.data(), c.n, c.m, c.w.data(), c.scale};
          ASSERT_TRUE(orvandel::gdm_rounded_matrix(orvandel::kernel_set(variant).rounded, in,
                                                   d.data(), domain_error));
        }
        EXPECT_EQ(domain_error, literal_edom);
        for (int i = 0; i < n; ++i)
          for (int k = 0; k < n; ++k) {
            if (i == k) continue;
            const double a = d[i * n + k], b = literal[i * n + k];
            if (std::isfinite(b)) {
              EXPECT_NEAR(a, b, 1e-14 * (1.0 + std::fabs(b))) << i << "," << k;
            } else {
              EXPECT_TRUE(std::isnan(b) ? std::isnan(a) : a == b)
                  << i << "," << k << ": " << testing_support::describe(a) << " where fngdm gives "
                  << testing_support::describe(b);
            }
          }
        if (::testing::Test::HasFailure()) return;
      }
    }
  }
}

}  // namespace
