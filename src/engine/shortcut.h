// The whole-table shortcut of the generalized distance, private to the
// engine. Where every term and
// every partial sum of the literal loops is exact (integer ordinal weights,
// metric tables of integers or of multiples of one power of two, within
// bounds), the cross-sums come out the same whatever the order of the sums,
// so they are formed in closed form, O(m) per pair instead of O(m*n):
//
//   ordinal: v_j(i,k) = (n - 1) - max(|r_i - r_k|, t_i) with t_o = e_o - 1
//            (e_o objects equal to o, o included), r_o = 2*lt_o + t_o (lt_o
//            objects below o), and r = 0, t = -1 for a NaN; C = sum_j w_j*v_j.
//   metric:  with y the values shifted to the middle of their range,
//            C = ((n + 2) * sum_j w_j*y_ij*y_kj + (K - B_i)) - B_k,
//            B_o = sum_j w_j*(y_oj^2 + y_oj*S1_j), K = sum_j w_j*S2_j.
//
// The self-sums come from the same closed forms (k = i), with the sign of a
// zero self-sum the literal loops would give; the closing arithmetic is the
// literal driver's.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/gdm_kernels.h"
#include "core/shortcut_kernels.h"
#include "engine/plan.h"

namespace orvandel {

struct ShortcutPlan {
  GdmPath path = GdmPath::literal;
  // Metric: every literal term is a multiple of 2^unit_exponent.
  int unit_exponent = 0;
  // Variables that enter the closed form (nonzero weight; metric: and a
  // column that is not constant).
  std::ptrdiff_t active = 0;
};

// The exactness checks, in integer arithmetic on the bit patterns of the
// data and weights. Anything not proved exact gets GdmPath::literal.
ShortcutPlan plan_shortcut(const GdmInput &in);

// A metric column's values as integers of one unit 2^unit: usable when every
// value is finite and within 2^54 units of zero (anything beyond is past
// every bound); range is max - min in units, 0 for a constant column.
struct ColumnExtent {
  bool usable = false;
  int unit = 0;
  std::int64_t low = 0;
  std::uint64_t range = 0;
};
ColumnExtent column_extent(const double *col, std::ptrdiff_t n);

// v / 2^unit for a value of a usable column.
std::int64_t scaled_value(double v, int unit);

// Per-object records of one group of variables: ordinal r_j then
// cap_j = (n - 1) - t_j; metric y_j then B. Record o lives at
// base + (o / per_column) * column_step + (o % per_column) * length.
struct RecordStore {
  double *base = nullptr;
  std::ptrdiff_t per_column = 1, column_step = 0, length = 0;
  double *scratch = nullptr;  // ordinal: n - 1 doubles to sort one variable in
  // Records in the matrix: the rows i < record_rows of the cells above the
  // diagonal that hold them, which the mirror fills once they are done with.
  std::ptrdiff_t record_rows = 0;
  double *at(std::ptrdiff_t o) const {
    return base + (o / per_column) * column_step + (o % per_column) * length;
  }
};

// A group's factors, unit and constant, as a plan holds them.
using ShortcutGroup = PlanGroup;

// A group's share of object o's self-sum from the object's record: the
// closed form of the cross-sum with k = i. Every value of a shortcut is
// exact, so the share is too, in any order and rounding mode.
inline double ordinal_self_share(const ShortcutGroup &group, int vars, const double *record) {
  double sum = 0.0;
  for (int s = 0; s < vars; ++s) sum += group.factor[s] * record[vars + s];
  return sum;
}
inline double metric_self_share(const ShortcutGroup &group, int vars, const double *record) {
  double gram = 0.0;
  for (int s = 0; s < vars; ++s) gram += (group.factor[s] * record[s]) * record[s];
  return ((gram + (group.constant - record[vars])) - record[vars]) * group.unit;
}

// Ordinal variable j into slot `slot` of every record of a group of vars
// variables: r = lt + le - 1 into record[slot] and cap = (n - 1) - t, t = le
// - lt - 1, into record[vars + slot], where lt and le count the objects below
// and at most the object's value; a NaN object has r = 0 and cap = n. Uses
// store.scratch (n - 1 doubles).
void ordinal_variable(const GdmInput &in, std::ptrdiff_t j, int slot, int vars,
                      const RecordStore &store);

// Records of the next group: up to max_vars active variables from variable
// *next on; *next moves past them. The group's share of every self-sum goes
// to self[] (written when first, added otherwise). Returns false when no
// active variable is left.
bool build_group(const GdmInput &in, const ShortcutPlan &plan, int max_vars,
                 const RecordStore &store, std::ptrdiff_t *next, ShortcutGroup &group,
                 double *self, bool first);

// The signs of the self-sums that came out zero, as the literal loops give
// them under the rounding mode in force (read from the arithmetic itself).
void settle_zero_self_sums(const GdmInput &in, double *self);

// One group's share of the cross-sums of the pairs (i, k), row_begin <= i <
// row_end, k > i, in cell (k, i) = d[i*n + k]: written when first, added to
// the cell otherwise. With self (the last group), both cells receive the
// pair's distance instead, but for the rows i < store.record_rows, whose
// cells (i, k) the mirror writes; returns true when a product of self-sums
// was negative or NaN. No other cell is touched.
bool sweep_group(const ShortcutKernels &kernels, const GdmInput &in, GdmPath path,
                 const RecordStore &store, const ShortcutGroup &group, std::ptrdiff_t row_begin,
                 std::ptrdiff_t row_end, bool first, const double *self, double *d);

// The distances of the same pairs from cross-sums of +0 (no variable enters
// the closed form), in both cells: the closing pass alone.
bool close_zero_rows(const ShortcutKernels &kernels, const GdmInput &in, const double *self,
                     std::ptrdiff_t row_begin, std::ptrdiff_t row_end, double *d);

// Cells (i, k) = d[k*n + i] from cells (k, i) for the same pairs, in blocks
// that stay in the cache.
void mirror_rows(std::ptrdiff_t n, std::ptrdiff_t row_begin, std::ptrdiff_t row_end, double *d);

// Objects up to which the records live in a buffer on the stack rather than
// in the matrix, and that buffer's size.
inline constexpr std::ptrdiff_t kStackObjects = 24;
inline constexpr std::ptrdiff_t kStackDoubles =
    kStackObjects * 2 * kShortcutGroup + kStackObjects;

// Room for the records in the matrix d itself, in the cells above the
// diagonal (i, k), i < k, which the closing pass writes last, or in
// stack_buffer (kStackDoubles) for n <= kStackObjects. Returns the number of
// variables per group (at least 1).
int matrix_record_store(const GdmInput &in, const ShortcutPlan &plan, double *stack_buffer,
                        double *d, RecordStore &store);

// The shortcut's passes over the pairs of rows [row_begin, row_end), on the
// records in store (vars variables a group): the groups' sweeps, then the
// mirror of the rows that held records. over_rows(begin, end, work) runs
// work(begin', end') -> bool over sub-ranges covering [begin, end), on one
// thread or a team, and returns whether any call returned true; each pass
// ends before the next begins. Returns true when a product of self-sums was
// negative or NaN.
template <typename OverRows>
bool run_shortcut_passes(const ShortcutKernels &kernels, const GdmInput &in,
                         const ShortcutPlan &plan, const RecordStore &store, int vars,
                         std::ptrdiff_t row_begin, std::ptrdiff_t row_end, double *self,
                         double *d, OverRows over_rows) {
  bool domain_error = false;
  if (plan.active == 0) {
    for (std::ptrdiff_t o = 0; o < in.n; ++o) self[o] = 0.0;
    settle_zero_self_sums(in, self);
    domain_error = over_rows(row_begin, row_end, [&](std::ptrdiff_t begin, std::ptrdiff_t end) {
      return close_zero_rows(kernels, in, self, begin, end, d);
    });
  } else {
    // The self-sums are complete once the last group's records are built,
    // before its sweep closes the pairs.
    std::ptrdiff_t next = 0, done = 0;
    ShortcutGroup group;
    while (build_group(in, plan, vars, store, &next, group, self, done == 0)) {
      const bool first = done == 0;
      done += group.vars;
      const bool last = done == plan.active;
      if (last) settle_zero_self_sums(in, self);
      domain_error |= over_rows(row_begin, row_end, [&](std::ptrdiff_t begin, std::ptrdiff_t end) {
        return sweep_group(kernels, in, plan.path, store, group, begin, end, first,
                           last ? self : nullptr, d);
      });
    }
  }
  // The records are no longer needed: the rows of the cells above the
  // diagonal that held them may take their distances.
  const std::ptrdiff_t mirror_end = row_end < store.record_rows ? row_end : store.record_rows;
  over_rows(row_begin, mirror_end, [&](std::ptrdiff_t begin, std::ptrdiff_t end) {
    mirror_rows(in.n, begin, end, d);
    return false;
  });
  return domain_error;
}

}  // namespace orvandel
