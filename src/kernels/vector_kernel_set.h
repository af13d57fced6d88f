// Every vector kernel instantiated for one vector type V: included by the
// one translation unit of each instruction set, built with that set's flags,
// so that no code for it leaks into any other file.
#pragma once

#include <cstddef>
#include <utility>

#include "kernels/kernel_set.h"
#include "simd/dominance_vector.h"
#include "simd/gdm_vector.h"
#include "simd/neighbour_float.h"
#include "simd/neighbour_vector.h"
#include "simd/nominal_vector.h"
#include "simd/shortcut_vector.h"
#include "simd/tiles.h"

namespace orvandel {
namespace {

// The literal order's kernels, one pair for every code they serve, in the
// order of kPairwiseScales (core/scale_traits.h).
template <class V, const tiles::Shapes &S, std::size_t... P>
constexpr PairwiseKernels vector_gdm_kernels(std::index_sequence<P...>) {
  return PairwiseKernels{
      {GdmKernels{gdm_vector::self_sums<V, kPairwiseScales[P], S.self_sum_vecs>,
                  gdm_vector::cross_sums<V, kPairwiseScales[P], S.gdm_rows, S.gdm_vecs>}...}};
}

template <class V, const tiles::Shapes &S>
void vector_mismatch_counts(const double *x, std::ptrdiff_t n, std::ptrdiff_t m,
                            std::ptrdiff_t i_begin, std::ptrdiff_t rows, std::ptrdiff_t k_begin,
                            std::ptrdiff_t count, std::int64_t *mismatches) {
  nominal_vector::mismatch_counts<V, S.mismatch_rows, S.mismatch_vecs>(
      x, n, m, i_begin, rows, k_begin, count, mismatches);
}

template <class V, const tiles::Shapes &S>
DominanceCounts vector_dominance_counts(const double *x, std::ptrdiff_t nx, const double *y,
                                        std::ptrdiff_t ny) {
  return dominance_vector::dominance_counts<V, S.dominance_xs>(x, nx, y, ny);
}

// Constant: the table of function addresses is fixed at link time, with no
// code run when the library is loaded. The correctly rounded kernels come
// from the set's own file: their lanes and products are its choice. S: the
// tile shapes for the set's registers (simd/tiles.h).
template <class V, const tiles::Shapes &S = tiles::k16Registers>
constexpr KernelSet vector_kernel_set(RoundedKernels rounded) {
  return KernelSet{
      vector_gdm_kernels<V, S>(std::make_index_sequence<kPairwiseScaleCount>()),
      {shortcut_vector::ordinal_row<V, S.shortcut_vecs>,
       shortcut_vector::metric_row<V, S.shortcut_vecs>, shortcut_vector::close_row<V>},
      rounded,
      vector_mismatch_counts<V, S>,
      vector_dominance_counts<V, S>,
      {neighbour_vector::screen<V>,
       neighbour_float::screen<typename neighbour_float::LanesFor<V::W>::type>,
       neighbour_float::ordinal<typename neighbour_float::LanesFor<V::W>::type>},
  };
}

}  // namespace
}  // namespace orvandel
