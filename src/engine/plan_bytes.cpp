#include "engine/plan_bytes.h"

#include "engine/rounded_plan.h"
#include "orvandel.h"

#include <climits>
#include <cstddef>
#include <cstring>

namespace orvandel {
namespace {

constexpr char kMagic[8] = {'o', 'r', 'v', 'p', 'l', 'a', 'n', '\0'};
constexpr std::uint64_t kDouble = sizeof(double);

std::uint64_t groups_bound(std::int64_t m) { return static_cast<std::uint64_t>((m + kShortcutGroup - 1) / kShortcutGroup); }

bool counts_fit(std::int64_t n, std::int64_t m) {
  return n >= 0 && m >= 0 && n <= INT_MAX && m <= INT_MAX && n * m <= INT_MAX;
}

std::uint64_t load_word(const unsigned char *p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

}  // namespace

bool plan_bound(std::int64_t n, std::int64_t m, int scale, std::uint64_t &bytes) {
  if (!counts_fit(n, m)) return false;
  const std::uint64_t un = static_cast<std::uint64_t>(n), um = static_cast<std::uint64_t>(m);
  std::uint64_t doubles;
  if (scale == ORVANDEL_NOMINAL) {
    doubles = un * um;
  } else if (scale == ORVANDEL_METRIC || scale == ORVANDEL_ORDINAL) {
    // The shortcut at its largest (ordinal, every weight nonzero) and its
    // sort space; the literal plan, m + n + n * m, is never larger.
    doubles = un + groups_bound(m) * (sizeof(PlanGroup) / kDouble) + 2 * un * um + un;
  } else {
    doubles = um + un + un * um;
  }
  bytes = sizeof(PlanHeader) + doubles * kDouble;
  return true;
}

bool rounded_plan_bound(std::int64_t n, std::int64_t m, int scale, std::uint64_t &bytes) {
  if (scale == ORVANDEL_NOMINAL) return plan_bound(n, m, scale, bytes);
  if (!counts_fit(n, m)) return false;
  bytes = sizeof(PlanHeader) + sizeof(RoundedFields) +
          rounded_bound_doubles(static_cast<std::uint64_t>(n), static_cast<std::uint64_t>(m),
                                scale) *
              kDouble;
  return true;
}

std::uint64_t plan_size_of(const PlanHeader &h, const unsigned char *plan, std::uint64_t available) {
  if (!counts_fit(h.n, h.m)) return 0;
  const std::uint64_t n = static_cast<std::uint64_t>(h.n), m = static_cast<std::uint64_t>(h.m);
  std::uint64_t doubles = 0;
  switch (static_cast<GdmPath>(h.method)) {
    case GdmPath::literal:
      if (h.scale == ORVANDEL_NOMINAL || h.groups != 0) return 0;
      doubles = m + n + n * m;
      break;
    case GdmPath::nominal:
      if (h.scale != ORVANDEL_NOMINAL || h.groups != 0) return 0;
      doubles = n * m;
      break;
    case GdmPath::ordinal_shortcut:
    case GdmPath::metric_shortcut: {
      const GdmPath path = static_cast<GdmPath>(h.method);
      if (h.scale != (path == GdmPath::ordinal_shortcut ? ORVANDEL_ORDINAL : ORVANDEL_METRIC))
        return 0;
      if (h.groups < 0 || static_cast<std::uint64_t>(h.groups) > groups_bound(h.m)) return 0;
      const std::uint64_t table = static_cast<std::uint64_t>(h.groups) * sizeof(PlanGroup);
      if (available < sizeof(PlanHeader) + n * kDouble + table) return 0;
      std::uint64_t vars_total = 0, record_doubles = 0;
      const unsigned char *table_at = plan + sizeof(PlanHeader) + n * kDouble;
      for (std::int32_t g = 0; g < h.groups; ++g) {
        std::int32_t vars;
        std::memcpy(&vars, table_at + g * sizeof(PlanGroup) + offsetof(PlanGroup, vars), sizeof vars);
        if (vars < 1 || vars > kShortcutGroup) return 0;
        vars_total += static_cast<std::uint64_t>(vars);
        record_doubles += n * static_cast<std::uint64_t>(record_length(path, vars));
      }
      if (vars_total > m) return 0;
      doubles = n + table / kDouble + record_doubles;
      break;
    }
    case GdmPath::rounded: {
      if (h.scale == ORVANDEL_NOMINAL || h.groups != 0) return 0;
      if (available < sizeof(PlanHeader) + sizeof(RoundedFields)) return 0;
      RoundedFields fields;
      std::memcpy(&fields, plan + sizeof(PlanHeader), sizeof fields);
      const std::uint64_t arrays = rounded_doubles(fields, h.n, h.m, h.scale);
      if (arrays == UINT64_MAX) return 0;
      doubles = sizeof(RoundedFields) / kDouble + arrays;
      break;
    }
    default:
      return 0;
  }
  return sizeof(PlanHeader) + doubles * kDouble;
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
      const std::uint64_t word = q + s == kField ? 0 : load_word(plan + 8 * (q + s));
      lane[s] = (lane[s] ^ word) * kPrime;
      lane[s] ^= lane[s] >> 29;
    }
  for (; q < words; ++q) {
    const std::uint64_t word = q == kField ? 0 : load_word(plan + 8 * q);
    lane[0] = (lane[0] ^ word) * kPrime;
    lane[0] ^= lane[0] >> 29;
  }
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
  h.total_bytes = plan_size_of(h, plan, UINT64_MAX);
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
      h.byte_order != kPlanByteOrder || h.header_bytes != sizeof(PlanHeader))
    return false;
  if (h.total_bytes > size || h.total_bytes < sizeof(PlanHeader) || h.total_bytes % 8 != 0)
    return false;
  if (!counts_fit(h.n, h.m)) return false;
  const std::uint64_t n = static_cast<std::uint64_t>(h.n), m = static_cast<std::uint64_t>(h.m);
  const unsigned char *body = base + sizeof(PlanHeader);
  const bool shortcut = h.method == static_cast<std::int32_t>(GdmPath::ordinal_shortcut) ||
                        h.method == static_cast<std::int32_t>(GdmPath::metric_shortcut);
  // The group table is read only once it is known to lie within the plan.
  if (h.total_bytes != plan_size_of(h, base, h.total_bytes)) return false;
  if (plan_checksum(base, h.total_bytes) != h.checksum) return false;

  const double *doubles = reinterpret_cast<const double *>(body);
  plan = Plan{};
  plan.method = static_cast<GdmPath>(h.method);
  plan.scale = h.scale;
  plan.n = static_cast<std::ptrdiff_t>(n);
  plan.m = static_cast<std::ptrdiff_t>(m);
  if (plan.method == GdmPath::literal) {
    plan.w = doubles;
    plan.self = doubles + m;
    plan.x = doubles + m + n;
  } else if (plan.method == GdmPath::nominal) {
    plan.x = doubles;
  } else if (shortcut) {
    plan.self = doubles;
    plan.groups = h.groups;
    plan.group = reinterpret_cast<const PlanGroup *>(body + n * kDouble);
    plan.records = doubles + n + static_cast<std::uint64_t>(h.groups) * (sizeof(PlanGroup) / kDouble);
  } else if (plan.method == GdmPath::rounded) {
    RoundedFields fields;
    std::memcpy(&fields, body, sizeof fields);
    view_rounded(fields, plan.n, doubles + sizeof(RoundedFields) / kDouble, plan.rounded);
  }
  return true;
}

}  // namespace orvandel
