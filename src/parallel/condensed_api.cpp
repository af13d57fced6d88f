// The condensed entries: the pairs i < k alone, row by row, in n(n-1)/2
// doubles, so that a host that wants only them (R's "dist", scipy's
// condensed vector) never holds the n x n matrix. They are a thin layer over
// the plan and block entries: the table's plan once (the whole-table
// shortcut's records where it applies), then a band of rows at a time into a
// small scratch block, copied out to its place.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <new>
#include <vector>

#include "distance/coefficient.h"
#include "distance/nominal_blocks.h"
#include "engine/plan_bytes.h"
#include "engine/sweep.h"
#include "orvandel_parallel.h"
#include "parallel/entries.h"
#include "parallel/isa_once.h"

namespace orvandel {
namespace {

// A band's scratch block stays near this many doubles (2 MiB), whatever n.
constexpr std::ptrdiff_t kScratchDoubles = std::ptrdiff_t{1} << 18;
constexpr std::ptrdiff_t kMostBandRows = 64;

// Where row i's pairs (i, i+1), ..., (i, n-1) begin.
std::ptrdiff_t row_start(std::ptrdiff_t n, std::ptrdiff_t i) { return i * n - i * (i + 1) / 2; }

// Runs block(band rows, first column, scratch, ld) for bands of rows over
// the team, then copies each band's pairs i < k into out. Returns 0 or the
// first error; errno becomes EDOM when any block set it.
template <typename Block>
int condensed(int n, int threads, double *out, const Block &block) {
  if (n < 2) return 0;
  const std::ptrdiff_t rows = std::clamp<std::ptrdiff_t>(kScratchDoubles / n, 1, kMostBandRows);
  std::atomic<int> failure{0};
  const bool domain = run_row_chunks(
      team_size(threads), 0, n - 1, rows, [&](std::ptrdiff_t begin, std::ptrdiff_t end) {
        const std::ptrdiff_t band = end - begin;
        const std::ptrdiff_t first = begin + 1;  // the band's first column with a pair
        std::vector<double> scratch;
        try {
          scratch.resize(static_cast<std::size_t>(band * (n - first)));
        } catch (const std::bad_alloc &) {
          failure.store(ENOMEM);
          return false;
        }
        // errno is the thread's own: what the block sets is read and the
        // thread's value put back.
        const int saved = errno;
        errno = 0;
        const int status = block(static_cast<int>(begin), static_cast<int>(end),
                                 static_cast<int>(first), scratch.data(), static_cast<int>(band));
        const bool edom = errno == EDOM;
        errno = saved;
        if (status != 0) {
          failure.store(status);
          return false;
        }
        for (std::ptrdiff_t i = begin; i < end; ++i) {
          double *row = out + row_start(n, i);
          for (std::ptrdiff_t k = i + 1; k < n; ++k)
            row[k - i - 1] = scratch[static_cast<std::size_t>((k - first) * band + (i - begin))];
        }
        return edom;
      });
  if (const int error = failure.load()) return error;
  if (domain) errno = EDOM;
  return 0;
}

// The pairs from the table's plan (the default one, or the rounded mode's
// where rounded): held in doubles for its alignment.
template <typename Prepare>
int condensed_from_plan(const double *x, int n, int m, int scale, const double *w, double *out,
                        int threads, size_t bytes, Prepare prepare) {
  std::vector<double> plan;
  try {
    plan.resize(bytes / sizeof(double) + 1);
  } catch (const std::bad_alloc &) {
    return ENOMEM;
  }
  if (const int error = prepare(x, n, m, scale, w, plan.data(), bytes, threads)) return error;
  return condensed(n, threads, out, [&](int begin, int end, int first, double *block, int ld) {
    return orvandel_plan_block(plan.data(), bytes, begin, end, first, n, block, ld);
  });
}

}  // namespace
}  // namespace orvandel

extern "C" {

int orvandel_gdm_condensed(const double *x, int n, int m, int scale, const double *w,
                           double *out, int threads) {
  using namespace orvandel;
  if (const int error = check_counts(n, m, threads)) return error;
  // A scale code without a plan takes the self-sums and the block entry.
  size_t bytes = 0;
  if (n >= 2 && orvandel_plan_size(n, m, scale, &bytes) == 0)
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
  return condensed(n, threads, out, [&](int begin, int end, int first, double *block, int ld) {
    return orvandel_gdm_block(x, n, m, scale, w, self.data(), begin, end, first, n, block, ld);
  });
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
  return condensed(n, threads, out, [&](int begin, int end, int first, double *block, int ld) {
    return orvandel_mismatch_block(x, n, m, begin, end, first, n, block, ld);
  });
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
