// The distances of a small ratings table through the C++ API, on one thread
// and on two, and one call of the C routines themselves.
#include <cstdio>
#include <vector>

#include "orvandel.hpp"

int main() {
  // Three products by price and quality, one product per row.
  const std::vector<double> ratings = {3, 4,
                                       1, 2,
                                       4, 4};
  const orvandel::TableView x(ratings.data(), 3, 2, orvandel::Layout::row_major);
  const orvandel::DistanceMatrix d = orvandel::gdm(x, orvandel::Scale::metric, {1, 2});
  const orvandel::DistanceMatrix threaded = orvandel::gdm(x, orvandel::Scale::metric, {1, 2}, {2});
  for (double pair : d.condensed()) std::printf("%.17g\n", pair);
  std::printf("threads give the same: %s\n", threaded.condensed() == d.condensed() ? "yes" : "no");
  std::printf("dominance: %.17g\n", orvandel::dominance({1, 2, 3, 4}, {2, 3, 5}));

  const int n = 3, m = 2;
  double mismatch[9];
  const double columns[] = {3, 1, 4, 4, 2, 4};
  fng3(columns, &n, &m, mismatch);
  std::printf("mismatch(0, 2): %.17g\n", mismatch[2 * n + 0]);
  return 0;
}
