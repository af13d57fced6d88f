// Four-lane double vectors for the AVX2 kernels. Include only from files
// built with -mavx2; the anonymous namespace keeps every kernel instantiated
// on these types inside its own file.
#pragma once

#include <immintrin.h>

#include <cstdint>

namespace orvandel {
namespace {

struct VecAvx2 {
  using D = __m256d;  // doubles, or a compare mask (all bits per lane)
  using M = D;
  using I = __m256i;  // 64-bit integer counts
  static constexpr int W = 4;

  static D load(const double *p) { return _mm256_loadu_pd(p); }
  static void store(double *p, D v) { _mm256_storeu_pd(p, v); }
  static D set1(double v) { return _mm256_set1_pd(v); }
  static D zero() { return _mm256_setzero_pd(); }
  static D add(D a, D b) { return _mm256_add_pd(a, b); }
  static D sub(D a, D b) { return _mm256_sub_pd(a, b); }
  static D mul(D a, D b) { return _mm256_mul_pd(a, b); }
  // Ordered, quiet compares: false in a lane holding a NaN.
  static D greater(D a, D b) { return _mm256_cmp_pd(a, b, _CMP_GT_OQ); }
  static D equal(D a, D b) { return _mm256_cmp_pd(a, b, _CMP_EQ_OQ); }
  static D div(D a, D b) { return _mm256_div_pd(a, b); }
  static D sqrt(D a) { return _mm256_sqrt_pd(a); }
  static D min(D a, D b) { return _mm256_min_pd(a, b); }
  static D abs(D a) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), a); }
  // Ordered, quiet: false in a lane holding a NaN.
  static D greater_equal(D a, D b) { return _mm256_cmp_pd(a, b, _CMP_GE_OQ); }
  static D both(D a, D b) { return _mm256_and_pd(a, b); }
  static bool all(D mask) { return _mm256_movemask_pd(mask) == 0xF; }
  // mask ? b : a, lane by lane.
  static D blend(D a, D b, D mask) { return _mm256_blendv_pd(a, b, mask); }
  // a with the lanes of mask cleared to +0.0.
  static D clear(D mask, D a) { return _mm256_andnot_pd(mask, a); }
  // Lane t holds first + t, exactly (indices stay below 2^31).
  static D lane_index(double first) {
    return _mm256_add_pd(_mm256_set1_pd(first), _mm256_set_pd(3.0, 2.0, 1.0, 0.0));
  }

  static I count_zero() { return _mm256_setzero_si256(); }
  // Adds 1 in each lane where mask is set (a set mask is -1 as an integer).
  static I count(I counts, D mask) {
    return _mm256_sub_epi64(counts, _mm256_castpd_si256(mask));
  }
  static I count_fill(std::int64_t value) { return _mm256_set1_epi64x(value); }
  static I count_difference(I a, I b) { return _mm256_sub_epi64(a, b); }
  static void store_counts(std::int64_t *p, I v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), v);
  }
};

}  // namespace
}  // namespace orvandel
