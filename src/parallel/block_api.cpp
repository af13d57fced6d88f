// The block entries of the threaded library: the self-sums once, then any
// rectangle of the matrix from them, each on its own.
#include <cerrno>
#include <climits>
#include <cstdint>

#include "core/coefficient.h"
#include "dispatch/isa.h"
#include "engine/gdm_rows.h"
#include "engine/nominal_blocks.h"
#include "engine/sweep.h"
#include "orvandel_parallel.h"
#include "parallel/entries.h"
#include "parallel/isa_once.h"


extern "C" {

int orvandel_gdm_self_sums(const double *x, int n, int m, int scale, const double *w,
                           double *s, int threads) {
  using namespace orvandel;
  if (const int error = check_table(n, m, threads)) return error;
  // Nominal scale succeeds without writing s, so the caller's buffer keeps whatever it held.
  if (scale == kNominal) return 0;
  const GdmInput in{x, n, m, w, scale};
  const GdmKernels &kernels = gdm_kernels_for_scale(best_isa_once(), scale);
  spread_self_sums(kernels, in, 0, team_size(threads), s);
  return 0;
}

// The caller passes in s, so it must come from the same table, scale and weights as this call;
// nothing here checks that it does.
int orvandel_gdm_block(const double *x, int n, int m, int scale, const double *w,
                       const double *s, int row_begin, int row_end, int col_begin, int col_end,
                       double *block, int ld) {
  using namespace orvandel;
  // These block entries take no thread count; the 0 simply passes the check for a negative one.
  if (const int error = check_table(n, m, 0)) return error;
  if (const int error = check_block(n, row_begin, row_end, col_begin, col_end, ld)) return error;
  const GdmInput in{x, n, m, w, scale};
  bool domain_error = false;
  sweep_table_block(best_isa_once(), in, s, cell_block(row_begin, row_end, col_begin, col_end, block, ld),
                    domain_error);
  // A domain error still returns 0 and shows only in errno. Since errno is not cleared on entry, a
  // caller that wants to detect it must set errno to 0 beforehand.
  if (domain_error) errno = EDOM;
  return 0;
}

// Needs neither weights nor self-sums, so blocks can be asked for in any order without a preparing
// call.
int orvandel_mismatch_block(const double *x, int n, int m, int row_begin, int row_end,
                            int col_begin, int col_end, double *block, int ld) {
  using namespace orvandel;
  if (const int error = check_table(n, m, 0)) return error;
  if (const int error = check_block(n, row_begin, row_end, col_begin, col_end, ld)) return error;
  mismatch_block(best_isa_once(), x, n, m, cell_block(row_begin, row_end, col_begin, col_end, block, ld));
  return 0;
}

}  // extern "C"
