#include "distance/gdm_matrix.h"

#include <cerrno>
#include <cstdlib>

#include "core/coefficient.h"
#include "distance/nominal_matrix.h"
#include "engine/gdm_rows.h"
#include "engine/gdm_rows_shortcut.h"
#include "engine/test_hooks.h"

namespace orvandel {
namespace {

void fill_off_diagonal(std::ptrdiff_t n, double *d, double value) {
  for (std::ptrdiff_t c = 0; c < n; ++c)
    for (std::ptrdiff_t r = 0; r < n; ++r)
      if (r != c) d[c * n + r] = value;
}

}  // namespace

void gdm_matrix(Isa isa, const double *x, int n_count, int m_count, int scale,
                const double *w, double *d) {
  gdm_matrix_path(isa, x, n_count, m_count, scale, w, d);
}

GdmPath gdm_matrix_path(Isa isa, const double *x, int n_count, int m_count, int scale,
                        const double *w, double *d) {
  if (scale == kNominal) {
    nominal_gdm_matrix(isa, x, n_count, m_count, d);
    return GdmPath::nominal;
  }
  if (n_count <= 0) return GdmPath::literal;
  const GdmInput in{x, n_count, m_count > 0 ? m_count : 0, w, scale};
  const GdmKernels &kernels = gdm_kernels_for_scale(isa, scale);

  double *self = static_cast<double *>(std::malloc(sizeof(double) * static_cast<std::size_t>(in.n)));
  if (self == nullptr) {
    fill_off_diagonal(in.n, d, standard_quiet_nan());
    errno = ENOMEM;
    return GdmPath::literal;
  }
  // The shortcut, where the table allows it, writes the same bits; its
  // working space is the matrix itself and the stack.
  bool domain_error = false;
  const GdmPath path = gdm_shortcut_rows(isa, in, self, 0, in.n, RowRunner::serial(), d, domain_error);
  if (path == GdmPath::literal) {
    kernels.self_sums(in, 0, in.n, self);
    domain_error = gdm_pair_rows(kernels, in, self, 0, in.n, d);
  }
  if (domain_error) errno = EDOM;
  std::free(self);
  return path;
}

}  // namespace orvandel
