// The condensed entries: the pairs i < k alone, row by row, in n(n-1)/2
// doubles, so that a host that wants only them (R's "dist", scipy's
// condensed vector) never holds the n x n matrix. The table's plan once
// (the whole-table shortcut's records where it applies), then its pairs
// swept band by band over the team, each straight into its condensed place
// (engine/walker.h's CondensedCells).
#include <cerrno>
#include <cstddef>
#include <new>
#include <vector>

#include "core/coefficient.h"
#include "engine/nominal_blocks.h"
#include "engine/plan_bytes.h"
#include "engine/sweep.h"
#include "orvandel_parallel.h"
#include "parallel/entries.h"
#include "parallel/isa_once.h"

namespace orvandel {
namespace {

// Rows a thread takes at a time.
constexpr std::ptrdiff_t kCondensedChunk = 64;

// The rows [0, n - 1) that hold pairs, a chunk at a time over the team:
// rows(begin, end) -> whether a cell's closing reported a domain error.
template <typename Rows>
void condensed(int n, int threads, const Rows &rows) {
  if (run_row_chunks(team_size(threads), 0, n - 1, kCondensedChunk, rows)) errno = EDOM;
}

void condensed_of_plan(const Plan &plan, int threads, double *out) {
  const Isa isa = best_isa_once();
  condensed(static_cast<int>(plan.n), threads, [&](std::ptrdiff_t begin, std::ptrdiff_t end) {
    return sweep_plan_condensed_rows(isa, plan, begin, end, out);
  });
}

// The pairs from the table's plan (the default one, or the rounded mode's),
// held in doubles for its alignment.
template <typename Prepare>
int condensed_from_plan(const double *x, int n, int m, int scale, const double *w, double *out,
                        int threads, size_t bytes, Prepare prepare) {
  std::vector<double> buffer;
  try {
    buffer.resize(bytes / sizeof(double) + 1);
  } catch (const std::bad_alloc &) {
    return ENOMEM;
  }
  if (const int error = prepare(x, n, m, scale, w, buffer.data(), bytes, threads)) return error;
  Plan plan;
  read_plan(buffer.data(), bytes, plan);
  condensed_of_plan(plan, threads, out);
  return 0;
}

}  // namespace
}  // namespace orvandel

extern "C" {

int orvandel_gdm_condensed(const double *x, int n, int m, int scale, const double *w,
                           double *out, int threads) {
  using namespace orvandel;
  if (const int error = check_counts(n, m, threads)) return error;
  if (n < 2) return 0;
  // A plan past the address space takes the literal order from the
  // self-sums (the nominal count from the table), with the same bits.
  size_t bytes = 0;
  if (orvandel_plan_size(n, m, scale, &bytes) == 0)
    return condensed_from_plan(x, n, m, scale, w, out, threads, bytes, orvandel_plan_prepare);
  std::vector<double> self;
  if (scale != kNominal) {
    try {
      self.resize(static_cast<std::size_t>(n));
    } catch (const std::bad_alloc &) {
      return ENOMEM;
    }
    if (const int error = orvandel_gdm_self_sums(x, n, m, scale, w, self.data(), threads))
      return error;
  }
  condensed_of_plan(scale == kNominal ? nominal_view(x, n, m)
                                      : literal_view(x, n, m, scale, w, self.data()),
                    threads, out);
  return 0;
}

int orvandel_gdm_rounded_condensed(const double *x, int n, int m, int scale, const double *w,
                                   double *out, int threads) {
  using namespace orvandel;
  if (const int error = check_counts(n, m, threads)) return error;
  if (n < 2) return 0;
  size_t bytes = 0;
  if (const int error = orvandel_rounded_plan_size(n, m, scale, &bytes)) return error;
  return condensed_from_plan(x, n, m, scale, w, out, threads, bytes, orvandel_rounded_plan_prepare);
}

int orvandel_mismatch_condensed(const double *x, int n, int m, double *out, int threads) {
  using namespace orvandel;
  if (const int error = check_counts(n, m, threads)) return error;
  if (n < 2) return 0;
  const Isa isa = best_isa_once();
  condensed(n, threads, [&](std::ptrdiff_t begin, std::ptrdiff_t end) {
    mismatch_condensed_rows(isa, x, n, m, begin, end, out);
    return false;
  });
  return 0;
}

int orvandel_plan_condensed_rows(const void *plan, size_t bytes, int row_begin, int row_end,
                                 double *out) {
  using namespace orvandel;
  Plan view;
  if (!read_plan(plan, bytes, view)) return EINVAL;
  if (const int error = check_range(static_cast<int>(view.n), row_begin, row_end)) return error;
  if (sweep_plan_condensed_rows(best_isa_once(), view, row_begin, row_end, out)) errno = EDOM;
  return 0;
}

int orvandel_mismatch_condensed_rows(const double *x, int n, int m, int row_begin, int row_end,
                                     double *out) {
  using namespace orvandel;
  if (const int error = check_table(n, m, 0)) return error;
  if (const int error = check_range(n, row_begin, row_end)) return error;
  mismatch_condensed_rows(best_isa_once(), x, n, m, row_begin, row_end, out);
  return 0;
}

}  // extern "C"
