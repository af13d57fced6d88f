/* The package's native entries (src/native_calls.c, src/gdm_a.cpp), for
 * .Call. Only these are reachable from R. */
#include <R.h>
#include <R_ext/Rdynload.h>
#include <Rinternals.h>

SEXP orvandel_gdm_cells(SEXP x, SEXP n, SEXP m, SEXP scale, SEXP w, SEXP threads, SEXP lean);
SEXP orvandel_mismatch_cells(SEXP x, SEXP n, SEXP m, SEXP threads, SEXP lean);
SEXP orvandel_gdm_band(SEXP x, SEXP n, SEXP m, SEXP scale, SEXP w, SEXP begin, SEXP end,
                       SEXP block);
SEXP orvandel_mismatch_band(SEXP x, SEXP n, SEXP m, SEXP begin, SEXP end, SEXP block);
SEXP orvandel_block_cells(SEXP block, SEXP n);
SEXP orvandel_dominance(SEXP x, SEXP y);
SEXP orvandel_coefficient(SEXP i, SEXP l, SEXP j, SEXP x, SEXP scale, SEXP n);

static const R_CallMethodDef call_methods[] = {
    {"gdm_cells", (DL_FUNC)&orvandel_gdm_cells, 7},
    {"mismatch_cells", (DL_FUNC)&orvandel_mismatch_cells, 5},
    {"gdm_band", (DL_FUNC)&orvandel_gdm_band, 8},
    {"mismatch_band", (DL_FUNC)&orvandel_mismatch_band, 6},
    {"block_cells", (DL_FUNC)&orvandel_block_cells, 2},
    {"dominance", (DL_FUNC)&orvandel_dominance, 2},
    {"coefficient", (DL_FUNC)&orvandel_coefficient, 6},
    {NULL, NULL, 0}};

void R_init_orvandel(DllInfo *dll) {
  R_registerRoutines(dll, NULL, call_methods, NULL, NULL);
  R_useDynamicSymbols(dll, FALSE);
  R_forceSymbols(dll, TRUE);
}
