// The items of a list flag (--weights 1,2 --columns a,b): each argument split
// at its commas here rather than by CLI11, which drops an empty item unseen
// ("1,,2" would pass for two weights).
#pragma once

#include <string>
#include <vector>

namespace orvandel_cli {

// Items with surrounding blanks removed; an empty one is an InputError
// "FLAG: NOUN K is empty: "ARGUMENT"", K counted over all the arguments.
std::vector<std::string> list_items(const std::vector<std::string> &arguments, const std::string &flag,
                                    const std::string &noun);

}  // namespace orvandel_cli
