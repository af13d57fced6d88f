/* The package's entries into the library, called by .Call on vectors R
 * owns: the library writes into memory R allocated, and nothing is copied
 * back. A distance matrix is computed into a transient n x n block (the
 * library's routines write the whole matrix) and its lower triangle taken
 * into the result, so a call holds about 1.5 n^2 doubles at its peak; with
 * lean TRUE (the R code's choice for large tables) the threaded library's
 * condensed entries write the result directly, n(n-1)/2 doubles, by the
 * blocks' path (which has no whole-table shortcut).
 * threads other than 1 run the threaded library, compiled into the package
 * (0: every core); the bits are the same. The R code has checked every
 * argument before any of these is called. */
#include <R.h>
#include <R_ext/Visibility.h>
#include <Rinternals.h>
#include <errno.h>
#include <stddef.h>
#include <string.h>

#include "orvandel.h"
#include "orvandel_parallel.h"

/* The pairs i < k of the column-major n x n matrix d, column by column of
 * its lower triangle: the cells of a "dist" object. */
static SEXP lower_triangle(const double *d, int n) {
  const ptrdiff_t size = n < 2 ? 0 : (ptrdiff_t)n * (n - 1) / 2;
  SEXP cells = PROTECT(Rf_allocVector(REALSXP, (R_xlen_t)size));
  double *out = REAL(cells);
  for (ptrdiff_t k = 0; k + 1 < n; ++k)
    for (ptrdiff_t i = k + 1; i < n; ++i) *out++ = d[k * n + i];
  UNPROTECT(1);
  return cells;
}

static double *matrix_block(int n) {
  return (double *)R_alloc((size_t)n * (size_t)n, sizeof(double));
}

static void check_status(int status) {
  if (status == ENOMEM) Rf_error("orvandel: out of memory");
  if (status != 0) Rf_error("orvandel: %s", strerror(status));
}

static SEXP pair_vector(int n) {
  return Rf_allocVector(REALSXP, (R_xlen_t)((ptrdiff_t)n * (n - 1) / 2));
}

attribute_hidden SEXP orvandel_gdm_cells(SEXP x, SEXP n_, SEXP m_, SEXP scale_, SEXP w,
                                         SEXP threads_, SEXP lean) {
  const int n = Rf_asInteger(n_), m = Rf_asInteger(m_), scale = Rf_asInteger(scale_);
  const int threads = Rf_asInteger(threads_);
  if (n < 2) return Rf_allocVector(REALSXP, 0);
  if (Rf_asLogical(lean)) {
    SEXP cells = PROTECT(pair_vector(n));
    check_status(orvandel_gdm_condensed(REAL(x), n, m, scale, REAL(w), REAL(cells), threads));
    UNPROTECT(1);
    return cells;
  }
  const void *top = vmaxget();
  double *d = matrix_block(n);
  if (threads == 1) {
    errno = 0;
    fngdm(REAL(x), &n, &m, &scale, REAL(w), d);
    /* ENOMEM is fngdm's one way to say that it could not allocate. */
    if (errno == ENOMEM) check_status(ENOMEM);
  } else {
    check_status(orvandel_gdm_threaded(REAL(x), n, m, scale, REAL(w), d, threads));
  }
  SEXP cells = lower_triangle(d, n);
  vmaxset(top);
  return cells;
}

attribute_hidden SEXP orvandel_mismatch_cells(SEXP x, SEXP n_, SEXP m_, SEXP threads_,
                                              SEXP lean) {
  const int n = Rf_asInteger(n_), m = Rf_asInteger(m_), threads = Rf_asInteger(threads_);
  if (n < 2) return Rf_allocVector(REALSXP, 0);
  if (Rf_asLogical(lean)) {
    SEXP cells = PROTECT(pair_vector(n));
    check_status(orvandel_mismatch_condensed(REAL(x), n, m, REAL(cells), threads));
    UNPROTECT(1);
    return cells;
  }
  const void *top = vmaxget();
  double *d = matrix_block(n);
  if (threads == 1) {
    fng3(REAL(x), &n, &m, d);
  } else {
    check_status(orvandel_mismatch_threaded(REAL(x), n, m, d, threads));
  }
  SEXP cells = lower_triangle(d, n);
  vmaxset(top);
  return cells;
}

attribute_hidden SEXP orvandel_dominance(SEXP x, SEXP y) {
  const int nx = (int)XLENGTH(x), ny = (int)XLENGTH(y);
  double value = 0.0;
  fng2(REAL(x), &nx, REAL(y), &ny, &value);
  return Rf_ScalarReal(value);
}

/* Rows [begin, end) of a matrix computed in bands, for a call that shows
 * its progress: the pairs of those rows into block (n x n doubles, an R
 * vector the R code made for the purpose and holds alone), the bits of the
 * whole call. */
attribute_hidden SEXP orvandel_gdm_band(SEXP x, SEXP n_, SEXP m_, SEXP scale_, SEXP w,
                                        SEXP begin_, SEXP end_, SEXP block) {
  const int n = Rf_asInteger(n_), m = Rf_asInteger(m_), scale = Rf_asInteger(scale_);
  check_status(orvandel_gdm_rows(REAL(x), n, m, scale, REAL(w), Rf_asInteger(begin_),
                                 Rf_asInteger(end_), REAL(block)));
  return R_NilValue;
}

attribute_hidden SEXP orvandel_mismatch_band(SEXP x, SEXP n_, SEXP m_, SEXP begin_, SEXP end_,
                                             SEXP block) {
  const int n = Rf_asInteger(n_), m = Rf_asInteger(m_);
  check_status(orvandel_mismatch_rows(REAL(x), n, m, Rf_asInteger(begin_), Rf_asInteger(end_),
                                      REAL(block)));
  return R_NilValue;
}

attribute_hidden SEXP orvandel_block_cells(SEXP block, SEXP n_) {
  return lower_triangle(REAL(block), Rf_asInteger(n_));
}
