// Eight-lane double vectors for the AVX-512 kernels (F and DQ). Include only
// from files built with -mavx512f -mavx512dq; the anonymous namespace keeps
// every kernel instantiated on these types inside its own file. Compares give
// mask registers, so a mask is its own type M here.
#pragma once

#include <immintrin.h>

#include <cstdint>

namespace orvandel {
namespace {

struct VecAvx512 {
  using D = __m512d;
  using M = __mmask8;  // one bit per lane
  using I = __m512i;   // 64-bit integer counts
  static constexpr int W = 8;

  static D load(const double *p) { return _mm512_loadu_pd(p); }
  static void store(double *p, D v) { _mm512_storeu_pd(p, v); }
  static D set1(double v) { return _mm512_set1_pd(v); }
  static D zero() { return _mm512_setzero_pd(); }
  static D add(D a, D b) { return _mm512_add_pd(a, b); }
  static D sub(D a, D b) { return _mm512_sub_pd(a, b); }
  static D mul(D a, D b) { return _mm512_mul_pd(a, b); }
  // Ordered, quiet compares: false in a lane holding a NaN.
  static M greater(D a, D b) { return _mm512_cmp_pd_mask(a, b, _CMP_GT_OQ); }
  static M equal(D a, D b) { return _mm512_cmp_pd_mask(a, b, _CMP_EQ_OQ); }
  static D div(D a, D b) { return _mm512_div_pd(a, b); }
  static D sqrt(D a) { return _mm512_sqrt_pd(a); }
  // b where either lane is a NaN, as minpd.
  static D min(D a, D b) { return _mm512_min_pd(a, b); }
  static D abs(D a) { return _mm512_abs_pd(a); }
  // Ordered, quiet: false in a lane holding a NaN.
  static M greater_equal(D a, D b) { return _mm512_cmp_pd_mask(a, b, _CMP_GE_OQ); }
  static M both(M a, M b) { return static_cast<M>(a & b); }
  static bool all(M mask) { return mask == 0xFF; }
  // mask ? b : a, lane by lane.
  static D blend(D a, D b, M mask) { return _mm512_mask_blend_pd(mask, a, b); }
  // a with the lanes of mask cleared to +0.0.
  static D clear(M mask, D a) { return _mm512_maskz_mov_pd(static_cast<M>(~mask), a); }
  // Lane t holds first + t, exactly (indices stay below 2^31).
  static D lane_index(double first) {
    return _mm512_add_pd(_mm512_set1_pd(first),
                         _mm512_set_pd(7.0, 6.0, 5.0, 4.0, 3.0, 2.0, 1.0, 0.0));
  }

  static I count_zero() { return _mm512_setzero_si512(); }
  // Adds 1 in each lane where mask is set.
  static I count(I counts, M mask) {
    return _mm512_mask_sub_epi64(counts, mask, counts, _mm512_set1_epi64(-1));
  }
  static I count_fill(std::int64_t value) { return _mm512_set1_epi64(value); }
  static I count_difference(I a, I b) { return _mm512_sub_epi64(a, b); }
  static void store_counts(std::int64_t *p, I v) { _mm512_storeu_si512(p, v); }
};

}  // namespace
}  // namespace orvandel
