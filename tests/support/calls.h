// The library's routines called as a variant: plain values in, through the
// internal driver of one instruction set or through the exported routine.
#pragma once

#include "dispatch/kernel_table.h"
#include "distance/gdm_matrix.h"
#include "distance/nominal_matrix.h"
#include "orvandel.h"
#include "sample/dominance.h"
#include "support/variants.h"

namespace testing_support {

inline void call_fngdm(const Variant &v, const double *x, int n, int m, int scale,
                       const double *w, double *d) {
  if (v.exported) fngdm(x, &n, &m, &scale, w, d);
  else orvandel::gdm_matrix(orvandel::kernel_set(v.isa), x, n, m, scale, w, d);
}

inline void call_fng3(const Variant &v, const double *x, int n, int m, double *d) {
  if (v.exported) fng3(x, &n, &m, d);
  else orvandel::mismatch_matrix(orvandel::kernel_set(v.isa), x, n, m, d);
}

inline void call_fng2(const Variant &v, const double *x, int nx, const double *y, int ny,
                      double *out) {
  if (v.exported) fng2(x, &nx, y, &ny, out);
  else orvandel::dominance(orvandel::kernel_set(v.isa), x, nx, y, ny, out);
}

}  // namespace testing_support
