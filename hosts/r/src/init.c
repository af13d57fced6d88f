/* The package's native entries, called by .Call on vectors R owns, and
 * their registration: only these are reachable from R (GDM_a's entry is in
 * gdm_a.cpp, for its C++ linkage). The library writes into memory R
 * allocated, and nothing is copied back. A distance matrix is computed into
 * a transient n x n block (the library's routines write the whole matrix)
 * and its lower triangle taken into the result, about 1.5 n^2 doubles at
 * the peak.
 *
 * With ORVANDEL_R_THREADS (the threaded library's sources compiled into the
 * package) threads other than 1 run the threaded library (0: every core),
 * bands of rows serve a call that shows its progress, and with lean TRUE
 * (the R code's choice) the condensed entries write the
 * result directly, n(n-1)/2 doubles. The bits are the
 * same every way. Without it, the R code asks for none of these. The R code
 * has checked every argument before any of these is called.
 *
 * The correctly rounded pairs come from the threaded library's condensed
 * entry (any threads), straight into the result, or, without it, from the
 * by-address entry that the library's sources carry (on R's thread). */
#include <R.h>
#include <R_ext/Rdynload.h>
#include <Rinternals.h>
#include <errno.h>
#include <stddef.h>
#include <string.h>

#include "orvandel.h"
#ifdef ORVANDEL_R_THREADS
#define ORVANDEL_ALLOW_DEPRECATED
#include "orvandel_compat.h"
#endif

SEXP orvandel_coefficient(SEXP i, SEXP l, SEXP j, SEXP x, SEXP scale, SEXP n);
#ifndef ORVANDEL_R_THREADS
void orvandel_gdm_rounded_by_address(const double *x, const int *n, const int *m,
                                     const int *scale, const double *w, double *d,
                                     int *status);
#endif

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

#ifdef ORVANDEL_R_THREADS
static SEXP pair_vector(int n) {
  return Rf_allocVector(REALSXP, (R_xlen_t)((ptrdiff_t)n * (n - 1) / 2));
}
#endif

#ifdef ORVANDEL_R_THREADS
#define ORVANDEL_R_LEAN 1
#else
#define ORVANDEL_R_LEAN 0
#endif

/* A table as the entries take it (scale and w unused by the mismatch). */
struct table_args {
  const double *x;
  int n, m, scale;
  const double *w;
};

/* One measure's ways to its cells: the matrix on R's thread (a status),
 * and, with the threaded library, on its team or as the pairs alone. */
struct measure_calls {
  int (*one_thread)(const struct table_args *t, double *d);
#ifdef ORVANDEL_R_THREADS
  int (*threaded)(const struct table_args *t, double *d, int threads);
  int (*condensed)(const struct table_args *t, double *out, int threads);
#endif
};

/* The cells of a "dist" object: the pairs straight into the result when
 * lean is TRUE (the R code's choice), else through the matrix. */
static SEXP cells_of(const struct measure_calls *calls, const struct table_args *t, int threads,
                     int lean) {
  const int n = t->n;
  if (n < 2) return Rf_allocVector(REALSXP, 0);
#ifdef ORVANDEL_R_THREADS
  if (lean) {
    SEXP cells = PROTECT(pair_vector(n));
    check_status(calls->condensed(t, REAL(cells), threads));
    UNPROTECT(1);
    return cells;
  }
#else
  (void)lean;
#endif
  const void *top = vmaxget();
  double *d = matrix_block(n);
#ifdef ORVANDEL_R_THREADS
  check_status(threads == 1 ? calls->one_thread(t, d) : calls->threaded(t, d, threads));
#else
  (void)threads;
  check_status(calls->one_thread(t, d));
#endif
  SEXP cells = lower_triangle(d, n);
  vmaxset(top);
  return cells;
}

static int gdm_one_thread(const struct table_args *t, double *d) {
  int n = t->n, m = t->m, scale = t->scale;
  errno = 0;
  fngdm(t->x, &n, &m, &scale, t->w, d);
  /* ENOMEM is fngdm's one way to say that it could not allocate. */
  return errno == ENOMEM ? ENOMEM : 0;
}

