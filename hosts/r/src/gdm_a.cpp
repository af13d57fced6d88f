// GDM_a has C++ linkage and returns its coefficient: this shim gives .Call
// an entry for it. R reaches it through its registration, so it is no export
// of the shared object.
#include <R.h>
#include <R_ext/Visibility.h>
#include <Rinternals.h>

#include "orvandel.h"

extern "C" attribute_hidden SEXP orvandel_coefficient(SEXP i, SEXP l, SEXP j, SEXP x, SEXP scale,
                                                      SEXP n) {
  return Rf_ScalarReal(GDM_a(Rf_asInteger(i), Rf_asInteger(l), Rf_asInteger(j), REAL(x),
                             Rf_asInteger(scale), Rf_asInteger(n)));
}
