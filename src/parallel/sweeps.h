// The one way the threaded library computes cells: a plan's region cut
// into pieces and swept on the team, with progress, for orvandel_plan_sweep,
// orvandel_compute and the compatibility entries.
#pragma once

#include "core/gdm_kernels.h"
#include "engine/plan.h"
#include "engine/sweep.h"
#include "orvandel_parallel.h"
#include "parallel/team.h"

namespace orvandel {

// The target's cells from the plan (read and checked, or a view on the
// caller's arrays) on `threads` threads. 0, ENOMEM (nothing written) or
// ECANCELED; errno EDOM as the closings report it. A literal plan's
// self-sums of the target's objects are formed on the heap, or given.
int sweep_target(const Plan &plan, const Target &target, int threads, orvandel_progress progress,
                 void *context, const RegionSelfSums *self_sums = nullptr);

// The target's cells of the measure for the table itself: the literal
// order and the nominal count from x and w where they are, the others from
// a plan on the heap for the length of the call. Counts already checked.
int sweep_table(Measure measure, const GdmInput &in, const Target &target, int threads,
                orvandel_progress progress, void *context,
                const RegionSelfSums *self_sums = nullptr);

// The region of a layout, checked against n and out_count: EINVAL, or 0
// with target filled.
int check_target(int n, int layout, int row_begin, int row_end, int col_begin, int col_end,
                 double *out, long long ld, size_t out_count, Target &target);

// The literal order's self-sums of the objects [self.begin[r], self.end[r])
// into storage (one double each, range after range), a chunk of objects a
// unit of the team; self.values then lead into storage. False when
// progress stopped the team first.
bool form_self_sums(const KernelSet &kernels, const Plan &plan, int team, Progress &progress,
                    double *storage, RegionSelfSums &self);

// 0 for a measure orvandel_parallel.h names, else EINVAL.
int check_measure(int measure);

// The ORVANDEL_METHOD_* code of a method.
int public_method(GdmPath path);

}  // namespace orvandel
