/*
 * Drives the whole generalized distance matrix on the calling thread. Nominal data goes to the
 * mismatch path; other scales try the shortcut first and fall back to self-sums followed by pair
 * sums. Failures are reported through errno, with NaN cells when the self-sum buffer cannot be
 * had.
 */
#include "distance/gdm_matrix.h"

#include <cerrno>
#include <cstdlib>

#include "core/coefficient.h"
#include "distance/nominal_matrix.h"
#include "engine/gdm_rows.h"
#include "engine/gdm_rows_shortcut.h"

namespace orvandel {
namespace {

void fill_off_diagonal(std::ptrdiff_t n, double *d, double value) {
  for (std::ptrdiff_t c = 0; c < n; ++c)
    for (std::ptrdiff_t r = 0; r < n; ++r)
      if (r != c) d[c * n + r] = value;
}

}  // namespace

void gdm_matrix(const KernelSet &kernels, const double *x, int n_count, int m_count, int scale,
                const double *w, double *d) {
  if (scale == kNominal) {
    nominal_gdm_matrix(kernels, x, n_count, m_count, d);
    return;
  }
  if (n_count <= 0) return;
  // A negative variable count becomes 0, so the sums run over no terms.
  const GdmInput in{x, n_count, m_count > 0 ? m_count : 0, w, scale};
  const GdmKernels &literal = gdm_kernels_for_scale(kernels, scale);

  // n is at least 1 here, so a null result means failure and not an empty request.
  double *self = static_cast<double *>(std::malloc(sizeof(double) * static_cast<std::size_t>(in.n)));
  if (self == nullptr) {
    fill_off_diagonal(in.n, d, standard_quiet_nan());
    errno = ENOMEM;
    return;
  }
  // The shortcut, where the table allows it, writes the same bits; its
  // working space is the matrix itself and the stack.
  bool domain_error = false;
  if (gdm_shortcut_rows(kernels.shortcut, in, self, d, domain_error) == GdmPath::literal) {
    // Self-sums come first, since closing a pair reads those of both its objects.
    literal.self_sums(in, 0, in.n, self);
    domain_error = gdm_pair_rows(literal, in, self, 0, in.n, d);
  }
  if (domain_error) errno = EDOM;
  std::free(self);
}

}  // namespace orvandel
