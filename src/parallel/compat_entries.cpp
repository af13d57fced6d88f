// The entries of the release before (orvandel_compat.h): each the measure
// and layout of a new entry, after the checks it always made.
#include <cerrno>
#include <climits>
#include <cstdint>

#include "core/coefficient.h"
#include "engine/plan_bytes.h"
#include "engine/sweep.h"
#include "orvandel_compat.h"
#include "parallel/checks.h"
#include "parallel/kernels_once.h"
#include "parallel/sweeps.h"
#include "parallel/team.h"

namespace orvandel {
namespace {

// The whole-matrix and row entries' counts: n*n positions of d as well.
int check_square(int n, int m, int threads) {
  if (const int error = check_table(n, m, threads)) return error;
  // The product is taken in 64 bits, so it can't overflow before the comparison. The largest n
  // that passes is 46340 (2147395600); 46341 gives 2147488281 and is refused.
  return static_cast<std::int64_t>(n) * n > INT_MAX ? EINVAL : 0;
}

// A block: ranges within n, ld >= max(1, rows), ld * columns within 2^31 - 1.
int check_block(int n, int row_begin, int row_end, int col_begin, int col_end, int ld) {
  // Ranges come first because the differences below rely on begin <= end.
  if (check_range(n, row_begin, row_end) || check_range(n, col_begin, col_end)) return EINVAL;
  const int rows = row_end - row_begin;
  // An empty row range still needs ld of at least 1.
  if (ld < (rows > 1 ? rows : 1)) return EINVAL;
  // For example, ld = 65536 with 32768 columns is exactly 2^31 and is refused; one column fewer
  // passes.
  if (static_cast<std::int64_t>(ld) * (col_end - col_begin) > INT_MAX) return EINVAL;
  return 0;
}

// A region of the table's matrix on the calling thread; the caller's region
// is what it sized its buffer for.
int table_region(Measure measure, const double *x, int n, int m, int scale, const double *w,
                 int layout, int row_begin, int row_end, int col_begin, int col_end, double *out,
                 long long ld, const double *self_sums = nullptr) {
  // Holds only a pointer to the caller's sums, as a single range ending at n, so the array must
  // cover all n objects and not just those of the region. It stays unused when self_sums is null.
  RegionSelfSums given;
  if (self_sums != nullptr) {
    given.ranges = 1;
    given.end[0] = n;
    given.values[0] = self_sums;
  }
  Target target;
  // A refused region returns here, before the sweep is started with the target.
  if (const int error = check_target(n, layout, row_begin, row_end, col_begin, col_end, out, ld,
                                     SIZE_MAX, target))
    return error;
  return sweep_table(measure, GdmInput{x, n, m, w, scale}, target, 1, nullptr, nullptr,
                     self_sums != nullptr ? &given : nullptr);
}

// Widened before multiplying, so the product is not formed in int. The cast needs n >= 0, which
// callers ensure by running check_square first.
std::size_t square_of(int n) { return static_cast<std::size_t>(n) * static_cast<std::size_t>(n); }

// With rows equal to n the formula becomes n * n - n * (n + 1) / 2, that is n(n-1)/2: for n = 5,
// 25 - 15 = 10. It gives 0 for n = 0 and for n = 1.
std::size_t pairs_of(int n) { return static_cast<std::size_t>(condensed_doubles(n, n)); }

}  // namespace
}  // namespace orvandel

