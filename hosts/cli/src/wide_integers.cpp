#include "wide_integers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <numeric>

namespace orvandel_cli {
namespace {

constexpr std::string_view kTwoTo53 = "9007199254740992";

// The digits of an integer cell without sign and leading zeros; empty when
// the cell spells no integer.
std::string_view magnitude_digits(std::string_view cell) {
  if (!cell.empty() && (cell[0] == '+' || cell[0] == '-')) cell.remove_prefix(1);
  if (cell.empty()) return {};
  for (const char c : cell)
    if (c < '0' || c > '9') return {};
  const std::size_t first = cell.find_first_not_of('0');
  return first == std::string_view::npos ? cell.substr(cell.size() - 1) : cell.substr(first);
}

// a < b for magnitudes without leading zeros.
bool less_magnitude(std::string_view a, std::string_view b) {
  return a.size() != b.size() ? a.size() < b.size() : a < b;
}

// A value's double, and where that double is 2^53 or more in magnitude (an
// integer then) the exact integer's digits: the cell's own for an integer
// cell, the double's for any other.
struct Exact {
  double value;
  std::string digits;
};

Exact exact_value(const std::string &cell, double value) {
  Exact exact{value, {}};
  if (!std::isfinite(value) || std::fabs(value) < 9007199254740992.0) return exact;
  const std::string_view digits = magnitude_digits(cell);
  if (!digits.empty()) {
    exact.digits = digits;
  } else {
    char text[400];
    const auto end = std::to_chars(text, text + sizeof text, std::fabs(value), std::chars_format::fixed, 0).ptr;
    exact.digits.assign(text, end);
  }
  return exact;
}

// Doubles round monotonically, so two values whose doubles differ are in
// the order of their doubles; equal doubles past 2^53 are told apart by
// their integers (of one sign, as the doubles are).
bool less(const Exact &a, const Exact &b) {
  if (a.value != b.value) return a.value < b.value;
  if (a.digits.empty() || b.digits.empty()) return false;
  return a.value < 0 ? less_magnitude(b.digits, a.digits) : less_magnitude(a.digits, b.digits);
}

}  // namespace

bool is_wide_integer(std::string_view cell) {
  return less_magnitude(kTwoTo53, magnitude_digits(cell));
}

void rank_exactly(const std::vector<const std::string *> &cells, double *column) {
  std::vector<std::ptrdiff_t> present;
  std::vector<Exact> values;
  for (std::size_t r = 0; r < cells.size(); ++r) {
    if (std::isnan(column[r])) continue;
    present.push_back(static_cast<std::ptrdiff_t>(r));
    values.push_back(exact_value(*cells[r], column[r]));
  }
  std::vector<std::size_t> order(values.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return less(values[a], values[b]); });
  double rank = -1.0;
  for (std::size_t k = 0; k < order.size(); ++k) {
    if (k == 0 || less(values[order[k - 1]], values[order[k]])) rank += 1.0;
    column[present[order[k]]] = rank;
  }
}

}  // namespace orvandel_cli
