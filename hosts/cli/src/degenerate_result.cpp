/*
 * Counts the distances that are NaN, infinite or outside [0, 1], and words a message giving their
 * likely causes. Both classify functions cut their input into parts, which in_parts scans on
 * several threads with a separate counter for each, and add the pair total afterwards.
 * degenerate_causes inspects the table and weights independently of the distances. degenerate_text
 * joins the two results, naming causes only for the kinds that were counted.
 */
#include "degenerate_result.h"

#include <cmath>
#include <algorithm>
#include <cstddef>
#include <system_error>
#include <thread>

#include "missing_values.h"
#include "orvandel.h"

namespace orvandel_cli {
namespace {

// Self-sums grow with the squares of values and weights, and their products
// with the fourth powers: past these magnitudes they may leave the range of
// double.
constexpr double kSmallest = 1e-60;
// The fourth powers of the two bounds are 1e-240 and 1e240, which double still holds with room for
// summing many terms.
constexpr double kLargest = 1e60;

// Zero, NaN and infinities are not extreme; the latter two have causes of their own.
bool extreme(double value) {
  const double size = std::fabs(value);
  return std::isfinite(value) && size != 0.0 && (size < kSmallest || size > kLargest);
}

// "a" / "a or b" / "a, b or c"
std::string alternatives(const std::vector<std::string> &causes) {
  std::string text;
  // The first item is tested before the last, so a single cause gets no " or " in front.
  for (std::size_t k = 0; k < causes.size(); ++k)
    text += (k == 0 ? "" : k + 1 == causes.size() ? " or " : ", ") + causes[k];
  return text;
}

void count(Degenerate &counts, double value) {
  // The order matters: NaN fails both comparisons below and would go uncounted, and an infinity
  // would be counted as merely outside. Exactly 0 and 1 are proper distances.
  if (std::isnan(value)) ++counts.nan;
  else if (std::isinf(value)) ++counts.infinite;
  else if (value < 0.0 || value > 1.0) ++counts.outside;
}

// Below this many distances one thread scans them faster than a team starts.
constexpr std::size_t kCellsPerScanThread = std::size_t{1} << 20;

// The division rounds down, so a second thread needs at least 2 * 2^20 cells; 3 * 2^20 cells with
// 8 threads give 3 parts. A thread count of zero or less is taken as 1.
int scan_parts(int threads, std::size_t cells) {
  const std::size_t most = std::max<std::size_t>(1, cells / kCellsPerScanThread);
  return static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(std::max(threads, 1)), most));
}

// scan(p, counts) for p in [0, parts), one part a thread (this one among
// them), the counts summed. A thread that cannot be started leaves its part
// to this one.
template <typename Scan>
Degenerate in_parts(int parts, const Scan &scan) {
  // Sized in full before any thread starts, since each thread holds on to its own element by
  // reference.
  std::vector<Degenerate> counts(static_cast<std::size_t>(parts));
  std::vector<std::thread> team;
  std::vector<int> left;
  for (int p = 1; p < parts; ++p) {
    try {
      team.emplace_back([&scan, &counts, p] { scan(p, counts[static_cast<std::size_t>(p)]); });
    } catch (const std::system_error &) {
      left.push_back(p);
    }
  }
  scan(0, counts[0]);
  for (const int p : left) scan(p, counts[static_cast<std::size_t>(p)]);
  // The counters are summed only after all threads are joined; until then a thread may still be
  // writing, and `scan` and `counts` must stay alive.
  for (std::thread &thread : team) thread.join();
  Degenerate total;
  for (const Degenerate &part : counts) {
    total.nan += part.nan;
    total.infinite += part.infinite;
    total.outside += part.outside;
  }
  return total;
}

}  // namespace

Degenerate classify_distances(const Distances &d, std::int64_t n, int threads) {
  // Column k holds k pairs above the diagonal: equal shares of the
  // triangle's cells end where k^2 / 2 passes each share.
  const std::ptrdiff_t columns = static_cast<std::ptrdiff_t>(n);
  const int parts = scan_parts(threads, static_cast<std::size_t>(n * (n - 1) / 2));
  // Part p covers columns ends[p] up to ends[p + 1]; the last entry stays at n, and column 0 is
  // left out as it holds no pair. For n = 4000 in 4 parts the bounds are 1, 2000, 2828, 3464,
  // 4000, about 2 million pairs each.
  std::vector<std::ptrdiff_t> ends(static_cast<std::size_t>(parts) + 1, columns);
  ends[0] = 1;
  for (int p = 1; p < parts; ++p)
    ends[static_cast<std::size_t>(p)] = std::clamp<std::ptrdiff_t>(
        static_cast<std::ptrdiff_t>(static_cast<double>(columns) * std::sqrt(static_cast<double>(p) / parts)),
        1, columns);
  Degenerate counts = in_parts(parts, [&](int p, Degenerate &part) {
    for (std::ptrdiff_t k = ends[static_cast<std::size_t>(p)]; k < ends[static_cast<std::size_t>(p) + 1]; ++k) {
      const double *column = d.data() + k * columns;
      // Stopping before k leaves out the diagonal and the mirrored half, in keeping with the
      // n(n-1)/2 pairs reported.
      for (std::ptrdiff_t i = 0; i < k; ++i) count(part, column[i]);
    }
  });
  counts.pairs = n * (n - 1) / 2;
  return counts;
}

Degenerate classify_pairs(const Distances &pairs, int threads) {
  const std::size_t size = pairs.size();
  const int parts = scan_parts(threads, size);
  Degenerate counts = in_parts(parts, [&](int p, Degenerate &part) {
    // The end of one part is computed like the beginning of the next, so no pair is lost or
    // counted twice: 10 pairs in 3 parts would split at 0, 3, 6 and 10.
    const std::size_t begin = size * static_cast<std::size_t>(p) / static_cast<std::size_t>(parts);
    const std::size_t end = size * (static_cast<std::size_t>(p) + 1) / static_cast<std::size_t>(parts);
    for (std::size_t at = begin; at < end; ++at) count(part, pairs[at]);
  });
  counts.pairs = static_cast<std::int64_t>(size);
  return counts;
}

// `weights` must hold an entry for each column of the table.
DegenerateCauses degenerate_causes(const DataTable &table, int scale,
                                   const std::vector<double> &weights) {
  DegenerateCauses causes;
  if (scale == ORVANDEL_NOMINAL) return causes;  // the nominal quotients are always in [0, 1]
  const bool metric = scale == ORVANDEL_METRIC;
  if (metric) {
    if (const auto place = first_missing(table)) causes.first_missing = place_text(table, *place);
  }
  // Assumed until a column of nonzero weight disproves it, so it also holds when all weights are
  // zero.
  causes.no_variation = true;
  for (std::ptrdiff_t c = 0; c < table.m; ++c) {
    const double w = weights[static_cast<std::size_t>(c)];
    if (w < 0.0) causes.negative_weights = true;
    if (extreme(w)) causes.extreme_values = true;
    // Values in a column of zero weight are not examined for variation, infinities or extremes.
    if (w == 0.0) continue;
    const double first = table.at(0, c);
    for (std::ptrdiff_t r = 0; r < table.n; ++r) {
      const double value = table.at(r, c);
      // A NaN in the first row differs even from itself, so such a column counts as varying.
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
  // The range of double is blamed for NaN only when no more specific cause was found, whether or
  // not extreme values were seen.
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
  // Kinds with a count of 0 are dropped along with their causes: 2 NaN and 1 outside among 6 pairs
  // read "3 of 6 distances are degenerate: 2 NaN (...); 1 outside [0, 1] (...)".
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
