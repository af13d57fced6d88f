// The correctly rounded matrix for hosts that pass every argument by
// address and read a status back (R's .C): the whole matrix on the calling
// thread. Not exported from the shared library; a host that compiles the
// library's sources into its own module (the R package) registers it.
#include <cerrno>

#include "core/coefficient.h"
#include "dispatch/kernel_table.h"
#include "distance/nominal_matrix.h"
#include "engine/rounded.h"

extern "C" void orvandel_gdm_rounded_by_address(const double *x, const int *n, const int *m,
                                                const int *scale, const double *w, double *d,
                                                int *status) {
  using namespace orvandel;
  *status = 0;
  if (*scale == kNominal) {
    // The nominal quotients are rounded once already.
    nominal_gdm_matrix(best_kernels(), x, *n, *m, d);
    return;
  }
  const GdmInput in{x, *n, *m > 0 ? *m : 0, w, *scale};
  bool domain_error = false;
  if (!gdm_rounded_matrix(best_kernels().rounded, in, d, domain_error))
    *status = ENOMEM;
  else if (domain_error)
    errno = EDOM;
}
