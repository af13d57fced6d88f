#include "degenerate_result.h"

#include <cmath>
#include <cstddef>

namespace orvandel_cli {

Degenerate classify_distances(const std::vector<double> &d, std::int64_t n) {
  Degenerate counts;
  counts.pairs = n * (n - 1) / 2;
  for (std::ptrdiff_t k = 1; k < n; ++k)
    for (std::ptrdiff_t i = 0; i < k; ++i) {
      const double value = d[static_cast<std::size_t>(k * n + i)];
      if (std::isnan(value)) ++counts.nan;
      else if (std::isinf(value)) ++counts.infinite;
      else if (value < 0.0 || value > 1.0) ++counts.outside;
    }
  return counts;
}

std::string degenerate_text(const Degenerate &counts) {
  if (counts.total() == 0) return "";
  std::string parts;
  auto add = [&parts](std::int64_t count, const char *what) {
    if (count == 0) return;
    if (!parts.empty()) parts += "; ";
    parts += std::to_string(count) + " " + what;
  };
  add(counts.nan,
      "NaN (a missing value under the metric scale, a negative product of self-sums, or no "
      "variation at all)");
  add(counts.infinite, "infinite (values so small or large that products leave the range of double)");
  add(counts.outside, "outside [0, 1] (negative weights)");
  return std::to_string(counts.total()) + " of " + std::to_string(counts.pairs) +
         " distances are degenerate: " + parts;
}

}  // namespace orvandel_cli
