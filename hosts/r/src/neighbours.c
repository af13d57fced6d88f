/* Each object's k nearest others: the table's plan made here, then one
 * call of orvandel_plan_neighbors on the call's threads, with the
 * progress callback of the distance entries. The library's lists (0-based,
 * a row of k per object) come back as R's n x k matrices, column by
 * column, the positions from 1. */
#include <R.h>
#include <R_ext/Visibility.h>
#include <Rinternals.h>
#include <errno.h>
#include <stddef.h>
#include <string.h>

#include "orvandel_parallel.h"
#include "progress.h"

/* choice: "auto" (fngdm's bits where the table takes a method in O(m n^2),
 * the rounded mode for the literal order), "gdm" or "rounded". A list of
 * the index (integer) and distance (double) matrices and the plan's
 * method (ORVANDEL_METHOD_*), or NULL when the call was interrupted. The R
 * code has checked every argument, 1 <= k <= n - 1 among them. */
attribute_hidden SEXP orvandel_neighbour_lists(SEXP choice, SEXP x, SEXP n_, SEXP m_, SEXP scale_,
                                               SEXP w, SEXP k_, SEXP threads_, SEXP draw) {
  const int n = Rf_asInteger(n_), m = Rf_asInteger(m_), scale = Rf_asInteger(scale_);
  const int k = Rf_asInteger(k_), threads = Rf_asInteger(threads_);
  const char *name = CHAR(STRING_ELT(choice, 0));
  const double *weights = w == R_NilValue ? NULL : REAL(w);
  int measure = ORVANDEL_GDM;
  if (strcmp(name, "rounded") == 0) {
    measure = ORVANDEL_GDM_ROUNDED;
  } else if (strcmp(name, "auto") == 0) {
    int method = ORVANDEL_METHOD_LITERAL;
    check_status(orvandel_gdm_method(REAL(x), n, m, scale, weights, &method));
    if (method == ORVANDEL_METHOD_LITERAL) measure = ORVANDEL_GDM_ROUNDED;
  } else if (strcmp(name, "gdm") != 0) {
    Rf_error("orvandel: no choice \"%s\"", name);
  }

  /* R_alloc's blocks are freed when .Call returns, an error's included,
   * and are aligned for doubles, as a plan must be. */
  size_t bytes = 0;
  check_status(orvandel_plan_size(measure, n, m, scale, &bytes));
  void *plan = R_alloc(bytes / sizeof(double) + 1, sizeof(double));
  check_status(orvandel_plan_prepare(measure, REAL(x), n, m, scale, weights, plan, bytes,
                                     threads));
  orvandel_plan_facts facts;
  check_status(orvandel_plan_info(plan, bytes, &facts));

  const size_t cells = (size_t)n * (size_t)k;
  long long *index = (long long *)R_alloc(cells, sizeof(long long));
  double *distance = (double *)R_alloc(cells, sizeof(double));
  struct progress_state state = {draw, 0, 0, 0};
  const int status = orvandel_plan_neighbors(plan, bytes, n, 0, n, k, index, distance, threads,
                                             on_progress, &state);
  if (status == ECANCELED) return R_NilValue;
  check_status(status);

  SEXP neighbours = PROTECT(Rf_allocMatrix(INTSXP, n, k));
  SEXP distances = PROTECT(Rf_allocMatrix(REALSXP, n, k));
  int *to_index = INTEGER(neighbours);
  double *to_distance = REAL(distances);
  for (ptrdiff_t i = 0; i < n; ++i) {
    for (ptrdiff_t r = 0; r < k; ++r) {
      to_index[r * n + i] = (int)index[i * k + r] + 1;
      to_distance[r * n + i] = distance[i * k + r];
    }
  }
  SEXP result = PROTECT(Rf_allocVector(VECSXP, 3));
  SET_VECTOR_ELT(result, 0, neighbours);
  SET_VECTOR_ELT(result, 1, distances);
  SET_VECTOR_ELT(result, 2, Rf_ScalarInteger(facts.method));
  UNPROTECT(3);
  return result;
}
