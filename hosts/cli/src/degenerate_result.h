// Distances that are no proper distance in [0, 1]: NaN, infinite, or finite
// but outside [0, 1]. Counted over the pairs i < k of an n x n matrix, and
// told in one sentence that names, for each kind, only the causes the call
// at hand can have.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "data_table.h"
#include "distances.h"

namespace orvandel_cli {

struct Degenerate {
  std::int64_t pairs = 0;
  std::int64_t nan = 0;
  std::int64_t infinite = 0;
  std::int64_t outside = 0;

  std::int64_t total() const { return nan + infinite + outside; }
};

// What the call holds that can make a distance degenerate.
struct DegenerateCauses {
  std::string first_missing;     // 'row "r", column "c"' of a missing value under the metric scale
  bool infinite_value = false;   // an infinite value under the metric scale
  bool negative_weights = false;
  bool no_variation = false;     // every column of nonzero weight holds one value throughout
  bool extreme_values = false;   // values or weights so small or large that products may overflow
};

// The degenerate ones among count distances, each of a pair of its own
// (pairs: count).
Degenerate classify_values(const double *values, std::size_t count);

// d: n*n doubles, column by column, or with condensed the n(n-1)/2 pairs
// i < k alone, row by row; each pair counted once, by the threaded
// library's pass on `threads` threads (0: every core; a large matrix's
// pass is bound by memory, which one thread cannot fill).
Degenerate classify_distances(const Distances &d, std::int64_t n, bool condensed, int threads);

// The causes of the generalized distance on `scale` (ORVANDEL_METRIC,
// ORVANDEL_ORDINAL or ORVANDEL_NOMINAL) for this table and these weights.
DegenerateCauses degenerate_causes(const DataTable &table, int scale,
                                   const std::vector<double> &weights);

// "T of P distances are degenerate: K NaN (...); K infinite (...); K outside
// [0, 1] (...)", the kinds with a count only; "" when there are none.
std::string degenerate_text(const Degenerate &counts, const DegenerateCauses &causes);

}  // namespace orvandel_cli
