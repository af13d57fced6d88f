// Runs the library's distance and mismatch matrices for a table: the
// threaded library's plan of the table, swept into the square matrix or
// the condensed pairs on the run's threads, its progress reports drawing
// the bar and letting a signal stop the sweep (the exported one-thread
// routines in a build without the threaded library). Every way gives the
// same bits.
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
  // threaded library's rounded measure) instead of fngdm's literal order.
  bool rounded = false;
};

// The threads a run takes, as the library counts them for options.threads
// (1 without the threaded library): the tool's own work beside the
// library's (the output's formatting) is sized by it.
int team_threads(const RunOptions &options);

// True when this build has the threaded library.
bool threads_available();

// condensed false: n*n doubles, column by column, the diagonal +0.
// condensed true: the pairs i < k alone, row by row (scipy's condensed
// order), n(n-1)/2 doubles, never the n x n matrix where the threaded
// library is at hand. A signal while they are computed stops the run: the
// tool says so on standard error and ends by that signal.
Distances gdm_distances(const DataTable &table, int scale,
                        const std::vector<double> &weights, const RunOptions &options,
                        bool condensed);

Distances mismatch_distances(const DataTable &table, const RunOptions &options,
                             bool condensed);

// How a neighbours run computes the generalized distance: as the table
// allows (fngdm's bits where it takes the exact shortcut or the nominal
// count, the correctly rounded distance otherwise), the rounded distance,
// or fngdm's literal order.
enum class NeighbourMeasure { chosen, rounded, literal };

// Each object's k nearest others: index[i * k + r] (0-based rows of the
// table) and distance[i * k + r], sorted by distance, ties to the lower
// index. method: the ORVANDEL_METHOD_* the plan took. Needs the threaded
// library (a RunError without it); the progress bar, the literal order's
// note and signals as for the matrices.
struct NeighbourLists {
  std::vector<long long> index;
  std::vector<double> distance;
  int method = 0;
};

NeighbourLists neighbour_lists(const DataTable &table, int scale, const std::vector<double> &weights,
                               const RunOptions &options, int k, NeighbourMeasure measure);

}  // namespace orvandel_cli
