// The plan of the correctly rounded distance (engine/rounded.h) as it lies
// in a plan's bytes (engine/plan_bytes.h): after the header, RoundedFields,
// then the arrays of RoundedPlan (core/rounded_terms.h) in the order of
// carve_rounded, doubles only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/gdm_kernels.h"
#include "core/rounded_terms.h"

namespace orvandel {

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
