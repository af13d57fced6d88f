#include "engine/gdm_rows_shortcut.h"

#include <algorithm>
#include <cstdlib>

#include "engine/shortcut.h"

namespace orvandel {

GdmPath gdm_shortcut_rows(const ShortcutKernels &kernels, const GdmInput &in, double *self, std::ptrdiff_t row_begin,
                          std::ptrdiff_t row_end, const RowRunner &runner, double *d,
                          bool &domain_error) {
  const ShortcutPlan plan = plan_shortcut(in);
  if (plan.path == GdmPath::literal) return plan.path;
  const std::ptrdiff_t n = in.n;
  double stack_buffer[kStackDoubles];
  double *heap = nullptr;
  RecordStore store;
  int vars;
  if ((row_begin == 0 && row_end == n) || n <= kStackObjects) {
    // Every cell is this call's to write, or the stack holds the records.
    vars = matrix_record_store(in, plan, stack_buffer, d, store);
    if (vars == 0) return GdmPath::literal;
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
      [&runner](std::ptrdiff_t begin, std::ptrdiff_t end, auto &&work) {
        return runner.run(begin, end, RowWork(work));
      });
  std::free(heap);
  return plan.path;
}

}  // namespace orvandel
