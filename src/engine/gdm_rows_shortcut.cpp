/*
 * Plans the shortcut, gets room for its records in the matrix or a stack buffer, then runs the
 * passes over them; a literal plan or a zero variable count ends it early.
 */
#include "engine/gdm_rows_shortcut.h"

#include "engine/shortcut.h"

namespace orvandel {

GdmPath gdm_shortcut_rows(const ShortcutKernels &kernels, const GdmInput &in, double *self,
                          double *d, bool &domain_error) {
  const ShortcutPlan plan = plan_shortcut(in);
  if (plan.path == GdmPath::literal) return plan.path;
  double stack_buffer[kStackDoubles];
  RecordStore store;
  const int vars = matrix_record_store(in, plan, stack_buffer, d, store);
  if (vars == 0) return GdmPath::literal;
  // Each pass over the whole range at once, on the calling thread.
  domain_error = run_shortcut_passes(
      kernels, in, plan, store, vars, 0, in.n, self, d,
      [](std::ptrdiff_t begin, std::ptrdiff_t end, auto &&work) {
        // An empty range yields false without calling work.
        return begin < end && work(begin, end);
      });
  // Only this path assigns domain_error; both literal returns leave the caller's value untouched.
  return plan.path;
}

}  // namespace orvandel
