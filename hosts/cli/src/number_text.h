// Numbers as text that reads back to the same double: the shortest digits
// that round-trip, NaN as "NaN", infinities as "inf" and "-inf".
#pragma once

#include <string>

namespace orvandel_cli {

std::string number_text(double value);

}  // namespace orvandel_cli
