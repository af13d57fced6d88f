// orvandel_plan_neighbors: the k nearest others of each object of a range
// of rows, from a plan, on the team: the pairs in tiles of two bands of the
// range (or a band and columns outside it), scheduled so that no two
// threads hold a band at once (parallel/neighbour_schedule.h).
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>

#include "engine/neighbours.h"
#include "engine/pieces.h"
#include "engine/plan_bytes.h"
#include "orvandel_parallel.h"
#include "parallel/checks.h"
#include "parallel/kernels_once.h"
#include "parallel/neighbour_schedule.h"
#include "parallel/sweeps.h"
#include "parallel/team.h"

namespace orvandel {
namespace {

// Tiles a schedule holds at most: past that they grow (a tile is cut into
// pieces of bounded cost as it runs, so progress still comes often).
constexpr double kMostTiles = 1 << 20;

// Tile sizes for a range of `rows` rows of an n-object table: bands of
// rows, ranges of outside columns, pieces of columns within a tile.
struct Shape {
  std::ptrdiff_t band_rows, width, piece_pairs;
};

std::ptrdiff_t in_lanes(double columns) {
  const double lanes = 64.0;
  if (columns >= 2 * lanes) return static_cast<std::ptrdiff_t>(columns / lanes) * 64;
  return std::max<std::ptrdiff_t>(1, static_cast<std::ptrdiff_t>(columns));
}

Shape shape_of(const Plan &plan, std::ptrdiff_t n, std::ptrdiff_t rows, int team) {
  const double pair_ns = std::max(1e-3, pair_nanoseconds(plan));
  const double budget = std::max(1.0, kPieceNanoseconds / pair_ns);
  double band = std::sqrt(budget);
  // Four bands a thread where the range allows bands of a tile's rows.
  const double shared = std::max(64.0, std::ceil(static_cast<double>(rows) / (4.0 * team)));
  band = std::min(band, shared);
  double width = std::max(band, budget / band);
  const double bands = std::ceil(static_cast<double>(rows) / band);
  const double outer = std::ceil(static_cast<double>(n - rows) / width);
  const double tiles = bands * (bands + 1) / 2 + bands * outer;
  if (tiles > kMostTiles) {
    const double grow = std::sqrt(tiles / kMostTiles);
    band *= grow;
    width *= grow;
  }
  Shape shape;
  shape.band_rows = std::min<std::ptrdiff_t>(rows, in_lanes(band));
  shape.width = std::max<std::ptrdiff_t>(1, in_lanes(std::min(width, static_cast<double>(n))));
  shape.piece_pairs = static_cast<std::ptrdiff_t>(std::min(budget, 1e15));
  return shape;
}

// Pairs with at least one object among rows [begin, end) of n.
long long pairs_of_rows(std::ptrdiff_t n, std::ptrdiff_t begin, std::ptrdiff_t end) {
  const long long rows = end - begin;
  return rows * (rows - 1) / 2 + rows * (n - rows);
}

int neighbours(const Plan &plan, std::ptrdiff_t row_begin, std::ptrdiff_t row_end,
               std::ptrdiff_t k, long long *index, double *distance, int threads,
               orvandel_progress progress, void *context) {
  const KernelSet &kernels = kernels_once();
  const std::ptrdiff_t n = plan.n, rows = row_end - row_begin;
  const int team = team_for_work(
      threads, static_cast<double>(pairs_of_rows(n, row_begin, row_end)) * pair_nanoseconds(plan));
  const Shape shape = shape_of(plan, n, rows, team);
  std::unique_ptr<NeighbourSchedule> schedule;
  std::unique_ptr<double[]> storage, filter_storage, lines;
  std::unique_ptr<float[]> lines32;
  try {
    schedule.reset(new NeighbourSchedule(n, row_begin, row_end, shape.band_rows, shape.width));
    if (plan.method == GdmPath::literal) storage.reset(new double[static_cast<std::size_t>(n)]);
    filter_storage.reset(new double[static_cast<std::size_t>(neighbour_filter_doubles(plan)) + 1]);
    lines.reset(new double[static_cast<std::size_t>(rows)]);
  } catch (const std::bad_alloc &) {
    return ENOMEM;
  }
  const NeighbourFilter filter = neighbour_filter(plan, filter_storage.get());
  if (filter.single) {
    try {
      lines32.reset(new float[static_cast<std::size_t>(rows)]);
    } catch (const std::bad_alloc &) {
      return ENOMEM;
    }
  }
  Progress state(progress, context, static_cast<long long>(rows) * (n - 1));
  RegionSelfSums self;
  if (plan.method == GdmPath::literal) {
    self.ranges = 1;
    self.begin[0] = 0;
    self.end[0] = n;
    // Nothing is written until every self-sum the pairs read is formed.
    if (!form_self_sums(kernels, plan, team, state, storage.get(), self)) return ECANCELED;
  }
  const NeighbourLists lists{n,
                             row_begin,
                             row_end,
                             k,
                             index,
                             distance,
                             filter.on ? lines.get() : nullptr,
                             filter.margin,
                             filter.single ? lines32.get() : nullptr,
                             filter.margin32};
  // The lists' clearing and sorting in a few chunks a thread.
  const std::ptrdiff_t chunk =
      std::max<std::ptrdiff_t>(std::max<std::ptrdiff_t>(1, 4096 / k), rows / (4 * team));
  run_row_chunks(team, row_begin, row_end, chunk, [&](std::ptrdiff_t begin, std::ptrdiff_t end) {
    lists.clear(begin, end);
    return false;
  });
  const bool domain_error =
      schedule->run(team, state, [&](const PairRect &rect, bool &flag, bool caller) {
        // Columns in pieces of bounded cost, so that a long tile still
        // lets the calling thread report and a stop come soon.
        const std::ptrdiff_t width =
            std::max<std::ptrdiff_t>(1, shape.piece_pairs / std::max<std::ptrdiff_t>(
                                                                1, rect.a1 - rect.a0));
        for (std::ptrdiff_t c0 = rect.b0; c0 < rect.b1; c0 += width) {
          if (state.stopped()) return;
          const PairRect piece{rect.a0, rect.a1, c0, std::min(rect.b1, c0 + width), 0, 0, false};
          long long offers = 0;
          flag |= neighbour_tile(kernels, plan, self, filter, lists, piece, offers);
          state.add(offers);
          if (caller) state.report();
        }
      });
  if (state.stopped()) return ECANCELED;
  run_row_chunks(team, row_begin, row_end, chunk, [&](std::ptrdiff_t begin, std::ptrdiff_t end) {
    lists.sort(begin, end);
    return false;
  });
  state.report(true);
  if (domain_error) errno = EDOM;
  return state.stopped() ? ECANCELED : 0;
}

}  // namespace
}  // namespace orvandel

extern "C" {

int orvandel_plan_neighbors(const void *plan, size_t bytes, int n, int row_begin, int row_end,
                            int k, long long *index, double *distance, int threads,
                            orvandel_progress progress, void *context) {
  using namespace orvandel;
  if (threads < 0 || n < 0 || check_range(n, row_begin, row_end)) return EINVAL;
  if (k < 1 || k > n - 1) return EINVAL;
  Plan view;
  if (!read_plan(plan, bytes, view) || view.n != n) return EINVAL;
  if (row_begin == row_end) return 0;
  if (index == nullptr || distance == nullptr) return EINVAL;
  // Every entry's place within the address space.
  const std::uint64_t entries =
      static_cast<std::uint64_t>(row_end - row_begin) * static_cast<std::uint64_t>(k);
  if (entries > static_cast<std::uint64_t>(PTRDIFF_MAX) / sizeof(long long)) return EINVAL;
  return neighbours(view, row_begin, row_end, k, index, distance, threads, progress, context);
}

}  // extern "C"
