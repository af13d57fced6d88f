// Distances that are no proper distance in [0, 1]: NaN, infinite, or finite
// but outside [0, 1]. Counted over the pairs i < k of an n x n matrix, and
// told in one sentence (the Python package warns with the same words).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvandel_cli {

struct Degenerate {
  std::int64_t pairs = 0;
  std::int64_t nan = 0;
  std::int64_t infinite = 0;
  std::int64_t outside = 0;

  std::int64_t total() const { return nan + infinite + outside; }
};

// d: n*n doubles, column by column.
Degenerate classify_distances(const std::vector<double> &d, std::int64_t n);

// "T of P distances are degenerate: K NaN (...); K infinite (...); K outside
// [0, 1] (...)", the kinds with a count only; "" when there are none.
std::string degenerate_text(const Degenerate &counts);

}  // namespace orvandel_cli
