/* The package's native routines: the library's three by-address routines
 * as they are, the shim for GDM_a and the correctly rounded matrix. Only
 * these are reachable from R. */
#include <R.h>
#include <R_ext/Rdynload.h>
#include <Rinternals.h>

#include "orvandel.h"

void orvandel_gdm_a(const int *i, const int *l, const int *j, double *x,
                    const int *scale, const int *n, double *value);
void orvandel_gdm_rounded_by_address(const double *x, const int *n, const int *m,
                                     const int *scale, const double *w, double *d,
                                     int *status);

static R_NativePrimitiveArgType fngdm_types[] = {REALSXP, INTSXP, INTSXP, INTSXP,
                                                 REALSXP, REALSXP};
static R_NativePrimitiveArgType fng2_types[] = {REALSXP, INTSXP, REALSXP, INTSXP,
                                                REALSXP};
static R_NativePrimitiveArgType fng3_types[] = {REALSXP, INTSXP, INTSXP, REALSXP};
static R_NativePrimitiveArgType gdm_a_types[] = {INTSXP, INTSXP,  INTSXP, REALSXP,
                                                 INTSXP, INTSXP, REALSXP};
static R_NativePrimitiveArgType gdm_rounded_types[] = {REALSXP, INTSXP, INTSXP, INTSXP,
                                                       REALSXP, REALSXP, INTSXP};

static const R_CMethodDef c_methods[] = {
    {"fngdm", (DL_FUNC)&fngdm, 6, fngdm_types},
    {"fng2", (DL_FUNC)&fng2, 5, fng2_types},
    {"fng3", (DL_FUNC)&fng3, 4, fng3_types},
    {"gdm_a", (DL_FUNC)&orvandel_gdm_a, 7, gdm_a_types},
    {"gdm_rounded", (DL_FUNC)&orvandel_gdm_rounded_by_address, 7, gdm_rounded_types},
    {NULL, NULL, 0, NULL}};

void R_init_orvandel(DllInfo *dll) {
  R_registerRoutines(dll, c_methods, NULL, NULL, NULL);
  R_useDynamicSymbols(dll, FALSE);
  R_forceSymbols(dll, TRUE);
}
