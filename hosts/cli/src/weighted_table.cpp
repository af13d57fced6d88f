#include "weighted_table.h"

#include "input_error.h"
#include "missing_values.h"
#include "weights.h"

namespace orvandel_cli {

WeightedTable read_weighted_table(const std::string &data, const std::string &scale,
                                  TableOptions options, const WeightOptions &given) {
  // The nominal path compares cells for equality and counts each column once.
  if (scale == "nominal" && (!given.file.empty() || !given.items.empty()))
    throw InputError(std::string(given.file.empty() ? "--weights" : "--weights-file") +
                     ": weights do not apply to the nominal scale");
  // Nominal cells are compared for equality only, so text is a category.
  options.text_allowed = scale == "nominal";
  // Only the metric scale takes differences; the others keep integers past
  // 2^53 apart by their ranks.
  options.exact_order = scale != "metric";
  WeightedTable input{read_table(data, options), {}, {}};
  const DataTable &table = input.table;
  input.weights.assign(static_cast<std::size_t>(table.m), 1.0);
  if (!given.file.empty()) {
    input.weights = read_weight_file(given.file);
    check_weight_count(input.weights, table.m, given.file, table.source);
  } else if (!given.items.empty()) {
    input.weights = parse_weight_list(given.items);
    check_weight_count(input.weights, table.m, "--weights", table.source);
  }
  if (std::string negative = negative_weights_text(input.weights, table.column_labels);
      !negative.empty())
    input.remarks.push_back(std::move(negative));
  if (std::string omitted = omitted_rows_text(table); !omitted.empty())
    input.remarks.push_back("note: " + omitted);
  return input;
}

}  // namespace orvandel_cli
