// A vector of twice the lanes of H, held as two H vectors side by side: the
// low half the first lanes. Each operation is H's on both halves, so a
// kernel written for an eight-lane type runs as two four-lane AVX2 vectors
// with the same lanes, the same order of every sum and so the same bits as
// on eight-lane registers (VecAvx512): the wide kernels' tiles are tested on
// any processor with H's instruction set.
#pragma once

#include <cstdint>

namespace orvandel {
namespace {

template <class H>
struct VecPair {
  struct D {
    typename H::D lo, hi;
  };
  struct M {
    typename H::M lo, hi;
  };
  struct I {
    typename H::I lo, hi;
  };
  static constexpr int W = 2 * H::W;

  static D load(const double *p) { return {H::load(p), H::load(p + H::W)}; }
  static void store(double *p, D v) {
    H::store(p, v.lo);
    H::store(p + H::W, v.hi);
  }
  static D set1(double v) { return {H::set1(v), H::set1(v)}; }
  static D zero() { return {H::zero(), H::zero()}; }
  static D add(D a, D b) { return {H::add(a.lo, b.lo), H::add(a.hi, b.hi)}; }
  static D sub(D a, D b) { return {H::sub(a.lo, b.lo), H::sub(a.hi, b.hi)}; }
  static D mul(D a, D b) { return {H::mul(a.lo, b.lo), H::mul(a.hi, b.hi)}; }
  static M greater(D a, D b) { return {H::greater(a.lo, b.lo), H::greater(a.hi, b.hi)}; }
  static M equal(D a, D b) { return {H::equal(a.lo, b.lo), H::equal(a.hi, b.hi)}; }
  static D div(D a, D b) { return {H::div(a.lo, b.lo), H::div(a.hi, b.hi)}; }
  static D sqrt(D a) { return {H::sqrt(a.lo), H::sqrt(a.hi)}; }
  static D min(D a, D b) { return {H::min(a.lo, b.lo), H::min(a.hi, b.hi)}; }
  static D abs(D a) { return {H::abs(a.lo), H::abs(a.hi)}; }
  static M greater_equal(D a, D b) {
    return {H::greater_equal(a.lo, b.lo), H::greater_equal(a.hi, b.hi)};
  }
  static M both(M a, M b) { return {H::both(a.lo, b.lo), H::both(a.hi, b.hi)}; }
  static bool all(M mask) { return H::all(mask.lo) && H::all(mask.hi); }
  static D blend(D a, D b, M mask) {
    return {H::blend(a.lo, b.lo, mask.lo), H::blend(a.hi, b.hi, mask.hi)};
  }
  static D clear(M mask, D a) { return {H::clear(mask.lo, a.lo), H::clear(mask.hi, a.hi)}; }
  static D lane_index(double first) {
    return {H::lane_index(first), H::lane_index(first + H::W)};
  }

  static I count_zero() { return {H::count_zero(), H::count_zero()}; }
  static I count(I counts, M mask) {
    return {H::count(counts.lo, mask.lo), H::count(counts.hi, mask.hi)};
  }
  static I count_fill(std::int64_t value) { return {H::count_fill(value), H::count_fill(value)}; }
  static I count_difference(I a, I b) {
    return {H::count_difference(a.lo, b.lo), H::count_difference(a.hi, b.hi)};
  }
  static void store_counts(std::int64_t *p, I v) {
    H::store_counts(p, v.lo);
    H::store_counts(p + H::W, v.hi);
  }
};

}  // namespace
}  // namespace orvandel
