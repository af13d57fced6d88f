/* The library's progress callback as the package's native entries use it:
 * on R's thread it asks R for a pending interrupt and draws the bar, both
 * inside R_ToplevelExec, so that neither jumps across the library's frames
 * (init.c). */
#ifndef ORVANDEL_R_PROGRESS_H
#define ORVANDEL_R_PROGRESS_H

#include <R_ext/Visibility.h>
#include <Rinternals.h>

/* The R function that draws the bar (R_NilValue for none), the counts to
 * hand it, and whether the call was stopped. */
struct progress_state {
  SEXP draw;
  long long done, total;
  int stopped;
};

/* The orvandel_progress of a call: context is a struct progress_state. */
attribute_hidden int on_progress(void *context, long long done, long long total);

/* An R error for a status other than 0. */
attribute_hidden void check_status(int status);

#endif
