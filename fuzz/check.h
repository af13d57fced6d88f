// How a harness judges a call: output bit for bit against the reference
// (any NaN equal to any NaN), cells the routine must not write still holding
// a marker no input can turn into, inputs and errno as the reference leaves
// them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "fail.h"
#include "support/bits.h"
#include "support/variants.h"

namespace fuzz_support {

// A quiet NaN whose payload, with or without its sign, differs from every
// input's: arithmetic on a NaN keeps its payload, so a routine can never
// write such a marker as a result.
inline double unused_marker(std::initializer_list<const std::vector<double> *> inputs) {
  constexpr std::uint64_t kSignAndQuiet = 0x8008000000000000ull;
  std::uint64_t candidate = testing_support::bits_of(testing_support::marker());
  for (bool clash = true; clash;) {
    clash = false;
    for (const std::vector<double> *values : inputs)
      for (double v : *values)
        if ((testing_support::bits_of(v) | kSignAndQuiet) == (candidate | kSignAndQuiet))
          clash = true;
    if (clash) ++candidate;
  }
  return testing_support::from_bits(candidate);
}

inline bool same_bytes(const std::vector<double> &a, const std::vector<double> &b) {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

// written(e): whether the routine must write element e.
template <typename Written>
void check_cells(const char *routine, const testing_support::Variant &variant,
                 const std::vector<double> &expected, const std::vector<double> &actual,
                 double marker, Written written) {
  const std::string name = testing_support::variant_name(variant);
  const std::uint64_t marker_bits = testing_support::bits_of(marker);
  for (std::size_t e = 0; e < expected.size(); ++e) {
    const std::uint64_t got = testing_support::bits_of(actual[e]);
    if (!written(static_cast<std::ptrdiff_t>(e))) {
      if (got != marker_bits || testing_support::bits_of(expected[e]) != marker_bits)
        fail("%s [%s]: element %zu must not be written: reference %s, library %s", routine,
             name.c_str(), e, testing_support::describe(expected[e]).c_str(),
             testing_support::describe(actual[e]).c_str());
    } else if (got == marker_bits || !testing_support::same_bits(expected[e], actual[e])) {
      fail("%s [%s]: element %zu: reference %s, library %s", routine, name.c_str(), e,
           testing_support::describe(expected[e]).c_str(),
           testing_support::describe(actual[e]).c_str());
    }
  }
}

inline void check_unchanged(const char *routine, const testing_support::Variant &variant,
                            const char *what, const std::vector<double> &before,
                            const std::vector<double> &after) {
  if (!same_bytes(before, after))
    fail("%s [%s]: %s changed", routine, testing_support::variant_name(variant).c_str(), what);
}

inline void check_errno(const char *routine, const testing_support::Variant &variant,
                        int expected, int actual) {
  if (expected != actual)
    fail("%s [%s]: errno %d, reference %d", routine,
         testing_support::variant_name(variant).c_str(), actual, expected);
}

}  // namespace fuzz_support
