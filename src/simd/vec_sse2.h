// Two-lane double vectors for the SSE2 kernels. Include only from files built
// with -msse2; the anonymous namespace keeps every kernel instantiated on
// these types inside its own file.
#pragma once

#include <emmintrin.h>

#include <cstdint>

namespace orvandel {
namespace {

struct VecSse2 {
  using D = __m128d;  // doubles, or a compare mask (all bits per lane)
  using M = D;
  using I = __m128i;  // 64-bit integer counts
  static constexpr int W = 2;

  static D load(const double *p) { return _mm_loadu_pd(p); }
  static void store(double *p, D v) { _mm_storeu_pd(p, v); }
  static D set1(double v) { return _mm_set1_pd(v); }
  static D zero() { return _mm_setzero_pd(); }
  static D add(D a, D b) { return _mm_add_pd(a, b); }
  static D sub(D a, D b) { return _mm_sub_pd(a, b); }
  static D mul(D a, D b) { return _mm_mul_pd(a, b); }
  // Ordered compares: false in a lane holding a NaN.
  static D greater(D a, D b) { return _mm_cmpgt_pd(a, b); }
  static D equal(D a, D b) { return _mm_cmpeq_pd(a, b); }
  static D div(D a, D b) { return _mm_div_pd(a, b); }
  static D sqrt(D a) { return _mm_sqrt_pd(a); }
  static D min(D a, D b) { return _mm_min_pd(a, b); }
  static D abs(D a) { return _mm_andnot_pd(_mm_set1_pd(-0.0), a); }
  // Ordered: false in a lane holding a NaN.
  static D greater_equal(D a, D b) { return _mm_cmpge_pd(a, b); }
  static D both(D a, D b) { return _mm_and_pd(a, b); }
  static bool all(D mask) { return _mm_movemask_pd(mask) == 0x3; }
  // mask ? b : a, lane by lane.
  static D blend(D a, D b, D mask) {
    return _mm_or_pd(_mm_and_pd(mask, b), _mm_andnot_pd(mask, a));
  }
  // a with the lanes of mask cleared to +0.0.
  static D clear(D mask, D a) { return _mm_andnot_pd(mask, a); }
  // Lane t holds first + t, exactly (indices stay below 2^31).
  static D lane_index(double first) { return _mm_add_pd(_mm_set1_pd(first), _mm_set_pd(1.0, 0.0)); }

  static I count_zero() { return _mm_setzero_si128(); }
  // Adds 1 in each lane where mask is set (a set mask is -1 as an integer).
  static I count(I counts, D mask) { return _mm_sub_epi64(counts, _mm_castpd_si128(mask)); }
  static I count_fill(std::int64_t value) { return _mm_set1_epi64x(value); }
  static I count_difference(I a, I b) { return _mm_sub_epi64(a, b); }
  static void store_counts(std::int64_t *p, I v) {
    _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v);
  }
};

}  // namespace
}  // namespace orvandel
