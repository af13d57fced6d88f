/*
 * Formats doubles through std::to_chars, which ignores the locale, so the decimal point is always
 * a dot.
 */
#include "number_text.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace orvandel_cli {

char *number_chars(double value, char *out) {
  // Handled apart because to_chars may write a sign.
  if (std::isnan(value)) {
    std::memcpy(out, "NaN", 3);
    return out + 3;
  }
  return std::to_chars(out, out + kNumberChars, value).ptr;
}

std::string number_text(double value) {
  char buffer[kNumberChars];
  return std::string(buffer, number_chars(value, buffer));
}

}  // namespace orvandel_cli
