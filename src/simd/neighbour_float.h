// The nearest-neighbour filter's single-precision kernels
// (core/neighbour_kernels.h): an ordinal tile's estimates and their screen,
// written once over a lane type of floats (four, eight or sixteen), chosen
// for the double lanes V of each instruction set's file, and on one lane.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#  include <immintrin.h>
#endif

#include "core/neighbour_kernels.h"

namespace orvandel {
// Each file built for an instruction set keeps its own copy of everything
// here, as the vector types' headers do: no inline function compiled for one
// set can stand in for another's at link time.
namespace {
namespace neighbour_float {

// Returns false only when the estimate q is below both lines, so a q of 0.5 against a row line of
// 0.6 and a column line of 0.4 stays in. The test is a negated "below" rather than "at or above",
// so a NaN in q or in a line also keeps the candidate.
inline bool may_enter(float c, float h, float rho, float row_line, float column_line) {
  const float q = (c * h) * rho;
  return !(q < row_line && q < column_line);
}

// Bit t of the result stands for lane t of the tile, not for an offset from "from", so the results
// of separate ranges can be joined with a plain OR. The shift requires every t to be below 64.
inline std::uint64_t screen_lanes(const float *c, float h, const float *rho, float row_line,
                                  const float *column_line, std::ptrdiff_t from,
                                  std::ptrdiff_t to) {
  std::uint64_t bits = 0;
  for (std::ptrdiff_t t = from; t < to; ++t)
    if (may_enter(c[t], h, rho[t], row_line, column_line[t])) bits |= std::uint64_t{1} << t;
  return bits;
}

// When either argument is NaN the comparison fails and b is returned, which is also what the SSE
// and AVX min instructions do with their second operand.
inline float lane_min(float a, float b) { return a < b ? a : b; }

// One-lane counterpart of screen. It starts exactly at t0, so no lower bits have to be cleared
// afterwards.
inline std::uint64_t screen_scalar(const float *c, float h, const float *rho, float row_line,
                                   const float *column_line, std::ptrdiff_t t0,
                                   std::ptrdiff_t count) {
  return screen_lanes(c, h, rho, row_line, column_line, t0, count);
}

inline void ordinal_scalar(const FloatTile &tile, int vars, const float *rank, const float *cap,
                           const float *weight, float top, std::ptrdiff_t t0,
                           std::ptrdiff_t count, float *sum, bool first) {
  for (std::ptrdiff_t t = t0; t < count; ++t) {
    float acc = 0.0f;
    for (int j = 0; j < vars; ++j) {
      const float apart = rank[j] < tile.value[j][t] ? tile.value[j][t] - rank[j]
                                                     : rank[j] - tile.value[j][t];
      acc = acc + weight[j] * lane_min(top - apart, cap[j]);
    }
    // With first set, the old sum is not read, so it may be uninitialised; otherwise this call's
    // variables are added to what earlier calls left there.
    sum[t] = first ? acc : sum[t] + acc;
  }
}

// Lanes of floats: load, set1, arithmetic, and whether every lane is below
// both lines.
#if defined(__SSE2__)
struct Floats4 {
  using F = __m128;
  static constexpr int W = 4;
  static F load(const float *p) { return _mm_loadu_ps(p); }
  static void store(float *p, F v) { _mm_storeu_ps(p, v); }
  static F set1(float v) { return _mm_set1_ps(v); }
  static F zero() { return _mm_setzero_ps(); }
  static F add(F a, F b) { return _mm_add_ps(a, b); }
  static F sub(F a, F b) { return _mm_sub_ps(a, b); }
  static F mul(F a, F b) { return _mm_mul_ps(a, b); }
  static F min(F a, F b) { return _mm_min_ps(a, b); }
  // -0.0f has only its sign bit set, so and-not clears the sign of each lane and leaves the other
  // bits alone.
  static F abs(F a) { return _mm_andnot_ps(_mm_set1_ps(-0.0f), a); }
  // The less-than comparison is false for NaN, so a group holding one is never reported as all
  // below, in agreement with may_enter.
  static bool all_below(F q, F row, F column) {
    return _mm_movemask_ps(_mm_and_ps(_mm_cmplt_ps(q, row), _mm_cmplt_ps(q, column))) == 0xF;
  }
};
#endif

#if defined(__AVX__)
struct Floats8 {
  using F = __m256;
  static constexpr int W = 8;
  static F load(const float *p) { return _mm256_loadu_ps(p); }
  static void store(float *p, F v) { _mm256_storeu_ps(p, v); }
  static F set1(float v) { return _mm256_set1_ps(v); }
  static F zero() { return _mm256_setzero_ps(); }
  static F add(F a, F b) { return _mm256_add_ps(a, b); }
  static F sub(F a, F b) { return _mm256_sub_ps(a, b); }
  static F mul(F a, F b) { return _mm256_mul_ps(a, b); }
  static F min(F a, F b) { return _mm256_min_ps(a, b); }
  static F abs(F a) { return _mm256_andnot_ps(_mm256_set1_ps(-0.0f), a); }
  static bool all_below(F q, F row, F column) {
    // _CMP_LT_OQ is the ordered, quiet less-than: a NaN lane yields false and clears its bit, so
    // the mask falls short of 0xFF.
    return _mm256_movemask_ps(_mm256_and_ps(_mm256_cmp_ps(q, row, _CMP_LT_OQ),
                                            _mm256_cmp_ps(q, column, _CMP_LT_OQ))) == 0xFF;
  }
};
#endif

#if defined(__AVX512F__)
struct Floats16 {
  using F = __m512;
  static constexpr int W = 16;
  static F load(const float *p) { return _mm512_loadu_ps(p); }
  static void store(float *p, F v) { _mm512_storeu_ps(p, v); }
  static F set1(float v) { return _mm512_set1_ps(v); }
  static F zero() { return _mm512_setzero_ps(); }
  static F add(F a, F b) { return _mm512_add_ps(a, b); }
  static F sub(F a, F b) { return _mm512_sub_ps(a, b); }
  static F mul(F a, F b) { return _mm512_mul_ps(a, b); }
  static F min(F a, F b) { return _mm512_min_ps(a, b); }
  static F abs(F a) { return _mm512_abs_ps(a); }
  static bool all_below(F q, F row, F column) {
    return (_mm512_cmp_ps_mask(q, row, _CMP_LT_OQ) & _mm512_cmp_ps_mask(q, column, _CMP_LT_OQ)) ==
           0xFFFF;
  }
};
#endif

// The float lanes as wide as a set's double lanes.
template <int DoubleLanes>
struct LanesFor;
#if defined(__SSE2__)
// Two doubles and four floats both fill 16 bytes. The primary template has no definition, so a
// lane count without a specialization fails to compile.
template <>
struct LanesFor<2> {
  using type = Floats4;
};
#endif
#if defined(__AVX__)
template <>
struct LanesFor<4> {
  using type = Floats8;
};
#endif
#if defined(__AVX512F__)
template <>
struct LanesFor<8> {
  using type = Floats16;
};
#elif defined(__AVX__)
// Eight double lanes as pairs of AVX vectors.
template <>
struct LanesFor<8> {
  using type = Floats8;
};
#endif

// The vector pass only discards whole groups in which no lane can enter; any other group is
// decided lane by lane in screen_lanes. Both multiply in the same order, (c * h) * rho, so they
// judge the same rounded estimate.
template <class L>
std::uint64_t screen(const float *c, float h, const float *rho, float row_line,
                     const float *column_line, std::ptrdiff_t t0, std::ptrdiff_t count) {
  using F = typename L::F;
  const F factor = L::set1(h), row = L::set1(row_line);
  std::uint64_t bits = 0;
  // Rounds down to a whole vector, so the inputs must be readable from there, below t0. With W 4,
  // t0 5 and count 14, the groups start at 4 and 8, and lanes 12 and 13 are left to the scalar
  // tail.
  std::ptrdiff_t t = t0 - t0 % L::W;
  for (; t + L::W <= count; t += L::W) {
    const F q = L::mul(L::mul(L::load(c + t), factor), L::load(rho + t));
    if (L::all_below(q, row, L::load(column_line + t))) continue;
    bits |= screen_lanes(c, h, rho, row_line, column_line, t, t + L::W);
  }
  bits |= screen_lanes(c, h, rho, row_line, column_line, t, count);
  // Clears the bits of lanes before t0 that the rounded start may have set; for t0 5, bits 0 to 4
  // go. t0 must be below 64 for the shift to be defined.
  return bits & (~std::uint64_t{0} << t0);
}

// Computes the same terms as ordinal_scalar, but on whole pairs of vectors, so sum and the tile's
// values need room up to the next multiple of kLanes past count.
template <class L>
void ordinal(const FloatTile &tile, int vars, const float *rank, const float *cap,
             const float *weight, float top, std::ptrdiff_t t0, std::ptrdiff_t count, float *sum,
             bool first) {
  using F = typename L::F;
  constexpr int kVecs = 2;
  constexpr std::ptrdiff_t kLanes = L::W * kVecs;
  static_assert(kShortcutLanes % kLanes == 0, "whole vectors fill the tile");
  const F high = L::set1(top);
  // Lanes outside t0 to count are also written: with 16 lanes a step, t0 20 and count 40, the
  // passes start at 16 and 32 and store lanes 16 to 47. Callers must not keep other data in those
  // lanes.
  for (std::ptrdiff_t t = t0 - t0 % kLanes; t < count; t += kLanes) {
    F acc[kVecs];
    // The running sums stay in registers across all variables and are stored once per step; sum is
    // loaded only when first is false.
    for (int v = 0; v < kVecs; ++v) acc[v] = first ? L::zero() : L::load(sum + t + v * L::W);
    for (int j = 0; j < vars; ++j) {
      const F r = L::set1(rank[j]), c = L::set1(cap[j]), w = L::set1(weight[j]);
      for (int v = 0; v < kVecs; ++v) {
        const F apart = L::abs(L::sub(r, L::load(&tile.value[j][t + v * L::W])));
        acc[v] = L::add(acc[v], L::mul(w, L::min(L::sub(high, apart), c)));
      }
    }
    for (int v = 0; v < kVecs; ++v) L::store(sum + t + v * L::W, acc[v]);
  }
}

}  // namespace neighbour_float
}  // namespace
}  // namespace orvandel
