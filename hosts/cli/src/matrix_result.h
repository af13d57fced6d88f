// A computed distance matrix on its way out: checked for degenerate
// distances (refused under --strict, else written and then warned about on
// standard error), and written in the form the output options ask for.
#pragma once

#include <string>
#include <vector>

#include "command_options.h"
#include "data_table.h"
#include "degenerate_result.h"

namespace orvandel_cli {

// d: the n x n matrix, column by column, or with --condensed the n(n-1)/2
// pairs i < k alone, row by row; threads scan it for degenerate distances.
// remarks: lines for standard error once the result is written ("warning:
// ...", "note: ..."), before the one on degenerate distances.
void deliver_matrix(const DataTable &table, const Distances &d,
                    const OutputOptions &options, const DegenerateCauses &causes,
                    const std::vector<std::string> &remarks, int threads = 1);

}  // namespace orvandel_cli
