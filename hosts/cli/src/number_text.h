// Numbers as text that reads back to the same double: the shortest digits
// that round-trip, NaN as "NaN", infinities as "inf" and "-inf".
#pragma once

#include <string>

namespace orvandel_cli {

// Room enough for any double number_chars writes.
inline constexpr int kNumberChars = 32;

// Writes the text at `out` (kNumberChars bytes of room); returns its end.
char *number_chars(double value, char *out);

std::string number_text(double value);

}  // namespace orvandel_cli
