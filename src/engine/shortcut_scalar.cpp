// Plain serial kernels of the whole-table shortcut: one pair at a time.
#include "distance/gdm_closing.h"
#include "engine/shortcut_kernels.h"

namespace orvandel {
namespace {

// Entries of out before t0 stay unwritten. cap belongs to the row's object: with top 3, two
// objects tied in the middle of four have apart 0, so their cap 3 - 1 = 2 wins over 3.
void ordinal_row(const ShortcutTile &tile, int vars, const double *rank, const double *cap,
                 const double *weight, double top, std::ptrdiff_t t0, std::ptrdiff_t count,
                 double *out) {
  for (std::ptrdiff_t t = t0; t < count; ++t) {
    double sum = 0.0;
    for (int j = 0; j < vars; ++j) {
      const double apart = std::fabs(rank[j] - tile.value[j][t]);
      sum += weight[j] * std::fmin(top - apart, cap[j]);
    }
    out[t] = sum;
  }
}

void metric_row(const ShortcutTile &tile, int vars, const double *factor, double rho,
                double unit, std::ptrdiff_t t0, std::ptrdiff_t count, double *out) {
  for (std::ptrdiff_t t = t0; t < count; ++t) {
    double gram = 0.0;
    for (int j = 0; j < vars; ++j) gram += factor[j] * tile.value[j][t];
    // Grouped as in build_group's self-sum, with rho in the place of the constant less the row's
    // B; value[vars] holds B of column t.
    out[t] = ((gram + rho) - tile.value[vars][t]) * unit;
  }
}

// dist may be cross itself: pair t reads its own entry before writing it.
bool close_row(double s_i, const double *s_k, const double *cross, double *dist,
               std::ptrdiff_t count) {
  bool domain_error = false;
  for (std::ptrdiff_t t = 0; t < count; ++t)
    dist[t] = gdm_distance(s_i, s_k[t], cross[t], domain_error);
  return domain_error;
}

}  // namespace

const ShortcutKernels kShortcutScalar = {ordinal_row, metric_row, close_row};

}  // namespace orvandel
