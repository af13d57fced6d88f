#include "engine/plan_bytes.h"

#include <climits>
#include <cstddef>
#include <cstring>

#include "core/coefficient.h"
#include "engine/rounded_plan.h"
#include "engine/shortcut.h"

namespace orvandel {
namespace {

constexpr char kMagic[8] = {'o', 'r', 'v', 'p', 'l', 'a', 'n', '\0'};
constexpr std::uint64_t kDouble = sizeof(double);

std::uint64_t groups_bound(std::int64_t m) {
  return static_cast<std::uint64_t>((m + kShortcutGroup - 1) / kShortcutGroup);
}

bool counts_fit(std::int64_t n, std::int64_t m) {
  // Both counts are bounded before they are multiplied, so the product stays below 2^62 and cannot
  // overflow.
  return n >= 0 && m >= 0 && n <= INT_MAX && m <= INT_MAX && n * m <= INT_MAX;
}

std::uint64_t load_word(const unsigned char *p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// What a plan's fields say it is, each read from the bytes once.
struct Described {
  std::uint64_t bytes = 0;  // 0: the fields describe no plan
  int last_vars = 0;        // shortcuts
  RoundedFields fields{};   // rounded
};

// The size of the plan the header describes, with the group table of a
// shortcut and the fields of a rounded plan read from within `available`
// bytes of plan. Every field that follows from others is held to them.
Described describe(const PlanHeader &h, const unsigned char *plan, std::uint64_t available) {
  Described d;
  if (!counts_fit(h.n, h.m)) return d;
  const std::uint64_t n = static_cast<std::uint64_t>(h.n), m = static_cast<std::uint64_t>(h.m);
  const Measure measure = static_cast<Measure>(h.measure);
  if (measure != Measure::gdm && measure != Measure::gdm_rounded && measure != Measure::mismatch)
    return d;
  std::uint64_t doubles = 0;
  switch (static_cast<GdmPath>(h.method)) {
    case GdmPath::literal:
      if (measure != Measure::gdm || h.scale == kNominal || h.groups != 0) return d;
      doubles = m + n * m;
      break;
    case GdmPath::nominal:
      // The mismatch's plan and the nominal scale's of either distance.
      if (h.scale != kNominal || h.groups != 0) return d;
      doubles = n * m;
      break;
    case GdmPath::ordinal_shortcut:
    case GdmPath::metric_shortcut: {
      const GdmPath path = static_cast<GdmPath>(h.method);
      if (measure != Measure::gdm || n < 2) return d;
      if (h.scale != (path == GdmPath::ordinal_shortcut ? kOrdinal : kMetric)) return d;
      if (h.groups < 0 || static_cast<std::uint64_t>(h.groups) > groups_bound(h.m)) return d;
      const std::uint64_t table = static_cast<std::uint64_t>(h.groups) * sizeof(PlanGroup);
      if (available < sizeof(PlanHeader) + n * kDouble + table) return d;
      const unsigned char *table_at = plan + sizeof(PlanHeader) + n * kDouble;
      std::uint64_t vars_total = 0, record_doubles = 0;
      for (std::int32_t g = 0; g < h.groups; ++g) {
        std::int32_t vars;
        std::memcpy(&vars, table_at + g * sizeof(PlanGroup) + offsetof(PlanGroup, vars),
                    sizeof vars);
        // Prepare fills every group but the last.
        if (vars < 1 || vars > kShortcutGroup || (g + 1 < h.groups && vars != kShortcutGroup))
          return d;
        vars_total += static_cast<std::uint64_t>(vars);
        record_doubles += n * static_cast<std::uint64_t>(record_length(path, vars));
        d.last_vars = vars;
      }
      if (vars_total > m) return d;
      doubles = n + table / kDouble + record_doubles;
      break;
    }
    case GdmPath::rounded: {
      if (measure != Measure::gdm_rounded || h.scale == kNominal || h.groups != 0) return d;
      if (available < sizeof(PlanHeader) + sizeof(RoundedFields)) return d;
      std::memcpy(&d.fields, plan + sizeof(PlanHeader), sizeof d.fields);
      const std::uint64_t arrays = rounded_doubles(d.fields, h.n, h.m, h.scale);
      if (arrays == UINT64_MAX) return d;
      doubles = sizeof(RoundedFields) / kDouble + arrays;
      break;
    }
    default:
      return d;
  }
  d.bytes = sizeof(PlanHeader) + doubles * kDouble;
  return d;
}

// Values that follow from the others: a shortcut's self-sums from its
// records (the closed form with k = i, exact, so any rounding mode forms
// them alike but for the sign of a zero), a rounded plan's flag that every
// self-sum is positive, its ordinal ranks and caps the integers they are.
bool values_consistent(const Plan &plan) {
  if (plan.method == GdmPath::ordinal_shortcut || plan.method == GdmPath::metric_shortcut) {
    const bool ordinal = plan.method == GdmPath::ordinal_shortcut;
    for (std::ptrdiff_t o = 0; o < plan.n; ++o) {
      double self = 0.0;
      const double *base = plan.records;
      for (int g = 0; g < plan.groups; ++g) {
        const int vars = group_vars(plan.groups, plan.last_vars, g);
        const std::ptrdiff_t length = record_length(plan.method, vars);
        const double *record = base + o * length;
        const double share = ordinal ? ordinal_self_share(plan.group[g], vars, record)
                                     : metric_self_share(plan.group[g], vars, record);
        self = g == 0 ? share : self + share;
        base += plan.n * length;
      }
      const double stored = plan.self[o];
      if (!(stored == self)) return false;  // +0 and -0 alike
    }
    return true;
  }
  if (plan.method == GdmPath::rounded && plan.rounded.outcome == RoundedOutcome::pairs) {
    const RoundedPlan &r = plan.rounded;
    bool positive = true;
    for (std::ptrdiff_t o = 0; o < plan.n; ++o) positive &= r.self_dd[o].hi > 0.0;
    if (positive != r.all_positive) return false;
    // The ordinal ranks and caps are the integers the exact closing counts
    // with: r = lt + le - 1 in [0, 2n - 2], cap in [0, n].
    if (r.ordinal) {
      const double top_rank = 2.0 * static_cast<double>(plan.n - 1);
      const double top_cap = static_cast<double>(plan.n);
      for (std::ptrdiff_t e = 0; e < r.active * plan.n; ++e) {
        const double rank = r.rank[e], cap = r.cap[e];
        if (!(rank >= 0.0 && rank <= top_rank && rank == static_cast<double>(static_cast<std::int64_t>(rank))))
          return false;
        if (!(cap >= 0.0 && cap <= top_cap && cap == static_cast<double>(static_cast<std::int64_t>(cap))))
          return false;
      }
    }
  }
  return true;
}

}  // namespace

bool plan_bound(Measure measure, std::int64_t n, std::int64_t m, int scale, std::uint64_t &bytes) {
  if (!counts_fit(n, m)) return false;
  const std::uint64_t un = static_cast<std::uint64_t>(n), um = static_cast<std::uint64_t>(m);
  std::uint64_t doubles;
  if (measure == Measure::mismatch || scale == kNominal) {
    doubles = un * um;
  } else if (measure == Measure::gdm_rounded) {
    doubles = sizeof(RoundedFields) / kDouble + rounded_bound_doubles(un, um, scale);
  } else if (measure != Measure::gdm) {
    return false;
  } else if (scale == kMetric || scale == kOrdinal) {
    // The shortcut at its largest (ordinal, every weight nonzero) and its
    // sort space; the literal plan, m + n * m, is never larger.
    doubles = un + groups_bound(m) * (sizeof(PlanGroup) / kDouble) + 2 * un * um + un;
  } else {
    doubles = um + un * um;
  }
  bytes = sizeof(PlanHeader) + doubles * kDouble;
  return true;
}

std::uint64_t plan_checksum(const unsigned char *plan, std::uint64_t total_bytes) {
  // Four independent multiply-xor lanes over the 8-byte words, the checksum
  // field taken as zero, folded together at the end.
  constexpr std::uint64_t kPrime = 0x9E3779B97F4A7C15ull;
  constexpr std::uint64_t kField = offsetof(PlanHeader, checksum) / 8;
  std::uint64_t lane[4] = {1, 2, 3, 4};
  const std::uint64_t words = total_bytes / 8;
  std::uint64_t q = 0;
  for (; q + 4 <= words; q += 4)
    for (int s = 0; s < 4; ++s) {
      // The checksum's own word counts as zero, so the result is the same before and after it is
      // stored.
      const std::uint64_t word = q + s == kField ? 0 : load_word(plan + 8 * (q + s));
      lane[s] = (lane[s] ^ word) * kPrime;
      lane[s] ^= lane[s] >> 29;
    }
  // Up to three words are left over, and they go to lane 0: of 10 words, 8 and 9 come here.
  for (; q < words; ++q) {
    const std::uint64_t word = q == kField ? 0 : load_word(plan + 8 * q);
    lane[0] = (lane[0] ^ word) * kPrime;
    lane[0] ^= lane[0] >> 29;
  }
  // Starting from the length makes it part of the checksum.
  std::uint64_t h = total_bytes;
  for (int s = 0; s < 4; ++s) {
    h = (h ^ lane[s]) * kPrime;
    h ^= h >> 31;
  }
  return h;
}

void seal_plan(unsigned char *plan) {
  PlanHeader h;
  std::memcpy(&h, plan, sizeof h);
  std::memcpy(h.magic, kMagic, sizeof kMagic);
  h.version = kPlanVersion;
  h.byte_order = kPlanByteOrder;
  h.header_bytes = sizeof(PlanHeader);
  h.reserved = 0;
  h.total_bytes = describe(h, plan, UINT64_MAX).bytes;
  h.checksum = 0;
  std::memcpy(plan, &h, sizeof h);
  h.checksum = plan_checksum(plan, h.total_bytes);
  std::memcpy(plan, &h, sizeof h);
}

bool read_plan(const void *bytes, std::uint64_t size, Plan &plan) {
  if (bytes == nullptr || size < sizeof(PlanHeader)) return false;
  if (reinterpret_cast<std::uintptr_t>(bytes) % alignof(double) != 0) return false;
  const unsigned char *base = static_cast<const unsigned char *>(bytes);
  PlanHeader h;
  std::memcpy(&h, base, sizeof h);
  if (std::memcmp(h.magic, kMagic, sizeof kMagic) != 0 || h.version != kPlanVersion ||
      h.byte_order != kPlanByteOrder || h.header_bytes != sizeof(PlanHeader) || h.reserved != 0)
    return false;
  if (h.total_bytes > size || h.total_bytes < sizeof(PlanHeader) || h.total_bytes % 8 != 0)
    return false;
  // The group table and the rounded fields are read only once they are
  // known to lie within the plan, and only here.
  const Described d = describe(h, base, h.total_bytes);
  if (d.bytes == 0 || h.total_bytes != d.bytes) return false;
  if (plan_checksum(base, h.total_bytes) != h.checksum) return false;

  const std::uint64_t n = static_cast<std::uint64_t>(h.n), m = static_cast<std::uint64_t>(h.m);
  const unsigned char *body = base + sizeof(PlanHeader);
  const double *doubles = reinterpret_cast<const double *>(body);
  Plan view;
  view.measure = static_cast<Measure>(h.measure);
  view.method = static_cast<GdmPath>(h.method);
  view.scale = h.scale;
  view.n = static_cast<std::ptrdiff_t>(n);
  view.m = static_cast<std::ptrdiff_t>(m);
  view.bytes = h.total_bytes;
  switch (view.method) {
    case GdmPath::literal:
      view.w = doubles;
      view.x = doubles + m;
      break;
    case GdmPath::nominal:
      view.x = doubles;
      break;
    case GdmPath::ordinal_shortcut:
    case GdmPath::metric_shortcut:
      view.self = doubles;
      view.groups = h.groups;
      view.last_vars = d.last_vars;
      view.group = reinterpret_cast<const PlanGroup *>(body + n * kDouble);
      view.records =
          doubles + n + static_cast<std::uint64_t>(h.groups) * (sizeof(PlanGroup) / kDouble);
      break;
    case GdmPath::rounded:
      view_rounded(d.fields, view.n, doubles + sizeof(RoundedFields) / kDouble, view.rounded);
      break;
  }
  if (!values_consistent(view)) return false;
  plan = view;
  return true;
}

}  // namespace orvandel
