// The whole-table shortcut's drivers: groups of variables swept over the
// lower triangle a tile of columns at a time, then the closing pass.
#include "engine/shortcut.h"

#include <algorithm>

#include "engine/methods.h"
#include "engine/walker.h"

namespace orvandel {
namespace {

// Blocks of the mirror: rows by columns of distances, 16 KiB.
inline constexpr std::ptrdiff_t kMirrorRows = 32;
inline constexpr std::ptrdiff_t kMirrorColumns = 64;

}  // namespace

bool sweep_group(const ShortcutKernels &kernels, const GdmInput &in, GdmPath path,
                 const RecordStore &store, const ShortcutGroup &group, std::ptrdiff_t row_begin,
                 std::ptrdiff_t row_end, bool first, const double *self, double *d) {
  const ShortcutTiles tiles{kernels,          path,
                            in.n,             group.vars > 0 ? 1 : 0,
                            group.vars,       &group,
                            store.base,       store.per_column,
                            store.column_step, store.length,
                            first ? nullptr : d, self};
  const Region rows = rows_region(in.n, row_begin, row_end);
  if (self == nullptr) return sweep(tiles, rows, LowerCells{in.n, d});
  return sweep(tiles, rows, MatrixCells{in.n, d, store.record_rows});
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

}  // namespace orvandel
