/* The package's native entries, called by .Call on vectors R owns, and
 * their registration: only these are reachable from R (GDM_a's entry is in
 * gdm_a.cpp, for its C++ linkage). The library writes into memory R
 * allocated, and nothing is copied back. The R code has checked every
 * argument before any of these is called.
 *
 * A distance matrix is one call of orvandel_compute with the measure as an
 * argument, in the condensed layout: the pairs i < k straight into the
 * "dist" object's n(n-1)/2 doubles, the bits of fngdm / fng3 (or the
 * correctly rounded distance) whatever the number of threads.
 *
 * The library reports its progress to the calling thread, R's own, which
 * asks R there for a pending interrupt and draws the bar. Both run inside
 * R_ToplevelExec, so that neither an interrupt nor an error in R code
 * jumps across the library's frames: the library is told to stop, returns
 * ECANCELED, and only then, back in R, is the interrupt signalled, with no
 * result. */
#include <R.h>
#include <R_ext/Rdynload.h>
#include <Rinternals.h>
#include <errno.h>
#include <stddef.h>
#include <string.h>

#include "orvandel.h"
#include "orvandel_parallel.h"
#include "progress.h"

SEXP orvandel_coefficient(SEXP i, SEXP l, SEXP j, SEXP x, SEXP scale, SEXP n);
attribute_hidden SEXP orvandel_neighbour_lists(SEXP choice, SEXP x, SEXP n, SEXP m, SEXP scale,
                                               SEXP w, SEXP k, SEXP threads, SEXP draw);

attribute_hidden void check_status(int status) {
  if (status == ENOMEM) Rf_error("orvandel: out of memory");
  if (status != 0) Rf_error("orvandel: %s", strerror(status));
}

static void ask_r(void *data) {
  struct progress_state *state = data;
  R_CheckUserInterrupt();
  if (state->draw == R_NilValue) return;
  SEXP call = PROTECT(Rf_lang3(state->draw, Rf_ScalarReal((double)state->done),
                               Rf_ScalarReal((double)state->total)));
  Rf_eval(call, R_GlobalEnv);
  UNPROTECT(1);
}

/* An interrupt (or an error drawing the bar) ends R_ToplevelExec here,
 * and the library is asked to stop. */
attribute_hidden int on_progress(void *context, long long done, long long total) {
  struct progress_state *state = context;
  state->done = done;
  state->total = total;
  if (!R_ToplevelExec(ask_r, state)) state->stopped = 1;
  return state->stopped;
}

static int measure_code(SEXP measure) {
  const char *name = CHAR(STRING_ELT(measure, 0));
  if (strcmp(name, "gdm") == 0) return ORVANDEL_GDM;
  if (strcmp(name, "rounded") == 0) return ORVANDEL_GDM_ROUNDED;
  if (strcmp(name, "mismatch") == 0) return ORVANDEL_MISMATCH;
  Rf_error("orvandel: no measure \"%s\"", name);
  return 0;
}

/* The attributes of a named list onto the fresh vector cells. */
static void set_attributes(SEXP cells, SEXP attributes) {
  SEXP names = Rf_getAttrib(attributes, R_NamesSymbol);
  for (R_xlen_t k = 0; k < XLENGTH(attributes); ++k)
    Rf_setAttrib(cells, Rf_install(CHAR(STRING_ELT(names, k))), VECTOR_ELT(attributes, k));
}

/* A "dist" object, its cells and the attributes given, or NULL when the
 * call was interrupted. w is NULL for the mismatch; draw is NULL or
 * function(done, total). */
static SEXP orvandel_distance_cells(SEXP measure, SEXP x, SEXP n_, SEXP m_, SEXP scale_, SEXP w,
                                    SEXP threads_, SEXP draw, SEXP attributes) {
  const int code = measure_code(measure);
  const int n = Rf_asInteger(n_), m = Rf_asInteger(m_);
  const size_t pairs = n < 2 ? 0 : (size_t)n * (size_t)(n - 1) / 2;
  SEXP cells = PROTECT(Rf_allocVector(REALSXP, (R_xlen_t)pairs));
  if (pairs == 0) {
    set_attributes(cells, attributes);
    UNPROTECT(1);
    return cells;
  }
  struct progress_state state = {draw, 0, 0, 0};
  const int status = orvandel_compute(code, REAL(x), n, m, Rf_asInteger(scale_),
                                      w == R_NilValue ? NULL : REAL(w), ORVANDEL_CONDENSED,
                                      REAL(cells), pairs, Rf_asInteger(threads_), on_progress,
                                      &state);
  if (status == ECANCELED) {
    UNPROTECT(1);
    return R_NilValue;
  }
  check_status(status);
  set_attributes(cells, attributes);
  UNPROTECT(1);
  return cells;
}

/* The NaN, infinite and finite but outside [0, 1] values among the n(n-1)/2
 * cells, in one pass on the call's threads that takes no storage of their
 * size. */
static SEXP orvandel_degenerate_counts(SEXP cells, SEXP n_, SEXP threads_) {
  const int n = Rf_asInteger(n_);
  orvandel_degenerate found = {0, 0, 0};
  check_status(orvandel_count_degenerate(n, ORVANDEL_CONDENSED, 0, n, 0, 0, REAL(cells), 0,
                                         (size_t)XLENGTH(cells), Rf_asInteger(threads_),
                                         &found));
  SEXP counts = PROTECT(Rf_allocVector(REALSXP, 3));
  REAL(counts)[0] = (double)found.nan;
  REAL(counts)[1] = (double)found.infinite;
  REAL(counts)[2] = (double)found.outside;
  SEXP names = PROTECT(Rf_allocVector(STRSXP, 3));
  SET_STRING_ELT(names, 0, Rf_mkChar("nan"));
  SET_STRING_ELT(names, 1, Rf_mkChar("infinite"));
  SET_STRING_ELT(names, 2, Rf_mkChar("outside"));
  Rf_setAttrib(counts, R_NamesSymbol, names);
  UNPROTECT(2);
  return counts;
}

static SEXP orvandel_dominance(SEXP x, SEXP y) {
  const int nx = (int)XLENGTH(x), ny = (int)XLENGTH(y);
  double value = 0.0;
  fng2(REAL(x), &nx, REAL(y), &ny, &value);
  return Rf_ScalarReal(value);
}

/* The instruction set whose kernels the library chose for this process. */
static SEXP orvandel_kernels(void) { return Rf_mkString(orvandel_kernel_set()); }

/* The threads a call of `threads` runs on: 0, the cores this process may
 * run on. */
static SEXP orvandel_threads(SEXP threads) {
  return Rf_ScalarInteger(orvandel_team_size(Rf_asInteger(threads)));
}

static const R_CallMethodDef call_methods[] = {
    {"distance_cells", (DL_FUNC)&orvandel_distance_cells, 9},
    {"degenerate_counts", (DL_FUNC)&orvandel_degenerate_counts, 3},
    {"dominance", (DL_FUNC)&orvandel_dominance, 2},
    {"kernel_set", (DL_FUNC)&orvandel_kernels, 0},
    {"team_size", (DL_FUNC)&orvandel_threads, 1},
    {"coefficient", (DL_FUNC)&orvandel_coefficient, 6},
    {"neighbour_lists", (DL_FUNC)&orvandel_neighbour_lists, 9},
    {NULL, NULL, 0}};

void R_init_orvandel(DllInfo *dll) {
  R_registerRoutines(dll, NULL, call_methods, NULL, NULL);
  R_useDynamicSymbols(dll, FALSE);
  R_forceSymbols(dll, TRUE);
}