static int mismatch_one_thread(const struct table_args *t, double *d) {
  int n = t->n, m = t->m;
  fng3(t->x, &n, &m, d);
  return 0;
}

#ifdef ORVANDEL_R_THREADS
static int gdm_threaded(const struct table_args *t, double *d, int threads) {
  return orvandel_gdm_threaded(t->x, t->n, t->m, t->scale, t->w, d, threads);
}
static int gdm_condensed(const struct table_args *t, double *out, int threads) {
  return orvandel_gdm_condensed(t->x, t->n, t->m, t->scale, t->w, out, threads);
}
static int mismatch_threaded(const struct table_args *t, double *d, int threads) {
  return orvandel_mismatch_threaded(t->x, t->n, t->m, d, threads);
}
static int mismatch_condensed(const struct table_args *t, double *out, int threads) {
  return orvandel_mismatch_condensed(t->x, t->n, t->m, out, threads);
}
static const struct measure_calls kGdmCalls = {gdm_one_thread, gdm_threaded, gdm_condensed};
static const struct measure_calls kMismatchCalls = {mismatch_one_thread, mismatch_threaded,
                                                    mismatch_condensed};
#else
static const struct measure_calls kGdmCalls = {gdm_one_thread};
static const struct measure_calls kMismatchCalls = {mismatch_one_thread};
#endif

static SEXP orvandel_gdm_cells(SEXP x, SEXP n_, SEXP m_, SEXP scale_, SEXP w,
                                         SEXP threads_, SEXP lean) {
  const struct table_args t = {REAL(x), Rf_asInteger(n_), Rf_asInteger(m_), Rf_asInteger(scale_),
                               REAL(w)};
  return cells_of(&kGdmCalls, &t, Rf_asInteger(threads_), Rf_asLogical(lean));
}

#ifdef ORVANDEL_R_THREADS
static int gdm_rounded_threaded(const struct table_args *t, double *d, int threads) {
  return orvandel_gdm_rounded_threaded(t->x, t->n, t->m, t->scale, t->w, d, threads);
}
static int gdm_rounded_one_thread(const struct table_args *t, double *d) {
  return gdm_rounded_threaded(t, d, 1);
}
static int gdm_rounded_condensed(const struct table_args *t, double *out, int threads) {
  return orvandel_gdm_rounded_condensed(t->x, t->n, t->m, t->scale, t->w, out, threads);
}
static const struct measure_calls kRoundedCalls = {gdm_rounded_one_thread, gdm_rounded_threaded,
                                                   gdm_rounded_condensed};
#else
static int gdm_rounded_one_thread(const struct table_args *t, double *d) {
  int n = t->n, m = t->m, scale = t->scale, status = 0;
  orvandel_gdm_rounded_by_address(t->x, &n, &m, &scale, t->w, d, &status);
  return status;
}
static const struct measure_calls kRoundedCalls = {gdm_rounded_one_thread};
#endif

/* The rounded mode's pairs go straight into the result where the threaded
 * library is there. */
static SEXP orvandel_gdm_rounded_cells(SEXP x, SEXP n_, SEXP m_, SEXP scale_, SEXP w,
                                       SEXP threads_) {
  const struct table_args t = {REAL(x), Rf_asInteger(n_), Rf_asInteger(m_), Rf_asInteger(scale_),
                               REAL(w)};
  return cells_of(&kRoundedCalls, &t, Rf_asInteger(threads_), ORVANDEL_R_LEAN);
}

static SEXP orvandel_mismatch_cells(SEXP x, SEXP n_, SEXP m_, SEXP threads_,
                                              SEXP lean) {
  const struct table_args t = {REAL(x), Rf_asInteger(n_), Rf_asInteger(m_), 0, NULL};
  return cells_of(&kMismatchCalls, &t, Rf_asInteger(threads_), Rf_asLogical(lean));
}

static SEXP orvandel_dominance(SEXP x, SEXP y) {
  const int nx = (int)XLENGTH(x), ny = (int)XLENGTH(y);
  double value = 0.0;
  fng2(REAL(x), &nx, REAL(y), &ny, &value);
  return Rf_ScalarReal(value);
}

