// The plan of the correctly rounded distance (engine/rounded.h) as it lies
// in a plan's bytes (engine/plan_bytes.h): after the header, RoundedFields,
// then the arrays of RoundedPlan in the order of carve_rounded, doubles
// only. A RoundedPlan is a view: its pointers lead into those bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "distance/double_double.h"
#include "distance/gdm_kernels.h"

namespace orvandel {

// What a table's cells come to before any pair is formed.
enum class RoundedOutcome {
  nothing,      // n <= 1: no cell is written
  all_nan,      // every off-diagonal cell NaN (edom says whether EDOM too)
  pairs,        // the pairs are formed from the plan
};

// The plan's scalars, fixed-width.
struct RoundedFields {
  std::int32_t outcome;       // RoundedOutcome
  std::int32_t edom;          // all_nan: fngdm sets EDOM
  std::int32_t ordinal;
  std::int32_t all_positive;  // every self-sum > 0: no special lanes
  std::int64_t active;        // variables that enter the sums
  double top;                 // n - 1
  double n_plus_2;
  std::int32_t exact_self;    // every self-sum is its double-double exactly
  std::int32_t unused;
  std::uint64_t reserved[2];
};
static_assert(sizeof(RoundedFields) == 64, "fixed layout");

struct RoundedPlan {
  RoundedOutcome outcome = RoundedOutcome::nothing;
  bool edom = false;
  bool ordinal = false;
  std::ptrdiff_t n = 0;
  std::ptrdiff_t active = 0;
  double top = 0.0;
  double n_plus_2 = 0.0;
  bool all_positive = true;
  bool exact_self = false;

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

// The doubles past the fields of any plan of n objects, m variables and
// this scale code, with prepare's working space (which lies past the plan).
std::uint64_t rounded_bound_doubles(std::uint64_t n, std::uint64_t m, int scale);

// The doubles past the fields of the plan these fields describe, or
// UINT64_MAX when they describe none for a table of n objects, m variables
// and this scale code.
std::uint64_t rounded_doubles(const RoundedFields &fields, std::int64_t n, std::int64_t m,
                              int scale);

// The view of a plan's arrays, which begin at arrays.
void view_rounded(const RoundedFields &fields, std::ptrdiff_t n, const double *arrays,
                  RoundedPlan &plan);

// The whole plan of a metric or ordinal table, or of any scale code but the
// nominal one, into buffer (plan_bound bytes with the rounded flag, 8-byte
// aligned): header, fields and arrays, not yet sealed.
void lay_out_rounded(const GdmInput &in, unsigned char *buffer);

}  // namespace orvandel
