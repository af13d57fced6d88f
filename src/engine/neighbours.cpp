#include "engine/neighbours.h"

#include "engine/gdm_rows.h"
#include "engine/methods.h"
#include "engine/nominal_quotients.h"

namespace orvandel {
namespace {

// The walker's closed tiles into the lists: each pair to the list of each
// of its objects in the range.
struct ListCells {
  const NeighbourLists &lists;
  long long *offers;

  double *row_target(const PairRect &, std::ptrdiff_t, std::ptrdiff_t) const { return nullptr; }
  void put(const PairRect &, std::ptrdiff_t i_begin, std::ptrdiff_t rows, std::ptrdiff_t k_begin,
           std::ptrdiff_t count, const double *const *row) const {
    long long offered = 0;
    for (std::ptrdiff_t r = 0; r < rows; ++r) {
      const std::ptrdiff_t i = i_begin + r;
      const std::ptrdiff_t t0 = i + 1 > k_begin ? i + 1 - k_begin : 0;
      if (t0 >= count) continue;
      const double *value = row[r];
      if (lists.holds(i)) {
        for (std::ptrdiff_t t = t0; t < count; ++t) lists.offer(i, k_begin + t, value[t]);
        offered += count - t0;
      }
      // The columns among the lists' rows.
      std::ptrdiff_t c0 = lists.begin - k_begin, c1 = lists.end - k_begin;
      if (c0 < t0) c0 = t0;
      if (c1 > count) c1 = count;
      for (std::ptrdiff_t t = c0; t < c1; ++t) lists.offer(k_begin + t, i, value[t]);
      if (c1 > c0) offered += c1 - c0;
    }
    *offers += offered;
  }
};

template <class Method>
bool sweep_into_lists(const Method &method, const PairRect &rect, const NeighbourLists &lists,
                      long long &offers) {
  const Region region{{rect, PairRect{}}, 1};
  return sweep(method, region, ListCells{lists, &offers});
}

}  // namespace

void NeighbourLists::clear(std::ptrdiff_t first, std::ptrdiff_t last) const {
  const double nan = __builtin_nan("");
  for (std::ptrdiff_t e = (first - begin) * k; e < (last - begin) * k; ++e) {
    distance[e] = nan;
    index[e] = n;
  }
}

void NeighbourLists::replace_farthest(std::ptrdiff_t base, long long other, double d) const {
  double *dist = distance + base;
  long long *idx = index + base;
  // Sift the new entry down from the top of the heap.
  std::ptrdiff_t hole = 0;
  for (;;) {
    const std::ptrdiff_t left = 2 * hole + 1;
    if (left >= k) break;
    std::ptrdiff_t child = left;
    if (left + 1 < k && nearer(dist[left], idx[left], dist[left + 1], idx[left + 1]))
      child = left + 1;
    if (!nearer(d, other, dist[child], idx[child])) break;
    dist[hole] = dist[child];
    idx[hole] = idx[child];
    hole = child;
  }
  dist[hole] = d;
  idx[hole] = other;
}

void NeighbourLists::sort(std::ptrdiff_t first, std::ptrdiff_t last) const {
  for (std::ptrdiff_t i = first; i < last; ++i) {
    double *dist = distance + (i - begin) * k;
    long long *idx = index + (i - begin) * k;
    // Heapsort: the farthest to the end, the rest sifted down again.
    for (std::ptrdiff_t size = k - 1; size > 0; --size) {
      const double d = dist[size];
      const long long o = idx[size];
      dist[size] = dist[0];
      idx[size] = idx[0];
      std::ptrdiff_t hole = 0;
      for (;;) {
        const std::ptrdiff_t left = 2 * hole + 1;
        if (left >= size) break;
        std::ptrdiff_t child = left;
        if (left + 1 < size && nearer(dist[left], idx[left], dist[left + 1], idx[left + 1]))
          child = left + 1;
        if (!nearer(d, o, dist[child], idx[child])) break;
        dist[hole] = dist[child];
        idx[hole] = idx[child];
        hole = child;
      }
      dist[hole] = d;
      idx[hole] = o;
    }
  }
}

bool neighbour_tile(const KernelSet &kernels, const Plan &plan, const RegionSelfSums &self,
                    const NeighbourLists &lists, const PairRect &rect, long long &offers) {
  switch (plan.method) {
    case GdmPath::literal: {
      const GdmInput in{plan.x, plan.n, plan.m, plan.w, plan.scale};
      return sweep_into_lists(LiteralTiles{gdm_kernels_for_scale(kernels, plan.scale), in,
                                           self.values[0], self.begin[0], self.values[0],
                                           self.begin[0]},
                              rect, lists, offers);
    }
    case GdmPath::ordinal_shortcut:
    case GdmPath::metric_shortcut:
      return sweep_into_lists(ShortcutTiles::of_plan(kernels.shortcut, plan), rect, lists,
                              offers);
    case GdmPath::rounded:
      return sweep_into_lists(RoundedTiles{kernels.rounded, plan.rounded}, rect, lists,
                              offers);
    case GdmPath::nominal: {
      const NominalQuotients value_of(
          plan.measure == Measure::mismatch ? NominalMeasure::mismatch : NominalMeasure::gdm,
          static_cast<int>(plan.m));
      return sweep_into_lists(NominalTiles{kernels.mismatch, plan.x, plan.n, plan.m, value_of},
                              rect, lists, offers);
    }
  }
  return false;
}

}  // namespace orvandel
