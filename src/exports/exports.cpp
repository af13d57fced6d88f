// The exported routines: read the counts once, pick the kernels for this
// processor, hand over to the drivers.
#include <cstddef>

#include "core/coefficient.h"
#include "dispatch/isa.h"
#include "distance/gdm_matrix.h"
#include "distance/nominal_matrix.h"
#include "orvandel.h"
#include "sample/dominance.h"

extern "C" {

void fngdm(const double *x, const int *n, const int *m, const int *scale,
           const double *w, double *d) {
  const int n_count = *n, m_count = *m, scale_code = *scale;
  orvandel::gdm_matrix(orvandel::best_isa(), x, n_count, m_count, scale_code, w, d);
}

void fng2(const double *x, const int *nx, const double *y, const int *ny, double *out) {
  const int nx_count = *nx, ny_count = *ny;
  orvandel::dominance(orvandel::best_isa(), x, nx_count, y, ny_count, out);
}

void fng3(const double *x, const int *n, const int *m, double *d) {
  const int n_count = *n, m_count = *m;
  orvandel::mismatch_matrix(orvandel::best_isa(), x, n_count, m_count, d);
}

}  // extern "C"

double GDM_a(int i, int l, int j, double *x, int scale, int n) {
  const double *column = x + static_cast<std::ptrdiff_t>(j - 1) * n;
  return orvandel::comparison_coefficient(column[i - 1], column[l - 1], scale);
}
