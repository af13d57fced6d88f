// Which way fngdm computes a table's distances, asked before computing
// them: hosts tell a long literal run from one the shortcut makes short.
#include <cerrno>

#include "core/gdm_kernels.h"
#include "engine/plan.h"
#include "engine/prepare.h"
#include "orvandel_parallel.h"
#include "parallel/checks.h"
#include "parallel/sweeps.h"

extern "C" {

int orvandel_gdm_method(const double *x, int n, int m, int scale, const double *w, int *method) {
  using namespace orvandel;
  if (method == nullptr) return EINVAL;
  if (const int error = check_table(n, m, 0)) return error;
  *method = public_method(table_method(GdmInput{x, n, m, w, scale}));
  return 0;
}

}  // extern "C"
