// The one note a default gdm run gives before a long computation: the
// table takes the literal order, m n^3 / 2 coefficient evaluations, and is
// estimated to take more than about 10 seconds on the threads it will use;
// --rounded would compute it in O(m n^2). On standard error, only when it is
// a terminal and --quiet is off (the same rule as the progress bar); never
// for --rounded, the nominal scale, or a table the library computes by its
// whole-table shortcut (integer and dyadic data, already O(m n^2) and
// exact): the method is the table's plan's.
#pragma once

#include <string>

#include "data_table.h"
#include "distance_runner.h"

namespace orvandel_cli {

// Seconds the literal order is estimated to take for n objects and m
// variables on `threads` threads, and the rounded mode likewise.
double literal_seconds(double n, double m, int threads);
double rounded_seconds(double n, double m, int threads);

// Past this estimate a run is long enough for the note.
inline constexpr double kLongRunSeconds = 10.0;

// The note's text for a literal run estimated at `seconds` ("" when it is
// shorter than kLongRunSeconds).
std::string literal_note_text(double n, double m, int threads);

// Writes the note to standard error when the run calls for it (see above):
// method is the ORVANDEL_METHOD_* of the plan of the default measure.
void note_long_literal_run(int method, const DataTable &table, const RunOptions &options);

}  // namespace orvandel_cli
