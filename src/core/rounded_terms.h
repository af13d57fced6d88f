// The terms of the correctly rounded distance as its kernels read them
// (simd/rounded_lanes.h): a view whose pointers lead into a rounded plan's
// bytes (engine/rounded_plan.h) or a heap block laid out the same way.
#pragma once

#include <cstddef>

#include "core/double_double.h"

namespace orvandel {

// What a table's cells come to before any pair is formed.
enum class RoundedOutcome {
  nothing,      // n <= 1: no cell is written
  all_nan,      // every off-diagonal cell NaN (edom says whether EDOM too)
  pairs,        // the pairs are formed from the plan
};

struct RoundedPlan {
  RoundedOutcome outcome = RoundedOutcome::nothing;
  bool edom = false;
  bool ordinal = false;
  std::ptrdiff_t n = 0;
  std::ptrdiff_t active = 0;
  double top = 0.0;
  double n_plus_2 = 0.0;
  bool all_positive = true;
  bool exact_self = false;  // every self-sum is its double-double exactly

  // Variable j of the active ones, object o, at [j * n + o].
  // Metric: y = x - c scaled (yh + yl exactly), the halves of yh, x scaled
  // alike, and f = (n + 2) w_j y as double-double with the halves of fh.
  double *yh = nullptr, *yl = nullptr, *ysh = nullptr, *ysl = nullptr, *xs = nullptr;
  double *fh = nullptr, *fl = nullptr, *fsh = nullptr, *fsl = nullptr;
  // Ordinal: ranks r and caps (n - 1) - t, as the shortcut forms them.
  double *rank = nullptr, *cap = nullptr;
  // Per active variable: the scaled weight and its halves; metric: s1, Q and
  // the column's power of two (y scaled by 2^shift, w by 2^(-2 shift) and
  // the common factor).
  double *w = nullptr, *wsh = nullptr, *wsl = nullptr;
  DoubleDouble *s1 = nullptr, *q = nullptr;
  int *shift = nullptr;

  // Per object: metric v; the self-sum in double-double, its sign and zero
  // exact (engine/rounded_exact.h), and rounded (the sign of a zero as
  // fngdm's loops give it); 1/sqrt|S| with the halves of its high part;
  // sqrt|S|.
  double *vh = nullptr, *vl = nullptr;
  // The power of two at least twice every partial sum of a cross-sum with
  // the object as its row side: the kernels sum above it.
  double *base = nullptr;
  DoubleDouble *self_dd = nullptr;
  double *self = nullptr;
  double *rh = nullptr, *rl = nullptr, *rsh = nullptr, *rsl = nullptr;
  DoubleDouble *root = nullptr;

  void *heap = nullptr;  // prepare_rounded's block, or null for a view of bytes
};

}  // namespace orvandel
