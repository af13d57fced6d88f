// Exact sums for the correctly rounded plan, where a sign decides the cell:
// the self-sums at preparation, and the cross-sum of a pair beside a zero
// self-sum at its closing.
//
// The plan's sums are double-double sums of the scaled columns, accurate to
// about 2^-100 of the sum of their terms' magnitudes. With weights of both
// signs a self-sum can cancel past that, to zero or near it, and its sign
// decides the closing: NaN between opposite signs, beside a zero fngdm's
// 0.5 - C / (+-0), an infinity by the sign of C, or NaN where C is zero too.
//
// Self-sums. Each is checked against a certified bound: a plain double sum
// of the same terms and a bound on its error that holds in every rounding
// mode (each operation within a unit in the last place, underflow below the
// least normal). Where the bound cannot decide the sign, or the
// double-double sum's sign is not the certain one, the self-sum is formed
// exactly from the table's stored numbers and weights in wide fixed-point
// integers and rounded to double-double by its bits, which no rounding mode
// touches. Where one comes out zero, every self-sum of the table is formed
// so, so that the closing has them exactly or to the nearest double-double.
// Elsewhere the double-double sums stay as they are.
//
// Cross-sums beside a zero self-sum. Per variable the literal cross-sum is
// (T_i + T_k - (n + 2) delta^2) / 2, T the variable's self-sum terms and
// delta = x_i - x_k, so 2 C = S_i + S_k - (n + 2) sum_j w_j delta_j^2,
// which the plan's scaled numbers give exactly in O(m); ordinal C = sum_j
// w_j v_j exactly from the ranks and caps.
#pragma once

#include <cstddef>

#include "core/gdm_kernels.h"
#include "engine/rounded_plan.h"

namespace orvandel {

// plan.self_dd for the metric plan, whose columns are scaled (yh, xs, w) but
// not yet split: fh, fl, fsh and fsl are free, and the exact sums work
// there, as in rh, rl and rsl, which are written later. chosen: the active
// columns of in; the plan's sums are the exact ones times 2^common. Sets
// plan.exact_self.
void settle_metric_self_sums(const GdmInput &in, const std::ptrdiff_t *chosen, int common,
                             RoundedPlan &plan);

// The same for the ordinal plan (ranks, caps and scaled weights set).
void settle_ordinal_self_sums(const GdmInput &in, const std::ptrdiff_t *chosen, int common,
                              RoundedPlan &plan);

// The sign (-1, 0 or 1) of the exact cross-sum of a pair i < k of which a
// self-sum is zero, for the plan's numbers.
int cross_sign_beside_zero(const RoundedPlan &plan, std::ptrdiff_t i, std::ptrdiff_t k);

}  // namespace orvandel
