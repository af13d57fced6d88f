// The scale codes: the one list every layer reads, and one traits type per
// code with its name, its comparison coefficient for the plain code and for
// the vector kernels, and how its distances are formed.
//
// ORVANDEL_SCALES(X) calls X(name, code) for each. GDM_a's coefficient
// (core/coefficient.h) and the literal kernels of every instruction set
// (kernels/) are built from it: each set instantiates its kernels once per
// code whose traits say `pairwise`, so a code added here compiles only with
// a coefficient for the plain and the vector code, and a code not here
// meets no kernel (gdm_kernels_for_scale gives it the NaN sums of the
// literal loops). The hosts' names are held to this list by tests/scales.
#pragma once

#include <array>
#include <cstddef>

#include "orvandel.h"

#define ORVANDEL_SCALES(X)      \
  X(metric, ORVANDEL_METRIC)    \
  X(ordinal, ORVANDEL_ORDINAL)  \
  X(nominal, ORVANDEL_NOMINAL)

namespace orvandel {

template <int Scale>
struct ScaleTraits;

// pairwise: the literal order's kernels sum its coefficients pair by pair;
// otherwise the distances are counted (the nominal scale's mismatches).
template <>
struct ScaleTraits<ORVANDEL_METRIC> {
  static constexpr int code = ORVANDEL_METRIC;
  static constexpr const char *name = "metric";
  static constexpr bool pairwise = true;
  static double coefficient(double a, double b) { return a - b; }
  // The same in a vector kernel's own file: templated on its vector type V,
  // so that each instruction set keeps a copy built with its own flags.
  template <class V>
  static double lane(double a, double b) { return a - b; }
  template <class V>
  static typename V::D vector(typename V::D a, typename V::D b) { return V::sub(a, b); }
};

template <>
struct ScaleTraits<ORVANDEL_ORDINAL> {
  static constexpr int code = ORVANDEL_ORDINAL;
  static constexpr const char *name = "ordinal";
  static constexpr bool pairwise = true;
  // Every comparison is ordered, so a NaN on either side falls through to -1.
  static double coefficient(double a, double b) {
    if (a > b) return 1.0;
    if (a == b) return 0.0;
    return -1.0;
  }
  template <class V>
  static double lane(double a, double b) {
    if (a > b) return 1.0;
    if (a == b) return 0.0;
    return -1.0;
  }
  // -1 unless greater (+1) or equal (+0); a NaN is neither.
  template <class V>
  static typename V::D vector(typename V::D a, typename V::D b) {
    const typename V::D sign = V::blend(V::set1(-1.0), V::set1(1.0), V::greater(a, b));
    return V::clear(V::equal(a, b), sign);
  }
};

template <>
struct ScaleTraits<ORVANDEL_NOMINAL> {
  static constexpr int code = ORVANDEL_NOMINAL;
  static constexpr const char *name = "nominal";
  static constexpr bool pairwise = false;
  static double coefficient(double a, double b) { return a == b ? 1.0 : -1.0; }
};

// Every code of the list, in its order.
inline constexpr int kScaleCodes[] = {
#define ORVANDEL_SCALE_CODE(label, code) code,
    ORVANDEL_SCALES(ORVANDEL_SCALE_CODE)
#undef ORVANDEL_SCALE_CODE
};

// A code's name, or null for a code not in the list.
constexpr const char *scale_name(int code) {
#define ORVANDEL_SCALE_NAME(label, c) \
  if (code == c) return ScaleTraits<c>::name;
  ORVANDEL_SCALES(ORVANDEL_SCALE_NAME)
#undef ORVANDEL_SCALE_NAME
  return nullptr;
}

constexpr bool pairwise_scale(int code) {
#define ORVANDEL_SCALE_PAIRWISE(label, c) \
  if (code == c) return ScaleTraits<c>::pairwise;
  ORVANDEL_SCALES(ORVANDEL_SCALE_PAIRWISE)
#undef ORVANDEL_SCALE_PAIRWISE
  return false;
}

constexpr std::size_t count_pairwise_scales() {
  std::size_t count = 0;
  for (int code : kScaleCodes) count += pairwise_scale(code);
  return count;
}

// The codes the literal kernels serve, in the list's order: each kernel set
// holds one GdmKernels per entry.
inline constexpr std::size_t kPairwiseScaleCount = count_pairwise_scales();
constexpr std::array<int, kPairwiseScaleCount> pairwise_scale_codes() {
  std::array<int, kPairwiseScaleCount> codes{};
  std::size_t next = 0;
  for (int code : kScaleCodes)
    if (pairwise_scale(code)) codes[next++] = code;
  return codes;
}
inline constexpr std::array<int, kPairwiseScaleCount> kPairwiseScales = pairwise_scale_codes();

// A code's place among kPairwiseScales, or -1 where no literal kernel
// serves it.
constexpr int pairwise_index(int code) {
  for (std::size_t p = 0; p < kPairwiseScaleCount; ++p)
    if (kPairwiseScales[p] == code) return static_cast<int>(p);
  return -1;
}

}  // namespace orvandel
