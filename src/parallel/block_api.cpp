// The block entries of the threaded library: the self-sums once, then any
// rectangle of the matrix from them, each on its own.
#include <cerrno>
#include <climits>
#include <cstdint>

#include "distance/coefficient.h"
#include "distance/gdm_blocks.h"
#include "distance/gdm_rows.h"
#include "distance/nominal_blocks.h"
#include "orvandel_parallel.h"
#include "parallel/entries.h"
#include "platform/isa.h"

namespace orvandel {
namespace {

CellBlock cell_block(int row_begin, int row_end, int col_begin, int col_end, double *block,
                     int ld) {
  return CellBlock{row_begin, row_end, col_begin, col_end, block, ld};
}

}  // namespace
}  // namespace orvandel

extern "C" {

int orvandel_gdm_self_sums(const double *x, int n, int m, int scale, const double *w,
                           double *s, int threads) {
  using namespace orvandel;
  if (const int error = check_counts(n, m, threads)) return error;
  if (scale == kNominal) return 0;
  const GdmInput in{x, n, m, w, scale};
  const GdmKernels &kernels = gdm_kernels_for_scale(best_isa(), scale);
  spread_self_sums(kernels, in, 0, team_size(threads), s);
  return 0;
}

int orvandel_gdm_block(const double *x, int n, int m, int scale, const double *w,
                       const double *s, int row_begin, int row_end, int col_begin, int col_end,
                       double *block, int ld) {
  using namespace orvandel;
  if (const int error = check_counts(n, m, 0)) return error;
  if (const int error = check_block(n, row_begin, row_end, col_begin, col_end, ld)) return error;
  const Isa isa = best_isa();
  const CellBlock cells = cell_block(row_begin, row_end, col_begin, col_end, block, ld);
  if (scale == kNominal) {
    nominal_gdm_block(isa, x, n, m, cells);
    return 0;
  }
  const GdmInput in{x, n, m, w, scale};
  if (gdm_pair_block(gdm_kernels_for_scale(isa, scale), in, s, cells)) errno = EDOM;
  return 0;
}

int orvandel_mismatch_block(const double *x, int n, int m, int row_begin, int row_end,
                            int col_begin, int col_end, double *block, int ld) {
  using namespace orvandel;
  if (const int error = check_counts(n, m, 0)) return error;
  if (const int error = check_block(n, row_begin, row_end, col_begin, col_end, ld)) return error;
  mismatch_block(best_isa(), x, n, m, cell_block(row_begin, row_end, col_begin, col_end, block, ld));
  return 0;
}

}  // extern "C"
