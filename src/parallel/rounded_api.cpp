// The threaded library's entries of the correctly rounded distance: the
// plan once on the calling thread, then its pairs spread over the team (the
// whole matrix) or one rectangle of cells on the calling thread (a block).
#include <algorithm>
#include <cerrno>

#include "core/coefficient.h"
#include "engine/rounded.h"
#include "engine/sweep.h"
#include "orvandel_parallel.h"
#include "parallel/entries.h"
#include "parallel/isa_once.h"
#include "parallel/row_scheduler.h"

namespace orvandel {
namespace {

// Rows a thread takes at a time (whole bands of 8 rows of the matrix's
// lines inside), and the cells a thread is worth at least: about what the
// pairs of a few hundred thousand cells cost.
inline constexpr std::ptrdiff_t kRoundedChunk = 32;
inline constexpr std::ptrdiff_t kCellsPerThread = std::ptrdiff_t{1} << 18;

// The table's rounded plan in a heap block for the length of one call:
// sweep(plan) -> whether a cell's closing reported a domain error.
template <typename Sweep>
int with_rounded_plan(const double *x, int n, int m, int scale, const double *w,
                      const Sweep &sweep) {
  RoundedPlan rounded;
  if (!prepare_rounded(GdmInput{x, n, m, w, scale}, rounded)) return ENOMEM;
  const bool domain_error = sweep(rounded_view(rounded));
  release_rounded(rounded);
  if (domain_error) errno = EDOM;
  return 0;
}

int rounded_matrix_entry(const double *x, int n, int m, int scale, const double *w, double *d,
                         int threads) {
  // The nominal path's quotients are rounded once already.
  if (scale == kNominal) return orvandel_gdm_threaded(x, n, m, scale, w, d, threads);
  const Isa isa = best_isa_once();
  const std::ptrdiff_t cells = static_cast<std::ptrdiff_t>(n) * n;
  const int team = static_cast<int>(std::max<std::ptrdiff_t>(
      1, std::min<std::ptrdiff_t>(team_size(threads), cells / kCellsPerThread)));
  // Both cells of every pair from the sweep itself: no second pass.
  return with_rounded_plan(x, n, m, scale, w, [&](const Plan &plan) {
    return run_row_chunks(team, 0, n, kRoundedChunk, [&](std::ptrdiff_t begin, std::ptrdiff_t end) {
      return sweep_plan_rows(isa, plan, begin, end, d);
    });
  });
}

}  // namespace
}  // namespace orvandel

extern "C" {

int orvandel_gdm_rounded_threaded(const double *x, int n, int m, int scale, const double *w,
                                  double *d, int threads) {
  if (const int error = orvandel::check_counts(n, m, threads)) return error;
  return orvandel::rounded_matrix_entry(x, n, m, scale, w, d, threads);
}

int orvandel_gdm_rounded_rows(const double *x, int n, int m, int scale, const double *w,
                              int row_begin, int row_end, double *d) {
  using namespace orvandel;
  if (const int error = check_counts(n, m, 1)) return error;
  if (const int error = check_range(n, row_begin, row_end)) return error;
  if (scale == kNominal) return orvandel_gdm_rows(x, n, m, scale, w, row_begin, row_end, d);
  if (row_begin == row_end) return 0;
  return with_rounded_plan(x, n, m, scale, w, [&](const Plan &plan) {
    return sweep_plan_rows(best_isa_once(), plan, row_begin, row_end, d);
  });
}

int orvandel_gdm_rounded_block(const double *x, int n, int m, int scale, const double *w,
                               int row_begin, int row_end, int col_begin, int col_end,
                               double *block, int ld) {
  using namespace orvandel;
  if (const int error = check_counts(n, m, 0)) return error;
  if (const int error = check_block(n, row_begin, row_end, col_begin, col_end, ld)) return error;
  if (scale == kNominal)
    return orvandel_gdm_block(x, n, m, scale, w, nullptr, row_begin, row_end, col_begin, col_end,
                              block, ld);
  if (row_begin == row_end || col_begin == col_end) return 0;
  return with_rounded_plan(x, n, m, scale, w, [&](const Plan &plan) {
    return sweep_plan_block(best_isa_once(), plan,
                            cell_block(row_begin, row_end, col_begin, col_end, block, ld));
  });
}

}  // extern "C"
