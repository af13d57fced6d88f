// Integers past 2^53, where doubles no longer hold every integer: the cell
// "9007199254740993" reads as the double 2^53, as "9007199254740992" does.
// Scales that only order or compare values read such a column by the ranks
// of its exact values instead, which keep every order and every equality.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvandel_cli {

// True for a cell that spells an integer (an optional sign, then digits)
// of magnitude past 2^53.
bool is_wide_integer(std::string_view cell);

// Replaces the numbers of a column (cells[r] read as column[r]; NaN for a
// missing value, left as it is) with the dense ranks 0, 1, ... of their
// values, integer cells taken exactly and the others as their doubles.
void rank_exactly(const std::vector<const std::string *> &cells, double *column);

}  // namespace orvandel_cli
