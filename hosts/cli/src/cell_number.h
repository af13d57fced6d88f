// One cell of a table as a number: a decimal or scientific number, inf or
// -inf, or a missing value (an empty cell, NA or NaN in any case) as NaN.
// With a decimal comma, "1,5" is 1.5 and a cell holding a point is no number
// (in such tables "1.500" may well mean fifteen hundred).
#pragma once

#include <optional>
#include <string_view>

namespace orvandel_cli {

// The number the whole cell spells, or nothing when it spells none (or
// one past the range of double).
std::optional<double> parse_cell(std::string_view cell, bool decimal_comma = false);

// Why a cell that parse_cell refuses is no number, for messages.
const char *not_a_number_reason(std::string_view cell, bool decimal_comma = false);

// True for a cell that spells a number past the range of double ("1e400").
bool is_out_of_range(std::string_view cell, bool decimal_comma = false);

// True for a cell that spells no number and is no missing value: a label.
bool is_label(std::string_view cell, bool decimal_comma = false);

// True for a cell that spells no number as it stands but one once its comma
// is read as a decimal point ("3,9").
bool is_decimal_comma_number(std::string_view cell);

}  // namespace orvandel_cli
