// The plan entries of the threaded library: a table prepared once into the
// caller's bytes, then any block swept from those bytes alone, in this
// process or another.
#include <cerrno>
#include <cstdint>

#include "dispatch/isa.h"
#include "engine/plan_bytes.h"
#include "engine/prepare.h"
#include "engine/sweep.h"
#include "orvandel_parallel.h"
#include "parallel/entries.h"
#include "parallel/isa_once.h"
#include "parallel/row_scheduler.h"

namespace orvandel {
namespace {

using PlanBound = bool (*)(std::int64_t, std::int64_t, int, std::uint64_t &);

// Shared by both size entries, which differ only in the bound they pass. There is no thread count
// to check, so check_table gets 0. *bytes is written on success only.
int plan_size(PlanBound bound, int n, int m, int scale, size_t *bytes) {
  if (bytes == nullptr || check_table(n, m, 0)) return EINVAL;
  std::uint64_t size = 0;
  // The bound is a 64-bit count. Where size_t has 32 bits a larger plan would be cut short by the
  // cast, so it is refused.
  if (!bound(n, m, scale, size) || size > SIZE_MAX) return EINVAL;
  *bytes = static_cast<size_t>(size);
  return 0;
}

// The arguments of a prepare entry: the table's, and a buffer of at least
// the bound, aligned for doubles.
int check_plan_buffer(PlanBound bound, int n, int m, int scale, const void *plan, size_t bytes,
                      int threads) {
  if (const int error = check_table(n, m, threads)) return error;
  std::uint64_t needed = 0;
  // needed holds a usable value only once bound has returned true, so that call has to stay first
  // in the condition.
  if (!bound(n, m, scale, needed) || plan == nullptr || bytes < needed) return EINVAL;
  // With an 8-byte alignment, a buffer at address 4100 leaves a remainder of 4 and is refused,
  // while 4104 passes.
  if (reinterpret_cast<std::uintptr_t>(plan) % alignof(double) != 0) return EINVAL;
  return 0;
}

}  // namespace
}  // namespace orvandel

extern "C" {

int orvandel_plan_size(int n, int m, int scale, size_t *bytes) {
  return orvandel::plan_size(orvandel::plan_bound, n, m, scale, bytes);
}

int orvandel_plan_prepare(const double *x, int n, int m, int scale, const double *w,
                          void *plan, size_t bytes, int threads) {
  using namespace orvandel;
  if (const int error = check_plan_buffer(plan_bound, n, m, scale, plan, bytes, threads))
    return error;
  const GdmInput in{x, n, m, w, scale};
  const int team = team_size(threads);
  // The preparation is handed a runner instead of a thread count: it passes its own range and
  // work, and the lambda spreads them over the team in chunks of kSelfSumChunk. team is captured
  // by value.
  prepare_plan(best_isa_once(), in, static_cast<unsigned char *>(plan),
               [team](std::ptrdiff_t begin, std::ptrdiff_t end, auto &&work) {
                 return run_row_chunks(team, begin, end, kSelfSumChunk, work);
               });
  return 0;
}

int orvandel_rounded_plan_size(int n, int m, int scale, size_t *bytes) {
  return orvandel::plan_size(orvandel::rounded_plan_bound, n, m, scale, bytes);
}

int orvandel_rounded_plan_prepare(const double *x, int n, int m, int scale, const double *w,
                                  void *plan, size_t bytes, int threads) {
  using namespace orvandel;
  // threads is checked like the other arguments, but no team is passed on to the preparation
  // below.
  if (const int error = check_plan_buffer(rounded_plan_bound, n, m, scale, plan, bytes, threads))
    return error;
  prepare_rounded_plan(GdmInput{x, n, m, w, scale}, static_cast<unsigned char *>(plan));
  return 0;
}
// The plan's bytes must be read before the ranges are checked, since n comes from the plan and not
// from the caller. Bytes that do not read as a plan give EINVAL before block is touched.
int orvandel_plan_block(const void *plan, size_t bytes, int row_begin, int row_end, int col_begin,
                        int col_end, double *block, int ld) {
  using namespace orvandel;
  Plan view;
  if (!read_plan(plan, bytes, view)) return EINVAL;
  const int n = static_cast<int>(view.n);
  if (const int error = check_block(n, row_begin, row_end, col_begin, col_end, ld)) return error;
  // A domain error still returns 0; the caller learns of it through errno, which is otherwise left
  // unchanged.
  if (sweep_plan_block(best_isa_once(), view, cell_block(row_begin, row_end, col_begin, col_end, block, ld)))
    errno = EDOM;
  return 0;
}

}  // extern "C"
