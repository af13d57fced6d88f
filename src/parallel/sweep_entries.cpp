// orvandel_plan_sweep and orvandel_compute: a region of a plan, cut into
// pieces of bounded cost and swept on the team, the calling thread
// reporting the cells done between its pieces.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "core/coefficient.h"
#include "engine/pieces.h"
#include "engine/plan_bytes.h"
#include "engine/prepare.h"
#include "engine/rounded.h"
#include "orvandel_parallel.h"
#include "parallel/checks.h"
#include "parallel/kernels_once.h"
#include "parallel/sweeps.h"
#include "parallel/team.h"

namespace orvandel {
namespace {

// Working space from malloc, as the engine's own: the heap tests watch it.
struct Free {
  // unique_ptr's own deleter would call delete[], which must not be used on memory from malloc.
  void operator()(void *p) const { std::free(p); }
};
using Doubles = std::unique_ptr<double[], Free>;

// A count of 0 still asks for one double, because malloc(0) may return null and the callers read
// null as out of memory. The contents are not initialised.
Doubles doubles(std::size_t count) {
  return Doubles(static_cast<double *>(std::malloc(sizeof(double) * (count > 0 ? count : 1))));
}

}  // namespace

// Numbers the chunks of up to two ranges as one run of units, so a single run_units call covers
// both. storage must hold the lengths of all ranges together.
bool form_self_sums(const KernelSet &kernels, const Plan &plan, int team, Progress &progress,
                    double *storage, RegionSelfSums &self) {
  const std::ptrdiff_t chunk = self_sum_chunk(plan);
  std::ptrdiff_t first_units = 0, units = 0;
  for (int r = 0; r < self.ranges; ++r) {
    // Rounded up so that a short last chunk gets its own unit: 10 objects in chunks of 4 make 3
    // units.
    const std::ptrdiff_t count = (self.end[r] - self.begin[r] + chunk - 1) / chunk;
    if (r == 0) first_units = count;
    units += count;
  }
  double *values[2] = {storage, storage + (self.end[0] - self.begin[0])};
  run_units(team, units, progress, [&](std::ptrdiff_t u, bool &) {
    // Maps a unit back to its range. With ranges of 10 and 5 objects and chunks of 4 there are 3 +
    // 2 units: unit 3 is the first chunk of the second range, and unit 4 holds its one remaining
    // object.
    const int r = u < first_units ? 0 : 1;
    const std::ptrdiff_t begin = self.begin[r] + (r == 0 ? u : u - first_units) * chunk;
    const std::ptrdiff_t end = std::min(begin + chunk, self.end[r]);
    literal_self_sums(kernels, plan, begin, end, values[r] + (begin - self.begin[r]));
    // Self-sums are not cells of the target, so they add nothing to the progress count, though
    // reports can still go out between units.
    return 0LL;
  });
  self.values[0] = values[0];
  self.values[1] = values[1];
  // After a stop some sums may be unformed, so the values must not be read when this returns
  // false.
  return !progress.stopped();
}

int check_measure(int measure) {
  return measure == ORVANDEL_GDM || measure == ORVANDEL_GDM_ROUNDED ||
                 measure == ORVANDEL_MISMATCH
             ? 0
             : EINVAL;
}

// Works out how many doubles the layout needs and compares that with out_count, so nothing is
// swept into a buffer that is too small. target is reset early and may be partly filled when
// EINVAL is returned.
int check_target(int n, int layout, int row_begin, int row_end, int col_begin, int col_end,
                 double *out, long long ld, size_t out_count, Target &target) {
  if (n < 0 || check_range(n, row_begin, row_end)) return EINVAL;
  const std::int64_t rows = row_end - row_begin;
  std::uint64_t needed = 0;
  target = Target{};
  target.n = n;
  target.out = out;
  target.row_begin = row_begin;
  target.row_end = row_end;
  switch (layout) {
    case ORVANDEL_SQUARE:
      target.layout = Layout::square;
      // The whole n by n matrix is required even for a few rows. n is below 2^31, so the product
      // fits in 64 bits. With no rows needed stays 0, and a null out is accepted.
      if (rows > 0) needed = static_cast<std::uint64_t>(n) * static_cast<std::uint64_t>(n);
      break;
    case ORVANDEL_CONDENSED:
      target.layout = Layout::condensed;
      // The need depends on row_end alone: starting at a later row does not lower it.
      if (rows > 0) needed = condensed_doubles(n, row_end);
      break;
    case ORVANDEL_BLOCK: {
      target.layout = Layout::block;
      if (check_range(n, col_begin, col_end)) return EINVAL;
      const std::int64_t cols = col_end - col_begin;
      if (ld < (rows > 1 ? rows : 1) || ld > PTRDIFF_MAX) return EINVAL;
      if (rows > 0 && cols > 0) {
        // Keeps the sum below from overflowing; cols > 1 also guards the division. For 3 rows, 4
        // columns and ld = 5 the need is 3 * 5 + 3 = 18, not 20, as the last column needs no
        // padding.
        if (cols > 1 && ld > (PTRDIFF_MAX - rows) / (cols - 1)) return EINVAL;
        needed = static_cast<std::uint64_t>((cols - 1) * ld + rows);
      }
      target.block = CellBlock{row_begin, row_end, col_begin, col_end, out,
                               static_cast<std::ptrdiff_t>(ld)};
      break;
    }
    default:
      return EINVAL;
  }
  if (needed > out_count || needed > static_cast<std::uint64_t>(PTRDIFF_MAX)) return EINVAL;
  if (needed > 0 && out == nullptr) return EINVAL;
  return 0;
}

// Sizes the team, cuts the pieces, forms the self-sums if the plan is literal, then sweeps. Only
// the calling thread sets errno, and a domain error alone still returns 0.
int sweep_target(const Plan &view, const Target &target, int threads, orvandel_progress progress,
                 void *context, const RegionSelfSums *given) {
  const KernelSet &kernels = kernels_once();
  Plan plan = view;
  const Region region = target_region(target);
  // The team follows the estimated work: 2.5 ms of it with threads = 8 gives 2 threads, and less
  // than 1 ms stays on the calling thread.
  const int team = team_for_work(threads, region_nanoseconds(plan, region));
  const Pieces pieces(plan, target, team);
  long long total = 0;
  // Totalled with the same piece_cells that each finished piece reports, so the count done ends
  // exactly at the total.
  for (std::ptrdiff_t p = 0; p < pieces.count(); ++p)
    total += piece_cells(target, pieces.piece(p).rect);
  Progress state(progress, context, total);
  Doubles storage;
  RegionSelfSums self;
  if (plan.method == GdmPath::literal) {
    // Given sums are used as they are and stay the caller's; nothing is allocated for them.
    if (given != nullptr) {
      self = *given;
    } else {
      std::ptrdiff_t range[2][2];
      self.ranges = self_sum_ranges(target, range);
      std::size_t count = 0;
      for (int r = 0; r < self.ranges; ++r) {
        self.begin[r] = range[r][0];
        self.end[r] = range[r][1];
        count += static_cast<std::size_t>(range[r][1] - range[r][0]);
      }
      storage = doubles(count);
      if (storage == nullptr) return ENOMEM;
      // Nothing is written until every self-sum the pairs read is formed.
      if (!form_self_sums(kernels, plan, team, state, storage.get(), self)) return ECANCELED;
    }
  }
  const bool domain_error =
      run_units(team, pieces.count(), state, [&](std::ptrdiff_t p, bool &flag) {
        const Piece piece = pieces.piece(p);
        flag |= sweep_piece(kernels, plan, target, piece.rect, piece.band_start, self);
        return piece_cells(target, piece.rect);
      });
  // Sent after the team has finished, whatever the interval. A non-zero answer even to this last
  // report makes the call return ECANCELED, although every piece has been swept.
  state.report(true);
  if (domain_error) errno = EDOM;
  return state.stopped() ? ECANCELED : 0;
}

// Picks the cheapest source for the plan: a view on the caller's arrays for the nominal and
// literal methods, otherwise a prepared plan that lives until the sweep returns. self_sums is used
// on the literal route only.
int sweep_table(Measure measure, const GdmInput &in, const Target &target, int threads,
                orvandel_progress progress, void *context, const RegionSelfSums *self_sums) {
  // No cell to write: no plan to make.
  const bool empty = target.layout == Layout::block
                         ? target.block.r0 == target.block.r1 || target.block.c0 == target.block.c1
                         : target.row_begin == target.row_end;
  if (empty) return 0;
  // Must come before the rounded test: a rounded measure on the nominal scale takes this route
  // too.
  if (measure == Measure::mismatch || in.scale == kNominal)
    return sweep_target(nominal_view(measure, in.x, in.n, in.m), target, threads, progress,
                        context);
  if (measure == Measure::gdm_rounded) {
    RoundedPlan rounded;
    if (!prepare_rounded(in, rounded)) return ENOMEM;
    // The status is kept so that the plan is released after the sweep has finished with it,
    // whether that succeeded or not.
    const int status = sweep_target(rounded_view(rounded, in.scale, in.m), target, threads,
                                    progress, context);
    release_rounded(rounded);
    return status;
  }
  if (table_method(in) == GdmPath::literal)
    return sweep_target(literal_view(in.x, in.n, in.m, in.scale, in.w), target, threads, progress,
                        context, self_sums);
  std::uint64_t bytes = 0;
  // A plan too large for size_t could not be allocated either, so it is reported as ENOMEM.
  if (!plan_bound(measure, in.n, in.m, in.scale, bytes) || bytes > SIZE_MAX) return ENOMEM;
  // Not cleared: prepare writes every byte the plan holds.
  const Doubles buffer = doubles(static_cast<std::size_t>(bytes / sizeof(double)));
  if (buffer == nullptr) return ENOMEM;
  prepare_plan(measure, in, reinterpret_cast<unsigned char *>(buffer.get()));
  Plan plan;
  read_plan(buffer.get(), bytes, plan);
  return sweep_target(plan, target, threads, progress, context);
}

}  // namespace orvandel

