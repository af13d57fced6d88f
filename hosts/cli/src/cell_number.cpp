#include "cell_number.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace orvandel_cli {
namespace {

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != b[i]) return false;
  }
  return true;
}

bool is_missing(std::string_view cell) {
  return cell.empty() || equals_ignoring_case(cell, "na") || equals_ignoring_case(cell, "nan");
}

}  // namespace

std::optional<double> parse_cell(std::string_view cell) {
  if (is_missing(cell)) return std::numeric_limits<double>::quiet_NaN();
  // from_chars takes a leading minus but no plus.
  std::string_view digits = cell;
  if (digits.size() > 1 && digits[0] == '+' && digits[1] != '-' && digits[1] != '+')
    digits.remove_prefix(1);
  double value = 0.0;
  const char *end = digits.data() + digits.size();
  const auto [ptr, ec] = std::from_chars(digits.data(), end, value);
  // A value past the range of double is no number the table can hold.
  if (ec != std::errc() || ptr != end) return std::nullopt;
  // "nan(...)" and "-nan" are missing values as well; one NaN serves all.
  if (std::isnan(value)) return std::numeric_limits<double>::quiet_NaN();
  return value;
}

const char *not_a_number_reason(std::string_view cell) {
  double value = 0.0;
  const char *end = cell.data() + cell.size();
  const char *begin = cell.data() + (cell.size() > 1 && cell[0] == '+' ? 1 : 0);
  const auto [ptr, ec] = std::from_chars(begin, end, value);
  return ec == std::errc::result_out_of_range && ptr == end ? "number out of the range of double"
                                                            : "not a number";
}

bool is_label(std::string_view cell) { return !parse_cell(cell).has_value(); }

}  // namespace orvandel_cli
