/*
 * Turns weights given as text, from arguments or from a file, into a vector of doubles in reading
 * order. Both readers pass each item through the same finite-number test and throw InputError at
 * the first that fails, naming its position. The remaining functions judge a finished vector: one
 * words a warning about negative weights, the other compares the length with the table's variable
 * count.
 */
#include "weights.h"

#include <cmath>

#include "cell_number.h"
#include "csv_records.h"
#include "input_error.h"
#include "list_items.h"
#include "number_text.h"
#include "text_encoding.h"

namespace orvandel_cli {
namespace {

// Leaves weight unset when it returns false, so callers may read it only after true. Infinities
// and NaN that parse are refused here too.
bool finite_weight(const std::string &text, double &weight) {
  const auto value = parse_cell(text);
  if (!value || !std::isfinite(*value)) return false;
  weight = *value;
  return true;
}

}  // namespace

std::vector<double> parse_weight_list(const std::vector<std::string> &arguments) {
  std::vector<double> weights;
  for (const std::string &item : list_items(arguments, "--weights", "weight")) {
    double weight;
    if (!finite_weight(item, weight))
      throw InputError("--weights: weight " + std::to_string(weights.size() + 1) +
                       " is not a finite number: " + quoted_text(item));
    weights.push_back(weight);
  }
  return weights;
}

std::vector<double> read_weight_file(const std::string &path) {
  std::vector<double> weights;
  const std::string content = read_file(path);
  // Must come before parsing, so that a UTF-16 file or a workbook is named as such and not
  // reported as a bad cell.
  check_text(content, path);
  // Records are flattened row by row: lines "1,2" and "3" give 1, 2, 3.
  for (const CsvRecord &record : parse_csv(content, ',', path)) {
    for (std::size_t c = 0; c < record.cells.size(); ++c) {
      double weight;
      if (!finite_weight(record.cells[c], weight))
        throw InputError(at_cell(path, record.line, static_cast<long>(c + 1),
                                 "weight is not a finite number: " + quoted_text(record.cells[c])));
      weights.push_back(weight);
    }
  }
  return weights;
}

// Reads labels at the first negative weight's index, so labels must reach that far.
std::string negative_weights_text(const std::vector<double> &weights,
                                  const std::vector<std::string> &labels) {
  std::size_t negative = 0, positive = 0, first = 0;
  for (std::size_t c = 0; c < weights.size(); ++c) {
    // The post-increment is 0 only at the first negative: 1, -2, -3 gives first = 1 and negative =
    // 2.
    if (weights[c] < 0.0 && negative++ == 0) first = c;
    if (weights[c] > 0.0) ++positive;
  }
  if (negative == 0) return "";
  const std::string which = std::to_string(negative) + " of " + std::to_string(weights.size()) +
                            " weights negative (the first: column " + quoted_text(labels[first]) +
                            ", " + number_text(weights[first]) + "): ";
  // Zeros count on neither side, so 0, -1 also lands here.
  if (positive == 0)
    return "warning: " + which +
           "with no positive weight each distance d comes out as 1 - d, the nearest objects "
           "the farthest";
  return "warning: " + which + "a negative weight counts agreement in its column as distance";
}

void check_weight_count(const std::vector<double> &weights, int m, const std::string &given_by,
                        const std::string &table_source) {
  // A negative m converts to a huge size and so throws as well.
  if (weights.size() == static_cast<std::size_t>(m)) return;
  throw InputError(given_by + ": " + std::to_string(weights.size()) + " weights for the " +
                   std::to_string(m) + " variables of " + table_source);
}

}  // namespace orvandel_cli
