// The input of a distance command: its table, read under the rules of the
// scale, and one weight per column.
#pragma once

#include <string>
#include <vector>

#include "data_table.h"

namespace orvandel_cli {

// --weights W1,W2,... (each argument split at its commas) or --weights-file.
struct WeightOptions {
  std::vector<std::string> items;
  std::string file;
};

struct WeightedTable {
  DataTable table;
  std::vector<double> weights;  // all 1 unless given
  // Remarks on the input (negative weights, omitted rows), printed by the
  // command after its result.
  std::vector<std::string> remarks;
};

// Throws InputError for weights under the nominal scale (they would be
// ignored without a word) and for a count of weights that is not the
// table's count of columns.
WeightedTable read_weighted_table(const std::string &data, const std::string &scale,
                                  TableOptions options, const WeightOptions &given);

}  // namespace orvandel_cli
