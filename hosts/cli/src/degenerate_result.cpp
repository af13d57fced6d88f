/*
 * Sorts distances into NaN, infinite and finite but outside [0, 1], and words the result with the
 * causes the input allows. The counts come from finished distances, the causes from a separate
 * scan of the table and its weights, so no bad pair is ever traced to a cause of its own.
 * degenerate_text joins the two and therefore needs counts and causes taken from the same run.
 * Nothing is kept between calls.
 */
#include "degenerate_result.h"

#include <cmath>
#include <cstddef>

#include "input_error.h"
#include "missing_values.h"
#include "orvandel.h"
#if ORVANDEL_CLI_THREADED
#include "orvandel_parallel.h"
#endif

namespace orvandel_cli {
namespace {

// Self-sums grow with the squares of values and weights, and their products
// with the fourth powers: past these magnitudes they may leave the range of
// double.
constexpr double kSmallest = 1e-60;
constexpr double kLargest = 1e60;

// Zero, NaN and infinity are not extreme, and neither are the bounds themselves: 1e-70 and -1e61
// are, 0 and 1e60 are not.
bool extreme(double value) {
  const double size = std::fabs(value);
  return std::isfinite(value) && size != 0.0 && (size < kSmallest || size > kLargest);
}

// "a" / "a or b" / "a, b or c"
std::string alternatives(const std::vector<std::string> &causes) {
  std::string text;
  // The first cause is tested for before the last, so a lone cause gets no " or "; of three, the
  // second gets ", " and the third " or ".
  for (std::size_t k = 0; k < causes.size(); ++k)
    text += (k == 0 ? "" : k + 1 == causes.size() ? " or " : ", ") + causes[k];
  return text;
}

}  // namespace

Degenerate classify_values(const double *values, std::size_t count) {
  Degenerate counts;
  counts.pairs = static_cast<std::int64_t>(count);
  for (std::size_t i = 0; i < count; ++i) {
    const double value = values[i];
    // Infinity must be caught before the range test, which it would also meet; NaN fails both
    // comparisons there and would go uncounted.
    if (std::isnan(value)) ++counts.nan;
    else if (std::isinf(value)) ++counts.infinite;
    else if (value < 0.0 || value > 1.0) ++counts.outside;
  }
  return counts;
}

Degenerate classify_distances(const Distances &d, std::int64_t n, bool condensed, int threads) {
  Degenerate counts;
  // Formed in 64 bits: 100,000 objects already give 4,999,950,000 pairs.
  counts.pairs = n * (n - 1) / 2;
#if ORVANDEL_CLI_THREADED
  orvandel_degenerate found{};
  const int status = orvandel_count_degenerate(
      static_cast<int>(n), condensed ? ORVANDEL_CONDENSED : ORVANDEL_SQUARE, 0, static_cast<int>(n),
      0, 0, d.data(), 0, d.size(), threads, &found);
  check_status(status);
  counts.nan = found.nan;
  counts.infinite = found.infinite;
  counts.outside = found.outside;
#else
  // No team without the threaded library: the pairs on this thread, the
  // square matrix's a column's cells above the diagonal at a time.
  (void)threads;
  // Leaves out part.pairs, since counts.pairs already holds the total.
  auto add = [&counts](const Degenerate &part) {
    counts.nan += part.nan;
    counts.infinite += part.infinite;
    counts.outside += part.outside;
  };
  if (condensed) {
    add(classify_values(d.data(), d.size()));
  } else {
    // Column k starts at k * n and its first k cells are the rows above the diagonal. For n = 4
    // the columns 1, 2 and 3 give 1 + 2 + 3 = 6 cells, the 4 * 3 / 2 pairs; the diagonal and the
    // lower half are not read.
    for (std::int64_t k = 1; k < n; ++k)
      add(classify_values(d.data() + static_cast<std::size_t>(k * n),
                          static_cast<std::size_t>(k)));
  }
#endif
  return counts;
}

DegenerateCauses degenerate_causes(const DataTable &table, int scale,
                                   const std::vector<double> &weights) {
  DegenerateCauses causes;
  if (scale == ORVANDEL_NOMINAL) return causes;  // the nominal quotients are always in [0, 1]
  const bool metric = scale == ORVANDEL_METRIC;
  if (metric) {
    if (const auto place = first_missing(table)) causes.first_missing = place_text(table, *place);
  }
  // Holds until a weighted column disproves it, so it stays true when every weight is 0.
  causes.no_variation = true;
  for (std::ptrdiff_t c = 0; c < table.m; ++c) {
    const double w = weights[static_cast<std::size_t>(c)];
    if (w < 0.0) causes.negative_weights = true;
    if (extreme(w)) causes.extreme_values = true;
    if (w == 0.0) continue;
    // Needs at least one row; comparing each value with the first is enough to find any variation.
    const double first = table.at(0, c);
    for (std::ptrdiff_t r = 0; r < table.n; ++r) {
      const double value = table.at(r, c);
      if (!(value == first)) causes.no_variation = false;  // NaN varies: it matches nothing
      if (metric && std::isinf(value)) causes.infinite_value = true;
      if (metric && extreme(value)) causes.extreme_values = true;
    }
  }
  return causes;
}

std::string degenerate_text(const Degenerate &counts, const DegenerateCauses &causes) {
  if (counts.total() == 0) return "";
  const std::string range = "values so small or large that products leave the range of double";

  std::vector<std::string> nan;
  if (!causes.first_missing.empty())
    nan.push_back("a missing value under the metric scale, the first at " + causes.first_missing +
                  ": --na omit leaves such objects out");
  if (causes.infinite_value) nan.push_back("an infinite value under the metric scale");
  if (causes.negative_weights) nan.push_back("a negative product of self-sums from negative weights");
  if (causes.no_variation) nan.push_back("no variation at all: every weighted column holds one value");
  // The range of double is named for NaN only when no more specific cause applies; this also keeps
  // the brackets from being empty.
  if (nan.empty()) nan.push_back(range);

  std::vector<std::string> infinite;
  if (causes.negative_weights) infinite.push_back("a self-sum of 0 from negative weights");
  if (causes.extreme_values || infinite.empty()) infinite.push_back(range);

  const std::string outside = causes.negative_weights
                                  ? "negative weights"
                                  : "the rounding of the sums in their literal order, for objects "
                                    "equal to within rounding: --rounded gives the exact distance "
                                    "rounded once";

  std::string parts;
  // A count of 0 returns before the separator is added, so 3 NaN, 0 infinite and 2 outside read "3
  // NaN (...); 2 outside [0, 1] (...)".
  auto add = [&parts](std::int64_t count, const std::string &what) {
    if (count == 0) return;
    if (!parts.empty()) parts += "; ";
    parts += std::to_string(count) + " " + what;
  };
  add(counts.nan, "NaN (" + alternatives(nan) + ")");
  add(counts.infinite, "infinite (" + alternatives(infinite) + ")");
  add(counts.outside, "outside [0, 1] (" + outside + ")");
  return std::to_string(counts.total()) + " of " + std::to_string(counts.pairs) +
         " distances are degenerate: " + parts;
}

}  // namespace orvandel_cli
