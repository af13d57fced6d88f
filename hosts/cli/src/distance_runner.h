// Runs the library's distance and mismatch matrices for a table: the
// exported one-thread routines, the threaded library for more threads, or
// the threaded library's row ranges in chunks when a progress bar is shown.
// Every way gives the same bits.
#pragma once

#include <string>
#include <vector>

#include "data_table.h"
#include "distances.h"

namespace orvandel_cli {

struct RunOptions {
  int threads = 0;  // 0: every core this process may run on
  bool quiet = false;
  // gdm: the exact distance of the stored numbers rounded once (the
  // threaded library's rounded entry) instead of fngdm's literal order.
  bool rounded = false;
};

// Cores this process may run on.
int available_cores();

// The threads a run uses: options.threads, or every core for 0.
int run_threads(const RunOptions &options);

// True when this build has the threaded library.
bool threads_available();

// d: n*n doubles, column by column; the diagonal is +0 (the metric and
// ordinal scales leave it alone, and the runner sets it).
Distances gdm_matrix(const DataTable &table, int scale, const std::vector<double> &weights,
                     const RunOptions &options);

Distances mismatch_matrix(const DataTable &table, const RunOptions &options);

// The pairs i < k alone, row by row (scipy's condensed order): n(n-1)/2
// doubles, never the n x n matrix where the threaded library is at hand.
Distances gdm_condensed(const DataTable &table, int scale,
                        const std::vector<double> &weights, const RunOptions &options);

Distances mismatch_condensed(const DataTable &table, const RunOptions &options);

// The square matrix or the condensed pairs, as `condensed` asks.
Distances gdm_distances(const DataTable &table, int scale,
                        const std::vector<double> &weights, const RunOptions &options,
                        bool condensed);

Distances mismatch_distances(const DataTable &table, const RunOptions &options,
                             bool condensed);

}  // namespace orvandel_cli