extern "C" {

using namespace orvandel;

int orvandel_gdm_threaded(const double *x, int n, int m, int scale, const double *w, double *d,
                          int threads) {
  // The check must come before square_of, which would turn a negative n into a huge size.
  if (const int error = check_square(n, m, threads)) return error;
  return orvandel_compute(ORVANDEL_GDM, x, n, m, scale, w, ORVANDEL_SQUARE, d, square_of(n),
                          threads, nullptr, nullptr);
}

int orvandel_mismatch_threaded(const double *x, int n, int m, double *d, int threads) {
  if (const int error = check_square(n, m, threads)) return error;
  // This measure has no scale or weights of its own, so the nominal code and a null weight pointer
  // fill those arguments.
  return orvandel_compute(ORVANDEL_MISMATCH, x, n, m, kNominal, nullptr, ORVANDEL_SQUARE, d,
                          square_of(n), threads, nullptr, nullptr);
}

int orvandel_gdm_rounded_threaded(const double *x, int n, int m, int scale, const double *w,
                                  double *d, int threads) {
  if (const int error = check_square(n, m, threads)) return error;
  return orvandel_compute(ORVANDEL_GDM_ROUNDED, x, n, m, scale, w, ORVANDEL_SQUARE, d,
                          square_of(n), threads, nullptr, nullptr);
}

int orvandel_gdm_rows(const double *x, int n, int m, int scale, const double *w, int row_begin,
                      int row_end, double *d) {
  // The 1 stands in for the thread count, as row entries run on the calling thread. The row range
  // isn't tested here; table_region hands it to check_target.
  if (const int error = check_square(n, m, 1)) return error;
  return table_region(Measure::gdm, x, n, m, scale, w, ORVANDEL_SQUARE, row_begin, row_end, 0, 0,
                      d, 0);
}

int orvandel_mismatch_rows(const double *x, int n, int m, int row_begin, int row_end, double *d) {
  if (const int error = check_square(n, m, 1)) return error;
  return table_region(Measure::mismatch, x, n, m, kNominal, nullptr, ORVANDEL_SQUARE, row_begin,
                      row_end, 0, 0, d, 0);
}

int orvandel_gdm_rounded_rows(const double *x, int n, int m, int scale, const double *w,
                              int row_begin, int row_end, double *d) {
  if (const int error = check_square(n, m, 1)) return error;
  return table_region(Measure::gdm_rounded, x, n, m, scale, w, ORVANDEL_SQUARE, row_begin,
                      row_end, 0, 0, d, 0);
}

// The sums written to s are what orvandel_gdm_block takes back as its own s, so one call here can
// serve many blocks of the same table.
int orvandel_gdm_self_sums(const double *x, int n, int m, int scale, const double *w, double *s,
                           int threads) {
  if (const int error = check_table(n, m, threads)) return error;
  if (scale == kNominal) return 0;
  const Plan plan = literal_view(x, n, m, scale, w);
  const KernelSet &kernels = kernels_once();
  // Rows go out in chunks of up to 64. Each chunk writes from s + begin, so its results land at
  // their absolute row positions and different chunks don't share elements.
  run_row_chunks(team_size(threads), 0, n, 64, [&](std::ptrdiff_t begin, std::ptrdiff_t end) {
    literal_self_sums(kernels, plan, begin, end, s + begin);
    // Self-sums close no distance, so there is no domain error for a chunk to report.
    return false;
  });
  return 0;
}

// A null s is not refused here: table_region then passes no given sums to the sweep.
int orvandel_gdm_block(const double *x, int n, int m, int scale, const double *w, const double *s,
                       int row_begin, int row_end, int col_begin, int col_end, double *block,
                       int ld) {
  // The table is checked before the block, and either failure gives EINVAL.
  if (check_table(n, m, 0) || check_block(n, row_begin, row_end, col_begin, col_end, ld))
    return EINVAL;
  // The literal order from the caller's self-sums, as ever.
  return table_region(Measure::gdm, x, n, m, scale, w, ORVANDEL_BLOCK, row_begin, row_end,
                      col_begin, col_end, block, ld, s);
}

int orvandel_mismatch_block(const double *x, int n, int m, int row_begin, int row_end,
                            int col_begin, int col_end, double *block, int ld) {
  if (check_table(n, m, 0) || check_block(n, row_begin, row_end, col_begin, col_end, ld))
    return EINVAL;
  return table_region(Measure::mismatch, x, n, m, kNominal, nullptr, ORVANDEL_BLOCK, row_begin,
                      row_end, col_begin, col_end, block, ld);
}

int orvandel_gdm_rounded_block(const double *x, int n, int m, int scale, const double *w,
                               int row_begin, int row_end, int col_begin, int col_end,
                               double *block, int ld) {
  if (check_table(n, m, 0) || check_block(n, row_begin, row_end, col_begin, col_end, ld))
    return EINVAL;
  return table_region(Measure::gdm_rounded, x, n, m, scale, w, ORVANDEL_BLOCK, row_begin, row_end,
                      col_begin, col_end, block, ld);
}

int orvandel_plan_block(const void *plan, size_t bytes, int row_begin, int row_end, int col_begin,
                        int col_end, double *block, int ld) {
  // The plan read and checked once.
  Plan view;
  // This must come first: view is filled from the plan's bytes, and the n that bounds the ranges
  // below is taken from it.
  if (!read_plan(plan, bytes, view)) return EINVAL;
  const int n = static_cast<int>(view.n);
  if (check_block(n, row_begin, row_end, col_begin, col_end, ld)) return EINVAL;
  Target target;
  if (const int error = check_target(n, ORVANDEL_BLOCK, row_begin, row_end, col_begin, col_end,
                                     block, ld, SIZE_MAX, target))
    return error;
  // The plan alone feeds the sweep, so this entry never asks for the original table or its
  // weights.
  return sweep_target(view, target, 1, nullptr, nullptr);
}

int orvandel_rounded_plan_size(int n, int m, int scale, size_t *bytes) {
  return orvandel_plan_size(ORVANDEL_GDM_ROUNDED, n, m, scale, bytes);
}

int orvandel_rounded_plan_prepare(const double *x, int n, int m, int scale, const double *w,
                                  void *plan, size_t bytes, int threads) {
  return orvandel_plan_prepare(ORVANDEL_GDM_ROUNDED, x, n, m, scale, w, plan, bytes, threads);
}

int orvandel_gdm_condensed(const double *x, int n, int m, int scale, const double *w, double *out,
                           int threads) {
  // The n * n limit applies here although only n(n-1)/2 doubles are written: n = 46341 is refused
  // even though its 1073720970 pairs would fit in an int.
  if (const int error = check_square(n, m, threads)) return error;
  return orvandel_compute(ORVANDEL_GDM, x, n, m, scale, w, ORVANDEL_CONDENSED, out, pairs_of(n),
                          threads, nullptr, nullptr);
}

int orvandel_gdm_rounded_condensed(const double *x, int n, int m, int scale, const double *w,
                                   double *out, int threads) {
  if (const int error = check_square(n, m, threads)) return error;
  return orvandel_compute(ORVANDEL_GDM_ROUNDED, x, n, m, scale, w, ORVANDEL_CONDENSED, out,
                          pairs_of(n), threads, nullptr, nullptr);
}

int orvandel_mismatch_condensed(const double *x, int n, int m, double *out, int threads) {
  if (const int error = check_square(n, m, threads)) return error;
  return orvandel_compute(ORVANDEL_MISMATCH, x, n, m, kNominal, nullptr, ORVANDEL_CONDENSED, out,
                          pairs_of(n), threads, nullptr, nullptr);
}

// Refuses every call without looking at its arguments, so the output is never written.
int orvandel_plan_condensed_rows(const void *, size_t, int, int, double *) { return EINVAL; }

int orvandel_mismatch_condensed_rows(const double *x, int n, int m, int row_begin, int row_end,
                                     double *out) {
  // Only n * m is limited here, not n * n as in the whole-table condensed entries. A table of n =
  // 50000 and m = 10 passes this check, while check_square would refuse it.
  if (check_table(n, m, 0)) return EINVAL;
  return table_region(Measure::mismatch, x, n, m, kNominal, nullptr, ORVANDEL_CONDENSED,
                      row_begin, row_end, 0, 0, out, 0);
}

}  // extern "C"
