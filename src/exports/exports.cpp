// The exported routines: read the counts once, pick the kernels for this
// call (the widest the processor runs, asked afresh, unless the call is
// too small to repay asking), hand over to the drivers.
#include <cstddef>

#include "core/coefficient.h"
#include "dispatch/kernel_table.h"
#include "distance/gdm_matrix.h"
#include "distance/nominal_matrix.h"
#include "orvandel.h"
#include "sample/dominance.h"

namespace orvandel {
namespace {

// A call's work for the choice of kernels: a count at or below zero, none.
double work_of(int a, int b, int c) {
  if (a <= 0 || b <= 0 || c <= 0) return 0.0;
  return static_cast<double>(a) * static_cast<double>(b) * static_cast<double>(c);
}

}  // namespace
}  // namespace orvandel

extern "C" {

void fngdm(const double *x, const int *n, const int *m, const int *scale,
           const double *w, double *d) {
  const int n_count = *n, m_count = *m, scale_code = *scale;
  orvandel::gdm_matrix(orvandel::kernels_for_work(orvandel::work_of(n_count, n_count, m_count)), x,
                       n_count, m_count, scale_code, w, d);
}

void fng2(const double *x, const int *nx, const double *y, const int *ny, double *out) {
  const int nx_count = *nx, ny_count = *ny;
  orvandel::dominance(orvandel::kernels_for_work(orvandel::work_of(nx_count, ny_count, 1)), x,
                      nx_count, y, ny_count, out);
}

void fng3(const double *x, const int *n, const int *m, double *d) {
  const int n_count = *n, m_count = *m;
  orvandel::mismatch_matrix(orvandel::kernels_for_work(orvandel::work_of(n_count, n_count, m_count)),
                           x, n_count, m_count, d);
}

}  // extern "C"

double GDM_a(int i, int l, int j, double *x, int scale, int n) {
  const double *column = x + static_cast<std::ptrdiff_t>(j - 1) * n;
  return orvandel::comparison_coefficient(column[i - 1], column[l - 1], scale);
}
