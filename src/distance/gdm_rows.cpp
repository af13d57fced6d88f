/*
 * Computes literal distances for a range of rows, tile by tile, and picks the kernels for a scale
 * code. Each pair belongs to the row of its smaller index, so disjoint row ranges write disjoint
 * cells. The self-sums must be complete beforehand, up to the last object and not just for the
 * range.
 */
#include "distance/gdm_rows.h"

#include "distance/coefficient.h"
#include "distance/gdm_closing.h"
#include "platform/kernel_table.h"

namespace orvandel {
namespace {

// Any scale code other than 1 to 3 makes every coefficient NaN, so every sum
// with at least one term is NaN; with no terms (m <= 0) the sums stay +0.
double undefined_sum(const GdmInput &in) { return in.m > 0 ? standard_quiet_nan() : 0.0; }

void undefined_self_sums(const GdmInput &in, std::ptrdiff_t begin, std::ptrdiff_t end,
                         double *s) {
  for (std::ptrdiff_t i = begin; i < end; ++i) s[i] = undefined_sum(in);
}

void undefined_cross_sums(const GdmInput &in, std::ptrdiff_t, std::ptrdiff_t rows,
                          std::ptrdiff_t, std::ptrdiff_t count, double *cross) {
  for (std::ptrdiff_t r = 0; r < rows; ++r)
    for (std::ptrdiff_t t = 0; t < count; ++t) cross[r * kCrossTile + t] = undefined_sum(in);
}

const GdmKernels kUndefinedScale = {undefined_self_sums, undefined_cross_sums};

}  // namespace

// Unknown codes get kernels with the same signatures, so callers need no separate branch for them.
const GdmKernels &gdm_kernels_for_scale(Isa isa, int scale) {
  return (scale == kMetric || scale == kOrdinal) ? gdm_kernels(isa) : kUndefinedScale;
}

bool gdm_pair_rows(const GdmKernels &kernels, const GdmInput &in, const double *self,
                   std::ptrdiff_t row_begin, std::ptrdiff_t row_end, double *d) {
  const std::ptrdiff_t n = in.n;
  bool domain_error = false;
  double cross[kRowTile * kCrossTile];
  for (std::ptrdiff_t i_begin = row_begin; i_begin < row_end; i_begin += kRowTile) {
    const std::ptrdiff_t rows = row_end - i_begin < kRowTile ? row_end - i_begin : kRowTile;
    // With n = 100 and i_begin = 0, the tiles start at k = 1 (64 columns) and k = 65 (35 columns).
    for (std::ptrdiff_t k_begin = i_begin + 1; k_begin < n; k_begin += kCrossTile) {
      const std::ptrdiff_t count = n - k_begin < kCrossTile ? n - k_begin : kCrossTile;
      kernels.cross_sums(in, i_begin, rows, k_begin, count, cross);
      for (std::ptrdiff_t r = 0; r < rows; ++r) {
        const std::ptrdiff_t i = i_begin + r;
        // The tile is a full rectangle, but later rows start further right: for k_begin = 1 and i
        // = 2, t starts at 2, which is k = 3. Earlier entries are the diagonal or pairs owned by
        // another row.
        for (std::ptrdiff_t t = k_begin > i ? 0 : i + 1 - k_begin; t < count; ++t) {
          const std::ptrdiff_t k = k_begin + t;
          const double distance =
              gdm_distance(self[i], self[k], cross[r * kCrossTile + t], domain_error);
          d[i * n + k] = distance;
          d[k * n + i] = distance;
        }
      }
    }
  }
  return domain_error;
}

}  // namespace orvandel
