// The weight vector of the generalized distance: one finite number per
// variable, given on the command line or in a file.
#pragma once

#include <string>
#include <vector>

namespace orvandel_cli {

// Items of --weights 1,2.5,... as CLI11 split them at the commas.
std::vector<double> parse_weight_list(const std::vector<std::string> &items);

// A file of weights separated by commas and/or line ends.
std::vector<double> read_weight_file(const std::string &path);

// Throws InputError unless there is exactly one weight per variable.
void check_weight_count(const std::vector<double> &weights, int m, const std::string &given_by,
                        const std::string &table_source);

}  // namespace orvandel_cli