extern "C" {

// The caller's n must match the plan's, since the layout and out_count were chosen for that n. A
// threads value of 0 stands for the available cores.
int orvandel_plan_sweep(const void *plan, size_t bytes, int n, int layout, int row_begin,
                        int row_end, int col_begin, int col_end, double *out, long long ld,
                        size_t out_count, int threads, orvandel_progress progress,
                        void *context) {
  using namespace orvandel;
  if (threads < 0) return EINVAL;
  Plan view;
  if (!read_plan(plan, bytes, view) || view.n != n) return EINVAL;
  Target target;
  if (const int error = check_target(n, layout, row_begin, row_end, col_begin, col_end, out, ld,
                                     out_count, target))
    return error;
  return sweep_target(view, target, threads, progress, context);
}

int orvandel_compute(int measure, const double *x, int n, int m, int scale, const double *w,
                     int layout, double *out, size_t out_count, int threads,
                     orvandel_progress progress, void *context) {
  using namespace orvandel;
  if (check_measure(measure) || check_table(n, m, threads)) return EINVAL;
  Target target;
  // check_target refuses a block with ld below 1, so an empty table still passes 1. For the block
  // layout the target is the full n by n block with columns n apart.
  const int ld = n > 0 ? n : 1;
  if (const int error =
          check_target(n, layout, 0, n, 0, n, out, ld, out_count, target))
    return error;
  return sweep_table(static_cast<Measure>(measure), GdmInput{x, n, m, w, scale}, target, threads,
                     progress, context);
}

}  // extern "C"
