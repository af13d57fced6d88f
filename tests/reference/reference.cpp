/*
 * Computes the distance matrices and a pairwise comparison statistic with plain scalar loops, so
 * that results can be checked against simple code. Tables and matrices are stored by column, and
 * cell turns 1-based indices into offsets. fngdm sends scale 3 to a mismatch count; for other
 * scales it first sums each object's squared coefficients from GDM_a, then combines those sums
 * with a cross sum per pair. Callers own every array, and the sums are in a buffer freed before
 * return.
 */
#include "reference/reference.h"

#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace reference {
namespace {

// Building the NaN from fixed bits gives one known pattern, which bitwise comparisons can rely on.
double quiet_nan() {
  const std::uint64_t bits = 0x7FF8000000000000ull;
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// Widened before the multiplication, so large tables do not overflow int. Row 2, column 3 with n =
// 4 gives 2 * 4 + 1 = 9.
std::ptrdiff_t cell(int row, int column, int n) {  // 1-based
  return static_cast<std::ptrdiff_t>(column - 1) * n + (row - 1);
}

// Nominal pair (i, k): the exact mismatch count.
int mismatches(const double *x, int n, int m, int i, int k) {
  int count = 0;
  // Written as not-equal through ==, so a NaN counts as a mismatch even against another NaN.
  for (int j = 1; j <= m; ++j)
    if (!(x[cell(i, j, n)] == x[cell(k, j, n)])) ++count;
  return count;
}

void nominal_gdm(const double *x, int n, int m, double *d) {
  if (n <= 0) return;
  for (int i = 1; i <= n; ++i) {
    for (int k = 1; k <= i; ++k) {
      // Stays 0 on the diagonal and, when there are no variables, for every pair.
      double s = 0.0;
      if (k != i && m >= 1)
        s = static_cast<double>(mismatches(x, n, m, i, k)) / static_cast<double>(m);
      d[cell(k, i, n)] = s;
      d[cell(i, k, n)] = s;
    }
  }
}

}  // namespace

// With scale 2 a NaN fails both comparisons and yields -1 in either direction, so swapping i and l
// does not always flip the sign.
double GDM_a(int i, int l, int j, const double *x, int scale, int n) {
  const double a = x[cell(i, j, n)];
  const double b = x[cell(l, j, n)];
  switch (scale) {
    case 1: return a - b;
    case 2:
      if (a > b) return 1.0;
      if (a == b) return 0.0;
      return -1.0;
    case 3: return a == b ? 1.0 : -1.0;
    default: return quiet_nan();
  }
}

void fngdm(const double *x, int n, int m, int scale, const double *w, double *d) {
  if (scale == 3) {
    nominal_gdm(x, n, m, d);
    return;
  }
  if (n <= 0) return;
  double *self = static_cast<double *>(std::malloc(sizeof(double) * static_cast<std::size_t>(n)));
  if (self == nullptr) {
    // Without the buffer every off-diagonal cell becomes NaN; the diagonal stays untouched, as on
    // the normal path.
    for (int c = 1; c <= n; ++c)
      for (int r = 1; r <= n; ++r)
        if (r != c) d[cell(r, c, n)] = quiet_nan();
    errno = ENOMEM;
    return;
  }
  for (int i = 1; i <= n; ++i) {
    double s = 0.0;
    for (int j = 1; j <= m; ++j)
      for (int l = 1; l <= n; ++l) {
        const double a = GDM_a(i, l, j, x, scale, n);
        s = s + (w[j - 1] * a) * a;
      }
    self[i - 1] = s;
  }
  if (n == 1) {
    std::free(self);
    return;
  }
  // For x = {0, 1, 2} with weight 1 the self-sums are 5, 2, 5. The first pair has cross = -1 + 2 =
  // 1, so its distance is 0.5 - 1 / (2 * sqrt(10)), about 0.342.
  for (int i = 1; i <= n - 1; ++i) {
    for (int k = i + 1; k <= n; ++k) {
      double cross = 0.0;
      if (m >= 1) {
        for (int j = 1; j <= m; ++j) {
          double t = GDM_a(i, k, j, x, scale, n) * w[j - 1];
          t = t * GDM_a(k, i, j, x, scale, n);
          cross = cross + t;
        }
        for (int j = 1; j <= m; ++j)
          for (int l = 1; l <= n; ++l) {
            if (l == k || l == i) continue;
            double t = GDM_a(i, l, j, x, scale, n) * w[j - 1];
            t = t * GDM_a(k, l, j, x, scale, n);
            cross = cross + t;
          }
      }
      const double product = self[i - 1] * self[k - 1];
      // The negated test catches NaN as well as negative products. A zero product passes, so 0 / 0
      // gives NaN without EDOM.
      if (!(product >= 0.0)) errno = EDOM;
      const double r = std::sqrt(product);
      const double distance = 0.5 - cross / (r + r);
      d[cell(k, i, n)] = distance;
      d[cell(i, k, n)] = distance;
    }
  }
  std::free(self);
}

// With m = 0 the pairs become 0 / 0, so NaN, where nominal_gdm gives 0.
void fng3(const double *x, int n, int m, double *d) {
  if (n <= 0) return;
  for (int i = 1; i <= n; ++i)
    for (int k = 1; k <= n; ++k) {
      if (k == i) {
        d[cell(k, i, n)] = 0.0;
        continue;
      }
      int matches = 0;
      if (m >= 1)
        for (int j = 1; j <= m; ++j)
          if (x[cell(i, j, n)] == x[cell(k, j, n)]) ++matches;
      // m - matches in integers: the mismatch count, so identical objects
      // give +0 under every rounding mode, as fngdm's nominal path does.
      d[cell(k, i, n)] = static_cast<double>(m - matches) / static_cast<double>(m);
    }
}

// For x = {1, 3} and y = {2, 3}, greater = 2, ties = 1 and pairs = 4, so the result is 4 / 3 - 1 =
// 1 / 3.
void fng2(const double *x, int nx, const double *y, int ny, double *out) {
  std::int64_t greater = 0, ties = 0;
  for (int i = 0; i < nx; ++i)
    for (int j = 0; j < ny; ++j) {
      if (y[j] > x[i]) ++greater;
      if (x[i] == y[j]) ++ties;
    }
  if (nx <= 0 || ny <= 0) {
    *out = 0.0;
    return;
  }
  const std::int64_t pairs = static_cast<std::int64_t>(nx) * ny;
  if (pairs == ties) {
    *out = 0.0;
    return;
  }
  const double q = (2.0 * static_cast<double>(greater)) /
                   static_cast<double>(pairs - ties);
  *out = q - 1.0;
}

}  // namespace reference
