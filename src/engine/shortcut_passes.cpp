// The whole-table shortcut's drivers: groups of variables swept over the
// lower triangle a tile of columns at a time, then the closing pass.
#include "engine/shortcut.h"

#include <algorithm>

#include "platform/kernel_table.h"

namespace orvandel {
namespace {

// Rows the sweep takes at a time: its blocks of distances, 16 KiB, go to
// the cells above the diagonal in runs of that length.
inline constexpr std::ptrdiff_t kSweepRows = 32;
// Blocks of the mirror: rows by columns of distances, 16 KiB.
inline constexpr std::ptrdiff_t kMirrorRows = 32;
inline constexpr std::ptrdiff_t kMirrorColumns = 64;

}  // namespace

bool sweep_group(const ShortcutKernels &kernels, const GdmInput &in, GdmPath path,
                 const RecordStore &store, const ShortcutGroup &group, std::ptrdiff_t row_begin,
                 std::ptrdiff_t row_end, bool first, const double *self, double *d) {
  const std::ptrdiff_t n = in.n;
  const int vars = group.vars;
  const bool ordinal = path == GdmPath::ordinal_shortcut;
  const int tile_rows = vars == 0 ? 0 : ordinal ? vars : vars + 1;
  const double top = static_cast<double>(n - 1);
  const bool close = self != nullptr;
  bool domain_error = false;
  ShortcutTile tile;
  alignas(64) double out[kShortcutLanes];
  // The distances of a block, column by column, for the cells above the
  // diagonal: written in runs once the block is done.
  alignas(64) double block[kShortcutLanes][kSweepRows];
  double factor[kShortcutGroup];
  for (std::ptrdiff_t i0 = row_begin; i0 < row_end; i0 += kSweepRows) {
    const std::ptrdiff_t i1 = std::min(row_end, i0 + kSweepRows);
    const std::ptrdiff_t upper_begin = std::max(i0, store.record_rows);
    for (std::ptrdiff_t k0 = i0 + 1; k0 < n; k0 += kShortcutLanes) {
      const std::ptrdiff_t count = std::min(kShortcutLanes, n - k0);
      for (std::ptrdiff_t t = 0; t < count && tile_rows > 0; ++t) {
        const double *record = store.at(k0 + t);
        for (int s = 0; s < tile_rows; ++s) tile.value[s][t] = record[s];
      }
      for (int s = 0; s < tile_rows; ++s)
        for (std::ptrdiff_t t = count; t < kShortcutLanes; ++t) tile.value[s][t] = 0.0;
      // Rows with a pair in this tile: i < k0 + count - 1.
      const std::ptrdiff_t i_end = std::min(i1, k0 + count - 1);
      for (std::ptrdiff_t i = i0; i < i_end; ++i) {
        const std::ptrdiff_t t0 = i + 1 > k0 ? i + 1 - k0 : 0;
        if (vars == 0) {
          for (std::ptrdiff_t t = t0; t < count; ++t) out[t] = 0.0;
        } else if (ordinal) {
          const double *record = store.at(i);
          kernels.ordinal_row(tile, vars, record, record + vars, group.factor, top, t0, count,
                              out);
        } else {
          const double *record = store.at(i);
          for (int s = 0; s < vars; ++s) factor[s] = group.factor[s] * record[s];
          kernels.metric_row(tile, vars, factor, group.constant - record[vars], group.unit, t0,
                             count, out);
        }
        double *cell = d + i * n + k0;
        if (!first)
          for (std::ptrdiff_t t = t0; t < count; ++t) out[t] += cell[t];
        if (!close) {
          for (std::ptrdiff_t t = t0; t < count; ++t) cell[t] = out[t];
          continue;
        }
        domain_error |=
            kernels.close_row(self[i], self + k0 + t0, out + t0, cell + t0, count - t0);
        if (i >= upper_begin)
          for (std::ptrdiff_t t = t0; t < count; ++t) block[t][i - i0] = cell[t];
      }
      if (close)
        for (std::ptrdiff_t t = 0; t < count; ++t) {
          const std::ptrdiff_t k = k0 + t;
          double *upper = d + k * n + i0;
          const double *from = block[t];
          const std::ptrdiff_t rows = std::min(i_end, k) - i0;
          for (std::ptrdiff_t r = upper_begin - i0; r < rows; ++r) upper[r] = from[r];
        }
    }
  }
  return domain_error;
}

bool close_zero_rows(const ShortcutKernels &kernels, const GdmInput &in, const double *self,
                     std::ptrdiff_t row_begin, std::ptrdiff_t row_end, double *d) {
  return sweep_group(kernels, in, GdmPath::ordinal_shortcut, RecordStore{}, ShortcutGroup{},
                     row_begin, row_end, true, self, d);
}

void mirror_rows(std::ptrdiff_t n, std::ptrdiff_t row_begin, std::ptrdiff_t row_end, double *d) {
  // Each block is read along its rows into a buffer, then written along the
  // columns: both sides in runs, the buffer in the first-level cache.
  alignas(64) double block[kMirrorColumns][kMirrorRows];
  for (std::ptrdiff_t i0 = row_begin; i0 < row_end; i0 += kMirrorRows) {
    const std::ptrdiff_t i1 = std::min(row_end, i0 + kMirrorRows);
    for (std::ptrdiff_t k0 = i0 + 1; k0 < n; k0 += kMirrorColumns) {
      const std::ptrdiff_t k1 = std::min(n, k0 + kMirrorColumns);
      for (std::ptrdiff_t i = i0; i < i1 && i + 1 < k1; ++i) {
        const double *row = d + i * n;
        for (std::ptrdiff_t k = std::max(k0, i + 1); k < k1; ++k) block[k - k0][i - i0] = row[k];
      }
      for (std::ptrdiff_t k = k0; k < k1; ++k) {
        double *upper = d + k * n + i0;
        const double *from = block[k - k0];
        const std::ptrdiff_t rows = std::min(i1, k) - i0;
        for (std::ptrdiff_t r = 0; r < rows; ++r) upper[r] = from[r];
      }
    }
  }
}

int matrix_record_store(const GdmInput &in, const ShortcutPlan &plan, double *stack_buffer,
                        double *d, RecordStore &store) {
  const std::ptrdiff_t n = in.n;
  const int most = static_cast<int>(std::min<std::ptrdiff_t>(
      std::max<std::ptrdiff_t>(plan.active, 1), kShortcutGroup));
  store = RecordStore{};
  if (n <= kStackObjects) {
    store.base = stack_buffer;
    store.per_column = n;
    store.length = record_length(plan.path, most);
    store.scratch = stack_buffer + n * store.length;
    return most;
  }
  // Records packed per columns n - 2, n - 3, ... of the upper triangle, the
  // same number in each, in as few rows from the top as will hold them:
  // the last group's sweep writes every other cell above the diagonal, a
  // mirror those rows. Column n - 1 takes the sort scratch.
  for (int vars = most; vars >= 1; --vars) {
    const std::ptrdiff_t length = record_length(plan.path, vars);
    for (std::ptrdiff_t per_column = 1; per_column * length <= (n - 1) / 2; ++per_column) {
      const std::ptrdiff_t columns = (n + per_column - 1) / per_column;
      if (n - 1 - columns < per_column * length) continue;  // its lowest column is too short
      store.base = d + (n - 2) * n;
      store.per_column = per_column;
      store.column_step = -n;
      store.length = length;
      store.record_rows = per_column * length;
      store.scratch = d + (n - 1) * n;
      return vars;
    }
  }
  return 0;  // not reached for n > kStackObjects
}

GdmPath gdm_shortcut_matrix(Isa isa, const GdmInput &in, double *self, double *d,
                            bool &domain_error) {
  const ShortcutPlan plan = plan_shortcut(in);
  if (plan.path == GdmPath::literal) return plan.path;
  const ShortcutKernels &kernels = shortcut_kernels(isa);
  double stack_buffer[kStackDoubles];
  RecordStore store;
  const int vars = matrix_record_store(in, plan, stack_buffer, d, store);
  if (vars == 0) return GdmPath::literal;
  domain_error = run_shortcut_passes(
      kernels, in, plan, store, vars, 0, in.n, self, d,
      [](std::ptrdiff_t begin, std::ptrdiff_t end, auto &&work) {
        return begin < end && work(begin, end);
      });
  return plan.path;
}

}  // namespace orvandel
