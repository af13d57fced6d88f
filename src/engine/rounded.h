// The correctly rounded generalized distance: for every metric or ordinal
// table, the true distance of the stored numbers (the exact value of
// 0.5 - C / (2 sqrt(S_i S_k)) for the exact sums of the literal definition)
// rounded once to the nearest double, in O(m n^2) time.
//
// A method of the engine: the plan (engine/rounded_plan.h) is laid out once,
// O(m n) work (ordinal: a sort per variable), into a plan's bytes of about
// (9m + 12) n doubles (ordinal (2m + 12) n); the walker then sweeps any
// region with RoundedTiles (engine/methods.h), every pair in its canonical
// order (i < k), so every cell is the same bits whichever region or thread
// formed it and the matrix is symmetric bit for bit.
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
// exact sums rounded to double (an infinity by the sign of the cross-sum,
// or NaN where it is zero too), the zero's sign the one fngdm's loops give.
// The diagonal is never written. Where the literal order overflows (values
// near 1e300) this gives the finite true value. With negative weights the
// error is relative to the sum of the absolute values of the terms, not to
// the result; every self-sum is exact in sign and zero, and so is the
// cross-sum beside a zero one (engine/rounded_exact.h). Under a directed
// rounding mode every result is within one unit in the last place
// (faithful), not rounded in that direction.
#pragma once

#include <cstddef>

#include "core/double_double.h"
#include "core/gdm_kernels.h"
#include "core/rounded_kernels.h"
#include "engine/rounded_plan.h"

namespace orvandel {

// The plan of a table in a heap block of its own, for an entry that sweeps
// it where it is prepared. Returns false, with the plan empty, when the
// block cannot be had.
bool prepare_rounded(const GdmInput &in, RoundedPlan &plan);
void release_rounded(RoundedPlan &plan);

// out[k - k_begin] for i < k_begin <= k < k_end: the distance of the pair
// (i, k), a near pair formed again, a pair beside a self-sum that is not
// positive closed as fngdm closes it. Returns true where fngdm would set
// EDOM for one of them.
bool rounded_pairs(const RoundedKernels &kernels, const RoundedPlan &plan, std::ptrdiff_t i,
                   std::ptrdiff_t k_begin, std::ptrdiff_t k_end, double *out);

// The whole matrix on the calling thread, as fngdm lays it out. Returns
// false, having written nothing, when the plan's heap block cannot be had.
bool gdm_rounded_matrix(const RoundedKernels &kernels, const GdmInput &in, double *d,
                        bool &domain_error);

}  // namespace orvandel
