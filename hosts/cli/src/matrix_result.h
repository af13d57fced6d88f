// A computed distance matrix on its way out: checked for degenerate
// distances (refused under --strict, else written and then warned about on
// standard error), and written in the form the output options ask for.
#pragma once

#include <vector>

#include "command_options.h"
#include "data_table.h"

namespace orvandel_cli {

void deliver_matrix(const DataTable &table, const std::vector<double> &d,
                    const OutputOptions &options);

}  // namespace orvandel_cli
