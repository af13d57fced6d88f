#include "engine/gdm_rows.h"

#include "core/coefficient.h"
#include "engine/methods.h"
#include "engine/walker.h"

namespace orvandel {
namespace {

// A code no literal kernel serves makes every coefficient NaN (GDM_a's for
// a code not in the list; the nominal scale's sums are counted instead), so every sum
// with at least one term is NaN; with no terms (m <= 0) the sums stay +0.
double undefined_sum(const GdmInput &in) { return in.m > 0 ? standard_quiet_nan() : 0.0; }

void undefined_self_sums(const GdmInput &in, std::ptrdiff_t begin, std::ptrdiff_t end,
                         double *s) {
  for (std::ptrdiff_t i = begin; i < end; ++i) s[i - begin] = undefined_sum(in);
}

void undefined_cross_sums(const GdmInput &in, std::ptrdiff_t, std::ptrdiff_t rows,
                          std::ptrdiff_t, std::ptrdiff_t count, double *cross) {
  for (std::ptrdiff_t r = 0; r < rows; ++r)
    for (std::ptrdiff_t t = 0; t < count; ++t) cross[r * kCrossTile + t] = undefined_sum(in);
}

const GdmKernels kUndefinedScale = {undefined_self_sums, undefined_cross_sums};

}  // namespace

const GdmKernels &gdm_kernels_for_scale(const KernelSet &kernels, int scale) {
  const int index = pairwise_index(scale);
  return index >= 0 ? kernels.gdm[static_cast<std::size_t>(index)] : kUndefinedScale;
}

bool gdm_pair_rows(const GdmKernels &kernels, const GdmInput &in, const double *self,
                   std::ptrdiff_t row_begin, std::ptrdiff_t row_end, double *d) {
  return sweep(LiteralTiles::of_all(kernels, in, self), rows_region(in.n, row_begin, row_end),
               MatrixCells{in.n, d});
}

}  // namespace orvandel
