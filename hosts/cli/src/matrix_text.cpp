/*
 * Builds the whole labelled matrix as one string in memory, the header line first and then a line
 * per label. Labels pass through text_cell, which quotes where needed, and values through
 * number_text.
 */
#include "matrix_text.h"

#include <cstddef>

#include "number_text.h"

namespace orvandel_cli {

std::string text_cell(const std::string &cell, char separator) {
  if (cell.find_first_of(std::string{separator, '"', '\r', '\n'}) == std::string::npos &&
      !cell.empty() && cell.front() != ' ' && cell.back() != ' ')
    return cell;
  std::string quoted = "\"";
  for (const char c : cell) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

std::string matrix_text(const std::vector<std::string> &labels, const std::vector<double> &d,
                        TextFormat format) {
  const char separator = format == TextFormat::csv ? ',' : '\t';
  const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(labels.size());
  std::string text;
  for (std::ptrdiff_t c = 0; c < n; ++c) {
    text += separator;
    text += text_cell(labels[c], separator);
  }
  text += '\n';
  for (std::ptrdiff_t r = 0; r < n; ++r) {
    text += text_cell(labels[r], separator);
    for (std::ptrdiff_t c = 0; c < n; ++c) {
      text += separator;
      // d is stored by column, so reading along a row steps n values at a time: for n = 3, row 0
      // takes d[0], d[3] and d[6].
      text += number_text(d[c * n + r]);
    }
    text += '\n';
  }
  return text;
}

}  // namespace orvandel_cli
