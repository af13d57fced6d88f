#include "number_text.h"

#include <charconv>
#include <cmath>

namespace orvandel_cli {

std::string number_text(double value) {
  if (std::isnan(value)) return "NaN";
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

}  // namespace orvandel_cli
