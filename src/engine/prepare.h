// Prepare: a table's plan, once, into a buffer of plan_bound bytes.
#pragma once

#include "core/gdm_kernels.h"
#include "engine/plan.h"

namespace orvandel {

// The plan of x, w for the measure into buffer (plan_bound(measure, n, m,
// scale) bytes, 8-byte aligned), sealed, on the calling thread: the method
// chosen from the data; the weights and table copied in (the literal
// order: its self-sums are formed by each sweep, for the objects it
// needs), a shortcut's records and self-sums formed, or the terms of the
// correctly rounded distance; the nominal scale's table, and the
// mismatch's, whose scale is not read. Returns the method.
GdmPath prepare_plan(Measure measure, const GdmInput &in, unsigned char *buffer);

// The method prepare would choose for fngdm's table, without preparing it.
GdmPath table_method(const GdmInput &in);

}  // namespace orvandel
