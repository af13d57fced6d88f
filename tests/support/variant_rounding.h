// Tests parameterized by kernel variant and rounding mode together.
#pragma once

#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "support/rounding.h"
#include "support/variants.h"

namespace testing_support {

class VariantRoundingTest : public ::testing::TestWithParam<std::tuple<Variant, RoundingMode>> {
 protected:
  const Variant &variant() const { return std::get<0>(GetParam()); }
  int rounding() const { return std::get<1>(GetParam()).mode; }
};

// Every variant under every rounding mode.
inline auto variants_and_rounding_modes() {
  return ::testing::Combine(::testing::ValuesIn(all_variants()),
                            ::testing::ValuesIn(kRoundingModes));
}

inline std::string variant_rounding_name(
    const ::testing::TestParamInfo<VariantRoundingTest::ParamType> &info) {
  return variant_name(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
}

}  // namespace testing_support
