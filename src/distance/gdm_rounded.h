// The correctly rounded generalized distance: for every metric or ordinal
// table, the true distance of the stored numbers (the exact value of
// 0.5 - C / (2 sqrt(S_i S_k)) for the exact sums of the literal definition)
// rounded once to the nearest double, in O(m n^2) time.
//
// Prepare once, sweep any region:
//   prepare_rounded(in, plan)  O(m n) work (ordinal: a sort per variable)
//                              and one heap block of about (9m + 12) n
//                              doubles (ordinal (2m + 15) n), m the
//                              variables that enter; reads x and w, which
//                              are no longer needed after it.
//   rounded_pair_row(...)      the distances of the pairs (i, k), k in any
//                              range above i, from the plan alone: read only,
//                              so any number of threads may sweep one plan.
//   rounded_block(...)         any rectangle of cells, each pair in its
//                              canonical order (i < k), so every cell is the
//                              same bits whichever region or thread formed it
//                              and the matrix is symmetric bit for bit.
//   release_rounded(plan)      frees the heap block.
// An engine that keeps plans and sweeps regions adopts this as one method:
// the plan is its per-table state, the sweeps its per-region work.
//
// Metric. Column j is shifted by c_j (its mean rounded to a double), y =
// x - c kept exactly as a TwoSum pair, and scaled with its weight by powers
// of two (exact) so that every column's largest |y| lies in [1, 2) and the
// largest scaled weight in [1, 2): no finite table overflows. Constant
// columns and zero weights add nothing and stay out. With Q_j = sum y^2 and
// s1_j = sum y,
//   S_i = sum_j w_j (n y_ij^2 - 2 y_ij s1_j + Q_j),
//   C_ik = (n + 2) sum_j w_j y_ij y_kj - v_i - v_k,
//   v_o = sum_j w_j (y_oj^2 + y_oj s1_j - Q_j / 2),
// all in double-double. Ordinal. The whole-table shortcut's integer counts
// v_j(i,k) = min((n - 1) - |r_ij - r_kj|, cap_ij) hold for any weights;
// C_ik = sum_j w_j v_j and S_i = sum_j w_j cap_ij with exact products.
// The kernels sum each cross-sum above a power of two per row (plan.base),
// so that the error of every high part's addition is one fast two-sum.
// Closing. d = 0.5 - C rho_i rho_k / 2, rho_o = 1/sqrt(|S_o|) per object in
// double-double, rounded once. Below 2^-20 that form has lost the relative
// accuracy of d, so near pairs are formed again without cancellation as
// d = N / (2 s (s + C)), s = sqrt(S_i S_k), N = S_i S_k - C^2:
//   metric   N = S_i (n + 2) sum w delta^2 - E^2, delta = x_i - x_k exactly,
//            E = sum w delta (n y_i - s1 + delta);
//   ordinal  N = C (a + b) + a b, a = S_i - C and b = S_k - C summed from
//            the integer differences cap - v.
// Identical rows give exactly +0.
//
// Edges, as fngdm gives them: a NaN or infinity anywhere in metric data, or
// any non-finite weight: every off-diagonal cell NaN, EDOM. m <= 0 or a
// scale code other than 1 and 2: NaN (EDOM for the unknown codes with m >=
// 1). n <= 1: nothing written. Self-sums of opposite signs: NaN and EDOM;
// beside a zero self-sum the closing is fngdm's double arithmetic on the
// accurate sums rounded to double (an infinity, or NaN for 0/0), the zero's
// sign the one fngdm's loops give. The diagonal is never written. Where the
// literal order overflows (values near 1e300) this gives the finite true
// value. With negative weights the error is relative to the sum of the
// absolute values of the terms, not to the result, and a self-sum's sign is
// the accurate one. Under a directed rounding mode every result is within
// one unit in the last place (faithful), not rounded in that direction.
#pragma once

#include <cstddef>

#include "distance/double_double.h"
#include "distance/gdm_kernels.h"
#include "distance/rounded_kernels.h"
#include "engine/walker.h"

namespace orvandel {

// What a table's cells come to before any pair is formed.
enum class RoundedOutcome {
  nothing,      // n <= 1: no cell is written
  all_nan,      // every off-diagonal cell NaN (edom says whether EDOM too)
  pairs,        // the pairs are formed from the plan
};

struct RoundedPlan {
  RoundedOutcome outcome = RoundedOutcome::nothing;
  bool edom = false;  // all_nan: fngdm sets EDOM
  bool ordinal = false;
  std::ptrdiff_t n = 0;
  std::ptrdiff_t active = 0;  // variables that enter the sums
  double top = 0.0;           // n - 1
  double n_plus_2 = 0.0;
  bool all_positive = true;      // every self-sum > 0: no special lanes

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

  // Per object: metric v; the self-sum in double-double and rounded (the
  // sign of a zero as fngdm's loops give it); 1/sqrt|S| with the halves of
  // its high part; sqrt|S|.
  double *vh = nullptr, *vl = nullptr;
  // The power of two at least twice every partial sum of a cross-sum with
  // the object as its row side: the kernels sum above it.
  double *base = nullptr;
  DoubleDouble *self_dd = nullptr;
  double *self = nullptr;
  double *rh = nullptr, *rl = nullptr, *rsh = nullptr, *rsl = nullptr;
  DoubleDouble *root = nullptr;

  void *heap = nullptr;
};

// The plan of a metric (scale 1) or ordinal (scale 2) table, or of any other
// scale code but 3 (which has a path of its own). Returns false, with the
// plan empty, when its heap block cannot be had.
bool prepare_rounded(const GdmInput &in, RoundedPlan &plan);
void release_rounded(RoundedPlan &plan);

// dist[k - k_begin] for i < k_begin <= k < k_end: the pair (i, k)'s
// distance. Returns true when fngdm would set EDOM for one of them.
bool rounded_pair_row(const RoundedKernels &kernels, const RoundedPlan &plan, std::ptrdiff_t i,
                      std::ptrdiff_t k_begin, std::ptrdiff_t k_end, double *dist);

// The cells of a block (engine/walker.h), every pair formed as (min, max); a
// pair whose two cells both lie in the block is formed once. Diagonal cells
// untouched.
bool rounded_block(const RoundedKernels &kernels, const RoundedPlan &plan, const CellBlock &cells);

// The whole n x n matrix d on rows [row_begin, row_end) of its lower
// triangle: cells (k, i) = d[i*n + k] for row_begin <= i < row_end, k > i,
// then, once over_rows has finished them all, their mirror cells. over_rows
// as in run_shortcut_passes (engine/shortcut.h).
template <typename OverRows>
bool rounded_matrix(const RoundedKernels &kernels, const RoundedPlan &plan, double *d,
                    OverRows over_rows);

}  // namespace orvandel

#include "distance/rounded_matrix.h"

namespace orvandel {

// The whole matrix on the calling thread, as fngdm lays it out. Returns
// false, having written nothing, when the plan's heap block cannot be had.
bool gdm_rounded_matrix(const RoundedKernels &kernels, const GdmInput &in, double *d,
                        bool &domain_error);

}  // namespace orvandel
