// The C API of the threaded library: check the arguments, take the
// self-sum array, spread the rows over the threads.
#include <cerrno>
#include <cstdlib>

#include "core/coefficient.h"
#include "dispatch/isa.h"
#include "distance/nominal_matrix.h"
#include "engine/gdm_rows.h"
#include "orvandel_parallel.h"
#include "parallel/entries.h"
#include "parallel/isa_once.h"
#include "parallel/row_scheduler.h"
#include "parallel/shortcut_range.h"

namespace orvandel {
namespace {

// Nominal rows a thread takes at a time: they are cheap, so they go in
// larger chunks, which also keeps two threads off one cache line of the
// lower triangle.
inline constexpr std::ptrdiff_t kNominalChunk = 16;

enum class Nominal { gdm, mismatch };

// Needs no self-sum array, so no allocation can fail here and the return is 0 on every path. An
// empty range ends inside run_row_chunks before a chunk is handed out.
int nominal_range(Nominal which, const double *x, int n, int m, int row_begin, int row_end,
                  double *d, int threads) {
  const Isa isa = best_isa_once();
  run_row_chunks(team_size(threads), row_begin, row_end, kNominalChunk,
                 [&](std::ptrdiff_t begin, std::ptrdiff_t end) {
                   if (which == Nominal::gdm) nominal_gdm_rows(isa, x, n, m, begin, end, d);
                   else mismatch_rows(isa, x, n, m, begin, end, d);
                   // The nominal rows have no domain error to report, so the flag stays false and
                   // the result of run_row_chunks is dropped.
                   return false;
                 });
  return 0;
}

// Returns 0 or ENOMEM. A domain error does not change the return value: it shows in errno alone.
// Counts and range must have been checked by the caller.
int gdm_range(const double *x, int n, int m, int scale, const double *w, int row_begin,
              int row_end, double *d, int threads) {
  if (scale == kNominal)
    return nominal_range(Nominal::gdm, x, n, m, row_begin, row_end, d, threads);
  // Also keeps malloc from being asked for zero bytes: with n = 0 the whole matrix is the range
  // [0, 0), and a null answer to malloc(0) would be taken for ENOMEM.
  if (row_begin == row_end) return 0;
  const Isa isa = best_isa_once();
  const GdmInput in{x, n, m, w, scale};
  const GdmKernels &kernels = gdm_kernels_for_scale(isa, scale);
  double *self = static_cast<double *>(std::malloc(sizeof(double) * static_cast<std::size_t>(n)));
  if (self == nullptr) return ENOMEM;
  const int team = team_size(threads);
  bool domain_error = false;
  // The shortcut is tried first and, if the table takes it, does the whole range and fills self
  // itself. GdmPath::literal means it wrote nothing, so the self-sums must be formed here before
  // the first pair is computed.
  if (gdm_shortcut_range(isa, in, self, row_begin, row_end, team, d, domain_error) ==
      GdmPath::literal) {
    // A pair's rows reach every object below row_begin's own.
    spread_self_sums(kernels, in, row_begin, team, self);
    domain_error = run_row_chunks(team, row_begin, row_end, kRowTile,
                                  [&](std::ptrdiff_t begin, std::ptrdiff_t end) {
                                    return gdm_pair_rows(kernels, in, self, begin, end, d);
                                  });
  }
  std::free(self);
  // Set on the calling thread, because errno is per thread and a helper's value would not reach
  // the caller. It comes after free, which may change errno on some platforms. Without a domain
  // error errno is left as it was, so a caller has to clear it first.
  if (domain_error) errno = EDOM;
  return 0;
}

}  // namespace
}  // namespace orvandel

extern "C" {

int orvandel_gdm_threaded(const double *x, int n, int m, int scale, const double *w,
                          double *d, int threads) {
  if (const int error = orvandel::check_counts(n, m, threads)) return error;
  return orvandel::gdm_range(x, n, m, scale, w, 0, n, d, threads);
}

int orvandel_gdm_rows(const double *x, int n, int m, int scale, const double *w,
                      int row_begin, int row_end, double *d) {
  if (const int error = orvandel::check_counts(n, m, 1)) return error;
  if (const int error = orvandel::check_range(n, row_begin, row_end)) return error;
  return orvandel::gdm_range(x, n, m, scale, w, row_begin, row_end, d, 1);
}

int orvandel_mismatch_threaded(const double *x, int n, int m, double *d, int threads) {
  if (const int error = orvandel::check_counts(n, m, threads)) return error;
  return orvandel::nominal_range(orvandel::Nominal::mismatch, x, n, m, 0, n, d, threads);
}

int orvandel_mismatch_rows(const double *x, int n, int m, int row_begin, int row_end,
                           double *d) {
  if (const int error = orvandel::check_counts(n, m, 1)) return error;
  if (const int error = orvandel::check_range(n, row_begin, row_end)) return error;
  return orvandel::nominal_range(orvandel::Nominal::mismatch, x, n, m, row_begin, row_end,
                                 d, 1);
}

}  // extern "C"
