#include "parallel/shortcut_range.h"

#include <algorithm>
#include <cstdlib>

#include "parallel/row_scheduler.h"
#include "platform/kernel_table.h"

namespace orvandel {
namespace {

// Rows a thread takes at a time: each chunk fills the column tiles once for
// all of its rows.
inline constexpr std::ptrdiff_t kShortcutChunk = 64;
// Cells of the range per thread at least: starting a thread costs about as
// much as the shortcut spends on half a million cells.
inline constexpr std::ptrdiff_t kCellsPerThread = std::ptrdiff_t{1} << 20;

}  // namespace

GdmPath gdm_shortcut_range(Isa isa, const GdmInput &in, double *self, std::ptrdiff_t row_begin,
                           std::ptrdiff_t row_end, int team, double *d, bool &domain_error) {
  const ShortcutPlan plan = plan_shortcut(in);
  if (plan.path == GdmPath::literal) return plan.path;
  const ShortcutKernels &kernels = shortcut_kernels(isa);
  const std::ptrdiff_t n = in.n;
  const std::ptrdiff_t cells = 2 * (row_end - row_begin) * n;
  team = static_cast<int>(std::max<std::ptrdiff_t>(
      1, std::min<std::ptrdiff_t>(team, cells / kCellsPerThread)));
  double stack_buffer[kStackDoubles];
  double *heap = nullptr;
  RecordStore store;
  int vars;
  if ((row_begin == 0 && row_end == n) || n <= kStackObjects) {
    // Every cell is this call's to write, or the stack holds the records.
    vars = matrix_record_store(in, plan, stack_buffer, d, store);
  } else {
    vars = static_cast<int>(std::min<std::ptrdiff_t>(std::max<std::ptrdiff_t>(plan.active, 1),
                                                      kShortcutGroup));
    const std::ptrdiff_t length = record_length(plan.path, vars);
    heap = static_cast<double *>(
        std::malloc(sizeof(double) * static_cast<std::size_t>(n * length + n)));
    if (heap == nullptr) return GdmPath::literal;
    store.base = heap;
    store.per_column = n;
    store.length = length;
    store.scratch = heap + n * length;
  }
  domain_error = run_shortcut_passes(
      kernels, in, plan, store, vars, row_begin, row_end, self, d,
      [team](std::ptrdiff_t begin, std::ptrdiff_t end, auto &&work) {
        return run_row_chunks(team, begin, end, kShortcutChunk, work);
      });
  std::free(heap);
  return plan.path;
}

}  // namespace orvandel
