// Nearest neighbours from a plan: for each object of a range of rows, the k
// other objects nearest by the plan's distance, kept in lists of k while the
// pairs are swept, so that no matrix is ever held. Every distance listed is
// the cell the same plan gives in a sweep (engine/sweep.h), bit for bit:
// each pair is formed by its method exactly as a sweep forms it, as (i, k)
// with i < k, and offered to the lists of whichever of its two objects lie
// in the range.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/plan.h"
#include "engine/sweep.h"
#include "engine/walker.h"
#include "kernels/kernel_set.h"

namespace orvandel {

// The order of a list: by distance (+0 and -0 alike, NaN after +inf), then
// by index.
inline bool nearer(double d, long long a, double e, long long b) {
  if (d < e) return true;
  if (e < d) return false;
  if (d == e) return a < b;
  // At least one NaN.
  const bool d_nan = d != d, e_nan = e != e;
  if (d_nan != e_nan) return e_nan;
  return a < b;
}

// The lists of rows [begin, end): row i's k entries at index[(i - begin) * k
// + r] and distance[(i - begin) * k + r]. While pairs are offered each row
// is a heap with its farthest entry first, filled at the start with
// entries (NaN, n) that every true one displaces; sorted once all its pairs
// are in. A row's list is only ever touched by one thread at a time.
//
// With a filter (design/neighbours.md), line[i - begin] is the row's
// bound on a pair's estimate q of C / (2 sqrt(S_i S_k)): no pair with q
// below it can enter the list. It follows the farthest entry f as
// (0.5 - f) - margin, and is -inf while f is not finite; line32, where the
// filter screens in single precision first, is a float at most line -
// margin32.
struct NeighbourLists {
  std::ptrdiff_t n, begin, end, k;
  long long *index;
  double *distance;
  double *line = nullptr;
  double margin = 0.0;
  float *line32 = nullptr;
  double margin32 = 0.0;

  bool holds(std::ptrdiff_t o) const { return o >= begin && o < end; }

  // The farthest entry of row i's list.
  double farthest(std::ptrdiff_t i) const { return distance[(i - begin) * k]; }

  double line_of(double farthest) const {
    return farthest - farthest == 0.0 ? (0.5 - farthest) - margin : -__builtin_inf();
  }
  // The float at most line - margin32 (the subtraction's own rounding is
  // within the margin's slack), whatever the rounding mode.
  float line32_of(double line) const {
    const double below = line - margin32;
    float f = static_cast<float>(below);
    if (static_cast<double>(f) > below) f = float_below(f);
    return f;
  }
  // The float next below a finite f, by its bits.
  static float float_below(float f) {
    std::uint32_t bits;
    __builtin_memcpy(&bits, &f, sizeof bits);
    if (f == 0.0f) bits = 0x80000001u;  // the least negative subnormal
    else if (bits >> 31) ++bits;
    else --bits;
    __builtin_memcpy(&f, &bits, sizeof f);
    return f;
  }

  // Rows [first, last) empty.
  void clear(std::ptrdiff_t first, std::ptrdiff_t last) const;

  // Object `other` at distance d into row i's list, if nearer than its
  // farthest entry. Returns whether it went in.
  bool offer(std::ptrdiff_t i, std::ptrdiff_t other, double d) const {
    const std::ptrdiff_t base = (i - begin) * k;
    if (!nearer(d, other, distance[base], index[base])) return false;
    replace_farthest(base, other, d);
    if (line != nullptr) {
      line[i - begin] = line_of(distance[base]);
      if (line32 != nullptr) line32[i - begin] = line32_of(line[i - begin]);
    }
    return true;
  }

  // Rows [first, last) from heaps into the order of `nearer`.
  void sort(std::ptrdiff_t first, std::ptrdiff_t last) const;

 private:
  void replace_farthest(std::ptrdiff_t base, long long other, double d) const;
};

// What the estimates of a plan's pairs need: whether its pairs may be
// filtered at all, the margin of the lists' lines, and per object o the
// factor rho[o] of q = (C 0.5 rho_i) rho_k (1 / sqrt(S_o) as the method
// closes with it).
struct NeighbourFilter {
  bool on = false;
  double margin = 0.0;
  const double *rho = nullptr;
  // Ordinal tables screen each tile in single precision first: the counts'
  // sum C32 under the weights scaled by 2^e (weight32, per variable), q =
  // (C32 h32_i) rho32_k with h32_i = 0.5 rho_i 2^-e; the lists' line32 lies
  // margin32 below their lines.
  bool single = false;
  const float *rho32 = nullptr;
  const float *weight32 = nullptr;
  double unscale = 1.0;  // 2^-e
  double margin32 = 0.0;
};

// The filter of a plan (design/neighbours.md): on for the shortcuts and
// the rounded distance where every weight is >= 0 and every self-sum
// positive (and, for the shortcuts, within 2^-400..2^400); rho of a
// shortcut's objects into storage (neighbour_filter_doubles).
NeighbourFilter neighbour_filter(const Plan &plan, double *storage);

// Doubles of working space neighbour_filter needs for the plan: n for a
// shortcut, and room for n + m floats for an ordinal table.
std::ptrdiff_t neighbour_filter_doubles(const Plan &plan);

// The pairs (i, k), i < k, of rect (no pair passed over) from the plan,
// each offered to the lists of its objects that the lists hold; `offers`
// grows by the entries offered. With the filter on (and the lists' lines
// kept), a pair whose estimate shows it cannot enter either list is not
// formed. The literal order reads the self-sums of every object from self.
// Returns true where fngdm's square root would report EDOM for one of the
// pairs (never for pairs a filter passes over: it is on only where no
// product of self-sums is negative or NaN).
bool neighbour_tile(const KernelSet &kernels, const Plan &plan, const RegionSelfSums &self,
                    const NeighbourFilter &filter, const NeighbourLists &lists,
                    const PairRect &rect, long long &offers);

}  // namespace orvandel
