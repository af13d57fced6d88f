/*
 * Turns a table into a sealed plan in the caller's buffer. The scale, and for metric or ordinal
 * data the choice made by plan_shortcut, decide whether the body holds a plain copy, weights plus
 * copy, or grouped records with self-sums. The body is written first, then the header, and sealing
 * comes last because the checksum covers both.
 */
#include "engine/prepare.h"

#include <algorithm>
#include <cstring>

#include "core/coefficient.h"
#include "engine/plan_bytes.h"
#include "engine/rounded_plan.h"
#include "engine/shortcut.h"

namespace orvandel {
namespace {

// 88 / 8 = 11, so offsets past the group table can be counted in doubles.
constexpr std::ptrdiff_t kGroupDoubles = sizeof(PlanGroup) / sizeof(double);

void copy_doubles(double *to, const double *from, std::ptrdiff_t count) {
  // A negative count would turn into a huge size_t.
  if (count > 0) std::memcpy(to, from, static_cast<std::size_t>(count) * sizeof(double));
}

// Every active variable in groups of kShortcutGroup, the last one shorter:
// the records of all groups side by side, the self-sums summed over them.
int build_all_groups(const GdmInput &in, const ShortcutPlan &sp, double *self, PlanGroup *table,
                     double *records) {
  std::ptrdiff_t next = 0, done = 0;
  int g = 0;
  double *at = records;
  while (done < sp.active) {
    const int vars = static_cast<int>(std::min<std::ptrdiff_t>(kShortcutGroup, sp.active - done));
    RecordStore store;
    store.base = at;
    store.per_column = in.n;
    store.length = record_length(sp.path, vars);
    // Sort space past the records of this group, inside the buffer's bound.
    store.scratch = at + in.n * store.length;
    ShortcutGroup group;
    if (!build_group(in, sp, vars, store, &next, group, self, g == 0)) break;
    PlanGroup &out = table[g];
    // Resets the factors past group.vars, which the loop below leaves alone in a shorter last
    // group.
    out = PlanGroup{};
    out.vars = group.vars;
    for (int s = 0; s < group.vars; ++s) out.factor[s] = group.factor[s];
    out.unit = group.unit;
    out.constant = group.constant;
    // The next group's records start where this group's sort space was and overwrite it.
    at += in.n * store.length;
    done += group.vars;
    ++g;
  }
  // With no active variable the loop never runs, so nothing else has written self.
  if (sp.active == 0)
    for (std::ptrdiff_t o = 0; o < in.n; ++o) self[o] = 0.0;
  settle_zero_self_sums(in, self);
  return g;
}

}  // namespace

GdmPath prepare_plan(Measure measure, const GdmInput &in, unsigned char *buffer) {
  // A nominal table under this measure falls through to the plain copy.
  if (measure == Measure::gdm_rounded && in.scale != kNominal) {
    lay_out_rounded(in, buffer);
    seal_plan(buffer);
    return GdmPath::rounded;
  }
  PlanHeader h;
  // Leaves reserved zero, and groups zero for the methods without a group table.
  std::memset(&h, 0, sizeof h);
  h.measure = static_cast<std::int32_t>(measure);
  h.scale = measure == Measure::mismatch ? kNominal : in.scale;
  h.n = static_cast<std::int32_t>(in.n);
  h.m = static_cast<std::int32_t>(in.m);
  double *body = reinterpret_cast<double *>(buffer + sizeof(PlanHeader));
  GdmPath method = GdmPath::nominal;
  if (h.scale == kNominal) {
    copy_doubles(body, in.x, in.n * in.m);
  } else {
    const ShortcutPlan sp = plan_shortcut(in);
    method = sp.path;
    if (method == GdmPath::literal) {
      copy_doubles(body, in.w, in.m);
      copy_doubles(body + in.m, in.x, in.n * in.m);
    } else {
      PlanGroup *table = reinterpret_cast<PlanGroup *>(body + in.n);
      // Rounded up, so one variable more than a full group gives two; the records start after that
      // many table entries.
      const std::ptrdiff_t groups = (sp.active + kShortcutGroup - 1) / kShortcutGroup;
      h.groups = build_all_groups(in, sp, body, table, body + in.n + groups * kGroupDoubles);
    }
  }
  h.method = static_cast<std::int32_t>(method);
  std::memcpy(buffer, &h, sizeof h);
  seal_plan(buffer);
  return method;
}

GdmPath table_method(const GdmInput &in) {
  return in.scale == kNominal ? GdmPath::nominal : plan_shortcut(in).path;
}

}  // namespace orvandel
