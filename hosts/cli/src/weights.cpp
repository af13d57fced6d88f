#include "weights.h"

#include <cmath>

#include "cell_number.h"
#include "csv_records.h"
#include "input_error.h"

namespace orvandel_cli {
namespace {

bool finite_weight(const std::string &text, double &weight) {
  const auto value = parse_cell(text);
  if (!value || !std::isfinite(*value)) return false;
  weight = *value;
  return true;
}

}  // namespace

std::vector<double> parse_weight_list(const std::vector<std::string> &items) {
  std::vector<double> weights;
  for (std::size_t i = 0; i < items.size(); ++i) {
    double weight;
    if (!finite_weight(items[i], weight))
      throw InputError("--weights: weight " + std::to_string(i + 1) +
                       " is not a finite number: " + quoted_text(items[i]));
    weights.push_back(weight);
  }
  return weights;
}

std::vector<double> read_weight_file(const std::string &path) {
  std::vector<double> weights;
  for (const CsvRecord &record : parse_csv(read_file(path), ',', path)) {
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

void check_weight_count(const std::vector<double> &weights, int m, const std::string &given_by,
                        const std::string &table_source) {
  if (weights.size() == static_cast<std::size_t>(m)) return;
  throw InputError(given_by + ": " + std::to_string(weights.size()) + " weights for the " +
                   std::to_string(m) + " variables of " + table_source);
}

}  // namespace orvandel_cli
