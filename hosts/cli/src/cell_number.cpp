/*
 * Decides whether a cell's text is a number, a missing value or neither. Text passes through
 * read_cell, which settles the decimal mark, to read_number, which requires from_chars to consume
 * the whole cell. parse_cell tests for missing values first and folds the outcome into an
 * optional; the other public functions build on it or on read_cell, and nothing is kept between
 * calls.
 */
#include "cell_number.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace orvandel_cli {
namespace {

// Only a is folded, and only its ASCII letters, so b must be given in lower case.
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

enum class Reading { number, out_of_range, none };

// from_chars on the whole cell, a leading plus allowed (from_chars takes a
// leading minus but no plus).
Reading read_number(std::string_view digits, double &value) {
  // +5 loses its plus, while +-5 keeps it and is then refused by from_chars.
  if (digits.size() > 1 && digits[0] == '+' && digits[1] != '-' && digits[1] != '+')
    digits.remove_prefix(1);
  const char *end = digits.data() + digits.size();
  const auto [ptr, ec] = std::from_chars(digits.data(), end, value);
  // Tested before the error code, so 1e400x is no number rather than out of range.
  if (ptr != end) return Reading::none;
  if (ec == std::errc::result_out_of_range) return Reading::out_of_range;
  return ec == std::errc() ? Reading::number : Reading::none;
}

Reading read_cell(std::string_view cell, bool decimal_comma, double &value) {
  if (!decimal_comma) return read_number(cell, value);
  if (cell.find('.') != std::string_view::npos) return Reading::none;
  std::string pointed(cell);
  const std::size_t comma = pointed.find(',');
  // Only the first comma is replaced: 1,234,5 becomes 1.234,5, and the second comma stops
  // from_chars short of the end.
  if (comma != std::string::npos) pointed[comma] = '.';
  return read_number(pointed, value);
}

}  // namespace

std::optional<double> parse_cell(std::string_view cell, bool decimal_comma) {
  if (is_missing(cell)) return std::numeric_limits<double>::quiet_NaN();
  double value = 0.0;
  // A value past the range of double is no number the table can hold.
  if (read_cell(cell, decimal_comma, value) != Reading::number) return std::nullopt;
  // "nan(...)" and "-nan" are missing values as well; one NaN serves all.
  if (std::isnan(value)) return std::numeric_limits<double>::quiet_NaN();
  return value;
}

bool is_out_of_range(std::string_view cell, bool decimal_comma) {
  double value = 0.0;
  return read_cell(cell, decimal_comma, value) == Reading::out_of_range;
}

const char *not_a_number_reason(std::string_view cell, bool decimal_comma) {
  return is_out_of_range(cell, decimal_comma) ? "number out of the range of double" : "not a number";
}

// A missing cell yields NaN, which is a value, so it is no label; 1e400 yields nothing and counts
// as one.
bool is_label(std::string_view cell, bool decimal_comma) {
  return !parse_cell(cell, decimal_comma).has_value();
}

bool is_decimal_comma_number(std::string_view cell) {
  return cell.find(',') != std::string_view::npos && !parse_cell(cell, false) &&
         parse_cell(cell, true).has_value();
}

}  // namespace orvandel_cli
