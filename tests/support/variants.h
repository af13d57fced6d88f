// The kernel variants a test runs: every instruction set this processor
// supports, through the internal drivers, plus the exported routines.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dispatch/isa.h"
#include "dispatch/kernel_table.h"

namespace testing_support {

struct Variant {
  bool exported;  // through the exported routine, which picks its own kernels
  orvandel::Isa isa;
};

inline std::vector<Variant> all_variants() {
  std::vector<Variant> variants;
  for (orvandel::Isa isa : orvandel::kAllIsas)
    if (orvandel::isa_supported(isa)) variants.push_back({false, isa});
  variants.push_back({true, orvandel::Isa::scalar});
  return variants;
}

inline std::string variant_name(const Variant &v) {
  return v.exported ? std::string("exported") : std::string(orvandel::isa_name(v.isa));
}

// Names the instances of a test parameterized by Variant alone.
inline std::string variant_param_name(const ::testing::TestParamInfo<Variant> &info) {
  return variant_name(info.param);
}

// Test listings show the variant's name rather than its bytes.
inline void PrintTo(const Variant &v, std::ostream *out) { *out << variant_name(v); }

}  // namespace testing_support
