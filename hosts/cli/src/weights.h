// The weight vector of the generalized distance: one finite number per
// variable, given on the command line or in a file.
#pragma once

#include <string>
#include <vector>

namespace orvandel_cli {

// The arguments of --weights 1,2.5,..., each split at its commas; an empty
// item is refused by its position.
std::vector<double> parse_weight_list(const std::vector<std::string> &arguments);

// A file of weights separated by commas and/or line ends.
std::vector<double> read_weight_file(const std::string &path);

// A warning on negative weights, which make no distance of the result
// (with every nonzero weight negative, each distance d of the weights' sizes
// comes out as 1 - d); "" when there is none. labels: the columns'.
std::string negative_weights_text(const std::vector<double> &weights,
                                  const std::vector<std::string> &labels);

// Throws InputError unless there is exactly one weight per variable.
void check_weight_count(const std::vector<double> &weights, int m, const std::string &given_by,
                        const std::string &table_source);

}  // namespace orvandel_cli