/* For a call that shows its progress: the table's plan once, in a double
 * vector (aligned as the plan entries want it), then the pairs of rows
 * [begin, end) a band at a time into cells (the n(n-1)/2 doubles of the
 * result, an R vector the R code made for the purpose and holds alone),
 * the bits of the whole call. */
static SEXP orvandel_gdm_plan(SEXP x, SEXP n_, SEXP m_, SEXP scale_, SEXP w) {
#ifdef ORVANDEL_R_THREADS
  const int n = Rf_asInteger(n_), m = Rf_asInteger(m_), scale = Rf_asInteger(scale_);
  size_t bytes = 0;
  check_status(orvandel_plan_size(ORVANDEL_GDM, n, m, scale, &bytes));
  SEXP plan = PROTECT(Rf_allocVector(REALSXP, (R_xlen_t)(bytes / sizeof(double) + 1)));
  check_status(orvandel_plan_prepare(ORVANDEL_GDM, REAL(x), n, m, scale, REAL(w), REAL(plan),
                                     bytes, 1));
  UNPROTECT(1);
  return plan;
#else
  (void)x, (void)n_, (void)m_, (void)scale_, (void)w;
  return R_NilValue;
#endif
}

static SEXP orvandel_gdm_band(SEXP plan, SEXP begin_, SEXP end_, SEXP cells) {
#ifdef ORVANDEL_R_THREADS
  const size_t bytes = (size_t)XLENGTH(plan) * sizeof(double);
  orvandel_plan_facts facts;
  check_status(orvandel_plan_info(REAL(plan), bytes, &facts));
  check_status(orvandel_plan_sweep(REAL(plan), bytes, facts.n, ORVANDEL_CONDENSED,
                                   Rf_asInteger(begin_), Rf_asInteger(end_), 0, 0, REAL(cells), 0,
                                   (size_t)XLENGTH(cells), 1, NULL, NULL));
#else
  (void)plan, (void)begin_, (void)end_, (void)cells;
#endif
  return R_NilValue;
}

static SEXP orvandel_mismatch_band(SEXP x, SEXP n_, SEXP m_, SEXP begin_, SEXP end_,
                                   SEXP cells) {
#ifdef ORVANDEL_R_THREADS
  check_status(orvandel_mismatch_condensed_rows(REAL(x), Rf_asInteger(n_), Rf_asInteger(m_),
                                                Rf_asInteger(begin_), Rf_asInteger(end_),
                                                REAL(cells)));
#else
  (void)x, (void)n_, (void)m_, (void)begin_, (void)end_, (void)cells;
#endif
  return R_NilValue;
}

static SEXP orvandel_has_threads(void) {
#ifdef ORVANDEL_R_THREADS
  return Rf_ScalarLogical(TRUE);
#else
  return Rf_ScalarLogical(FALSE);
#endif
}

static const R_CallMethodDef call_methods[] = {
    {"gdm_cells", (DL_FUNC)&orvandel_gdm_cells, 7},
    {"gdm_rounded_cells", (DL_FUNC)&orvandel_gdm_rounded_cells, 6},
    {"mismatch_cells", (DL_FUNC)&orvandel_mismatch_cells, 5},
    {"gdm_plan", (DL_FUNC)&orvandel_gdm_plan, 5},
    {"gdm_band", (DL_FUNC)&orvandel_gdm_band, 4},
    {"mismatch_band", (DL_FUNC)&orvandel_mismatch_band, 6},
    {"dominance", (DL_FUNC)&orvandel_dominance, 2},
    {"coefficient", (DL_FUNC)&orvandel_coefficient, 6},
    {"has_threads", (DL_FUNC)&orvandel_has_threads, 0},
    {NULL, NULL, 0}};

void R_init_orvandel(DllInfo *dll) {
  R_registerRoutines(dll, NULL, call_methods, NULL, NULL);
  R_useDynamicSymbols(dll, FALSE);
  R_forceSymbols(dll, TRUE);
}
