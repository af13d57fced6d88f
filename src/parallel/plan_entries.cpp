// The plan entries of the threaded library: a table prepared once into the
// caller's bytes, and what a plan's bytes hold, told from them alone.
#include <cerrno>
#include <cstdint>

#include "engine/plan_bytes.h"
#include "engine/prepare.h"
#include "orvandel_parallel.h"
#include "parallel/checks.h"
#include "parallel/sweeps.h"

namespace orvandel {

// The switch has no default, so a compiler can warn when a new GdmPath is left out. The return
// after it covers a value outside the enumerators.
int public_method(GdmPath path) {
  switch (path) {
    case GdmPath::literal: return ORVANDEL_METHOD_LITERAL;
    case GdmPath::ordinal_shortcut: return ORVANDEL_METHOD_ORDINAL_SHORTCUT;
    case GdmPath::metric_shortcut: return ORVANDEL_METHOD_METRIC_SHORTCUT;
    case GdmPath::nominal: return ORVANDEL_METHOD_NOMINAL;
    case GdmPath::rounded: return ORVANDEL_METHOD_ROUNDED;
  }
  return ORVANDEL_METHOD_LITERAL;
}

}  // namespace orvandel

extern "C" {

// Each failed check gives EINVAL, whatever code the check itself returned, and leaves *bytes
// untouched. The measure is checked before it is cast to the enum.
int orvandel_plan_size(int measure, int n, int m, int scale, size_t *bytes) {
  using namespace orvandel;
  if (bytes == nullptr || check_measure(measure) || check_table(n, m, 0)) return EINVAL;
  std::uint64_t size = 0;
  if (!plan_bound(static_cast<Measure>(measure), n, m, scale, size) || size > SIZE_MAX)
    return EINVAL;
  *bytes = static_cast<size_t>(size);
  return 0;
}

int orvandel_plan_prepare(int measure, const double *x, int n, int m, int scale, const double *w,
                          void *plan, size_t bytes, int threads) {
  using namespace orvandel;
  if (check_measure(measure) || check_table(n, m, threads)) return EINVAL;
  std::uint64_t needed = 0;
  // The order matters: needed may be compared with bytes only after plan_bound has succeeded. A
  // buffer larger than the bound is accepted; a null or misaligned one is not.
  if (!plan_bound(static_cast<Measure>(measure), n, m, scale, needed) || plan == nullptr ||
      bytes < needed || reinterpret_cast<std::uintptr_t>(plan) % alignof(double) != 0)
    return EINVAL;
  // threads has only been checked by now: this prepare_plan takes no team.
  prepare_plan(static_cast<Measure>(measure), GdmInput{x, n, m, w, scale},
               static_cast<unsigned char *>(plan));
  return 0;
}

// Fills info only after read_plan has accepted the bytes, so on EINVAL the caller's struct keeps
// its old contents.
int orvandel_plan_info(const void *plan, size_t bytes, orvandel_plan_facts *info) {
  using namespace orvandel;
  Plan view;
  if (info == nullptr || !read_plan(plan, bytes, view)) return EINVAL;
  info->measure = static_cast<int>(view.measure);
  info->method = public_method(view.method);
  info->scale = view.scale;
  info->n = static_cast<int>(view.n);
  info->m = static_cast<int>(view.m);
  info->bytes = static_cast<size_t>(view.bytes);
  return 0;
}

}  // extern "C"
