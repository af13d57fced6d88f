// Prepare: a table's plan, once, into a buffer of plan_bound bytes.
#pragma once

#include <cstddef>

#include "core/gdm_kernels.h"
#include "dispatch/isa.h"
#include "engine/gdm_rows.h"
#include "engine/plan_bytes.h"

namespace orvandel {

// Everything of the plan but the literal order's self-sums, and the plan's
// method: the method chosen from the data, the table and weights (literal)
// or the table (nominal) copied in, a shortcut's records and self-sums
// formed. For the literal order, *self_sums points to where its n
// self-sums go. buffer: plan_bound(n, m, scale) bytes, 8-byte aligned.
GdmPath lay_out_plan(const GdmInput &in, unsigned char *buffer, double **self_sums);

// The whole plan. over_rows(begin, end, work) runs work(b, e) -> bool over
// sub-ranges covering [begin, end), on one thread or on a team.
template <typename OverRows>
GdmPath prepare_plan(Isa isa, const GdmInput &in, unsigned char *buffer, OverRows over_rows) {
  double *self = nullptr;
  const GdmPath method = lay_out_plan(in, buffer, &self);
  if (method == GdmPath::literal) {
    const GdmKernels &kernels = gdm_kernels_for_scale(isa, in.scale);
    over_rows(0, in.n, [&](std::ptrdiff_t begin, std::ptrdiff_t end) {
      kernels.self_sums(in, begin, end, self);
      return false;
    });
  }
  seal_plan(buffer);
  return method;
}

}  // namespace orvandel

namespace orvandel {

// The correctly rounded plan into a buffer of rounded_plan_bound bytes, on
// the calling thread: for the nominal scale the nominal plan (its cells are
// rounded once already).
void prepare_rounded_plan(const GdmInput &in, unsigned char *buffer);

// The method prepare would choose for the table, without preparing it.
GdmPath table_method(const GdmInput &in);

}  // namespace orvandel
