// Which way the engine computes a table's distances, asked before computing
// them: hosts tell a long literal run from one the shortcut makes short.
#include <cerrno>

#include "core/gdm_kernels.h"
#include "engine/plan.h"
#include "engine/prepare.h"
#include "orvandel_parallel.h"
#include "parallel/entries.h"

namespace orvandel {
namespace {

int public_method(GdmPath path) {
  switch (path) {
    case GdmPath::literal: return ORVANDEL_METHOD_LITERAL;
    case GdmPath::ordinal_shortcut: return ORVANDEL_METHOD_ORDINAL_SHORTCUT;
    case GdmPath::metric_shortcut: return ORVANDEL_METHOD_METRIC_SHORTCUT;
    case GdmPath::nominal: return ORVANDEL_METHOD_NOMINAL;
    case GdmPath::rounded: break;  // a method asked for, never chosen from the data
  }
  return ORVANDEL_METHOD_LITERAL;
}

}  // namespace
}  // namespace orvandel

extern "C" {

int orvandel_gdm_method(const double *x, int n, int m, int scale, const double *w, int *method) {
  using namespace orvandel;
  if (method == nullptr) return EINVAL;
  if (const int error = check_table(n, m, 0)) return error;
  *method = public_method(table_method(GdmInput{x, n, m, w, scale}));
  return 0;
}

}  // extern "C"
