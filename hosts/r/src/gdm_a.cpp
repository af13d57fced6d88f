// GDM_a takes plain values and returns its coefficient; R's .C passes every
// argument by address and reads results back from them, so this shim stands
// between the two and does nothing else. R reaches it through its
// registration, so it is no export of the shared object.
#include <R_ext/Visibility.h>

#include "orvandel.h"

extern "C" attribute_hidden void orvandel_gdm_a(const int *i, const int *l, const int *j,
                                                double *x, const int *scale, const int *n,
                                                double *value) {
  *value = GDM_a(*i, *l, *j, x, *scale, *n);
}
