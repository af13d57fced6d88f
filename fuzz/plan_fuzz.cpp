// Reading plans: a plan's bytes as a hostile peer sends them. A plan is
// prepared from a small drawn table for a drawn measure, then forged the
// way one who knows the format would: header fields, the group table, the
// rounded fields and values set to drawn or telling values (n and m
// swapped, n - 1 for n + 2, a group too wide, a self-sum changed), bytes
// changed, the plan cut short or grown, and the checksum made to fit again
// (it finds damage; it authenticates nothing). The caller's n, layout,
// region, buffer size and thread count are drawn apart from the plan's.
// orvandel_plan_sweep must refuse, or sweep without a read past the plan's
// bytes or a write past the caller's buffer (each lies in a heap block of
// exactly its size, for the sanitizers to watch); an intact plan swept as
// its own n asks gives the exports' bits in every cell of its region.
// orvandel_plan_neighbors, given the same bytes, the caller's n and rows
// and a drawn k, refuses without writing or fills exactly its rows' lists,
// and for an intact plan those are the matrix rows' nearest, in order.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "check.h"
#include "dispatch/isa.h"
#include "dispatch/kernel_table.h"
#include "draw.h"
#include "engine/plan_bytes.h"
#include "engine/rounded.h"
#include "engine/rounded_plan.h"
#include "orvandel_compat.h"
#include "reference/reference.h"

namespace {

using orvandel::PlanHeader;
using orvandel::RoundedFields;

constexpr std::size_t kHeader = sizeof(PlanHeader);

template <typename T>
void put(std::vector<unsigned char> &bytes, std::size_t at, T value) {
  if (at + sizeof value <= bytes.size()) std::memcpy(bytes.data() + at, &value, sizeof value);
}

template <typename T>
T get(const std::vector<unsigned char> &bytes, std::size_t at) {
  T value{};
  if (at + sizeof value <= bytes.size()) std::memcpy(&value, bytes.data() + at, sizeof value);
  return value;
}

// An integer field's forged value: near what it was, the other count, the
// edges of its type, or anything.
std::int64_t forged_count(FuzzedDataProvider &in, std::int64_t was, std::int64_t other) {
  switch (in.ConsumeIntegralInRange<int>(0, 6)) {
    case 0: return was + in.ConsumeIntegralInRange<int>(-2, 2);
    case 1: return other;
    case 2: return 0;
    case 3: return std::numeric_limits<std::int32_t>::max();
    case 4: return -1;
    case 5: return 100000;
    default: return in.ConsumeIntegral<std::int32_t>();
  }
}

double forged_double(FuzzedDataProvider &in, double n) {
  static constexpr double kInf = std::numeric_limits<double>::infinity();
  const double choices[] = {n - 1, n, n + 1, n + 2, n + 3, 0.0, -1.0, kInf,
                            std::numeric_limits<double>::quiet_NaN(), 1e300};
  const int pick = in.ConsumeIntegralInRange<int>(0, 10);
  return pick < 10 ? choices[pick] : fuzz_support::draw_value(in);
}

void forge(FuzzedDataProvider &in, std::vector<unsigned char> &bytes, int n, int m) {
  const int method = get<std::int32_t>(bytes, offsetof(PlanHeader, method));
  const int groups = get<std::int32_t>(bytes, offsetof(PlanHeader, groups));
  switch (in.ConsumeIntegralInRange<int>(0, 9)) {
    case 0:  // n and m
      if (in.ConsumeBool()) {
        put<std::int32_t>(bytes, offsetof(PlanHeader, n), m);
        put<std::int32_t>(bytes, offsetof(PlanHeader, m), n);
      } else {
        const std::size_t at = in.ConsumeBool() ? offsetof(PlanHeader, n) : offsetof(PlanHeader, m);
        put<std::int32_t>(bytes, at, static_cast<std::int32_t>(forged_count(in, n, m)));
      }
      break;
    case 1: {  // measure, method, scale, groups, reserved
      static constexpr std::size_t kFields[] = {
          offsetof(PlanHeader, measure), offsetof(PlanHeader, method), offsetof(PlanHeader, scale),
          offsetof(PlanHeader, groups), offsetof(PlanHeader, reserved)};
      const std::size_t at = kFields[in.ConsumeIntegralInRange<int>(0, 4)];
      put<std::int32_t>(bytes, at, static_cast<std::int32_t>(forged_count(
                                       in, get<std::int32_t>(bytes, at), groups)));
      break;
    }
    case 2:  // the total size
      put<std::uint64_t>(bytes, offsetof(PlanHeader, total_bytes),
                         bytes.size() + 8 * in.ConsumeIntegralInRange<int>(-4, 4));
      break;
    case 3:  // a group's count of variables
      if (method == 1 || method == 2) {
        const int g = in.ConsumeIntegralInRange<int>(0, groups > 0 ? groups - 1 : 0);
        put<std::int32_t>(bytes,
                          kHeader + n * sizeof(double) + g * sizeof(orvandel::PlanGroup) +
                              offsetof(orvandel::PlanGroup, vars),
                          static_cast<std::int32_t>(forged_count(in, 8, 9)));
      }
      break;
    case 4:  // the rounded plan's scalars
      if (method == 4) {
        static constexpr std::size_t kInts[] = {
            offsetof(RoundedFields, outcome), offsetof(RoundedFields, edom),
            offsetof(RoundedFields, ordinal), offsetof(RoundedFields, all_positive)};
        if (in.ConsumeBool()) {
          put<std::int32_t>(bytes, kHeader + kInts[in.ConsumeIntegralInRange<int>(0, 3)],
                            in.ConsumeIntegralInRange<std::int32_t>(-1, 3));
        } else if (in.ConsumeBool()) {
          put<std::int64_t>(bytes, kHeader + offsetof(RoundedFields, active),
                            forged_count(in, m, n));
        } else {
          const std::size_t at = in.ConsumeBool() ? offsetof(RoundedFields, top)
                                                  : offsetof(RoundedFields, n_plus_2);
          put<double>(bytes, kHeader + at, forged_double(in, n));
        }
      }
      break;
    case 5:  // a value anywhere past the header (a self-sum, a record, a weight)
      if (bytes.size() >= kHeader + 8) {
        const std::size_t word = in.ConsumeIntegralInRange<std::size_t>(
            kHeader / 8, bytes.size() / 8 - 1);
        put<double>(bytes, 8 * word, fuzz_support::draw_value(in));
      }
      break;
    case 6:  // any byte
      if (!bytes.empty())
        bytes[in.ConsumeIntegralInRange<std::size_t>(0, bytes.size() - 1)] =
            in.ConsumeIntegral<std::uint8_t>();
      break;
    case 7:  // cut short
      bytes.resize(in.ConsumeIntegralInRange<std::size_t>(0, bytes.size()));
      break;
    case 8:  // grown, the size field following or not
      bytes.resize(bytes.size() + 8 * in.ConsumeIntegralInRange<std::size_t>(1, 64), 0);
      if (in.ConsumeBool())
        put<std::uint64_t>(bytes, offsetof(PlanHeader, total_bytes), bytes.size());
      break;
    default:  // another version or byte order
      put<std::uint32_t>(bytes, in.ConsumeBool() ? offsetof(PlanHeader, version)
                                                 : offsetof(PlanHeader, byte_order),
                         in.ConsumeIntegral<std::uint32_t>());
      break;
  }
}

void reseal(std::vector<unsigned char> &bytes) {
  if (bytes.size() < kHeader) return;
  const std::uint64_t total = get<std::uint64_t>(bytes, offsetof(PlanHeader, total_bytes));
  if (total > bytes.size() || total < kHeader) return;
  put<std::uint64_t>(bytes, offsetof(PlanHeader, checksum), 0);
  put<std::uint64_t>(bytes, offsetof(PlanHeader, checksum),
                     orvandel::plan_checksum(bytes.data(), total));
}

int stop_now(void *, long long, long long) { return 1; }

// The whole matrix the intact plan stands for, as the exports write it.
std::vector<double> expected_matrix(int measure, const std::vector<double> &x, int n, int m,
                                    int scale, const std::vector<double> &w, double marker) {
  std::vector<double> d(static_cast<std::size_t>(n) * n, marker);
  if (measure == ORVANDEL_MISMATCH) {
    reference::fng3(x.data(), n, m, d.data());
  } else if (measure == ORVANDEL_GDM_ROUNDED && scale != 3) {
    bool domain_error = false;
    orvandel::gdm_rounded_matrix(orvandel::kernel_set(orvandel::best_isa()).rounded,
                                 orvandel::GdmInput{x.data(), n, m, w.data(), scale}, d.data(),
                                 domain_error);
  } else {
    reference::fngdm(x.data(), n, m, scale, w.data(), d.data());
  }
  return d;
}

// Where the layout puts cell (r, c) of the region, or -1.
std::ptrdiff_t place(int layout, std::ptrdiff_t n, int r0, int r1, int c0, int c1, long long ld,
                     std::ptrdiff_t r, std::ptrdiff_t c) {
  if (layout == ORVANDEL_SQUARE) {
    const std::ptrdiff_t i = r < c ? r : c;
    return i >= r0 && i < r1 && r != c ? c * n + r : -1;
  }
  if (layout == ORVANDEL_CONDENSED)
    return r < c && r >= r0 && r < r1 ? r * n - r * (r + 1) / 2 + (c - r - 1) : -1;
  return r >= r0 && r < r1 && c >= c0 && c < c1 && r != c ? (c - c0) * ld + (r - r0) : -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const int n = in.ConsumeIntegralInRange<int>(0, 40);
  const int m = in.ConsumeIntegralInRange<int>(0, 12);
  const int scale = in.ConsumeIntegralInRange<int>(0, 4);
  const int measure = in.ConsumeIntegralInRange<int>(ORVANDEL_GDM, ORVANDEL_MISMATCH);
  const bool dyadic = in.ConsumeBool();
  const std::vector<double> x = dyadic ? fuzz_support::draw_dyadic_values(in, std::ptrdiff_t{n} * m)
                                       : fuzz_support::draw_values(in, std::ptrdiff_t{n} * m);
  const std::vector<double> w =
      dyadic ? fuzz_support::draw_dyadic_values(in, m) : fuzz_support::draw_values(in, m);
  std::size_t bound = 0;
  if (orvandel_plan_size(measure, n, m, scale, &bound) != 0)
    fuzz_support::fail("no plan size for n=%d m=%d", n, m);
  std::vector<std::uint64_t> words(bound / 8 + 1);
  if (orvandel_plan_prepare(measure, x.data(), n, m, scale, w.data(), words.data(), bound, 1) != 0)
    fuzz_support::fail("a plan not prepared (n=%d m=%d)", n, m);
  std::uint64_t total = 0;
  std::memcpy(&total, reinterpret_cast<const char *>(words.data()) + 16, sizeof total);
  std::vector<unsigned char> bytes(total);
  std::memcpy(bytes.data(), words.data(), total);

  const int forgeries = in.ConsumeIntegralInRange<int>(0, 3);
  for (int f = 0; f < forgeries; ++f) forge(in, bytes, n, m);
  if (in.ConsumeIntegralInRange<int>(0, 7) != 0) reseal(bytes);
  const bool intact = bytes.size() == total && std::memcmp(bytes.data(), words.data(), total) == 0;

  // The caller's side, drawn apart from the plan's.
  int caller_n = n;
  switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: caller_n = get<std::int32_t>(bytes, offsetof(PlanHeader, n)); break;
    case 1: caller_n = in.ConsumeIntegralInRange<int>(-1, 64); break;
    default: break;
  }
  const int layout = in.ConsumeIntegralInRange<int>(0, 4);
  const int span = caller_n > 0 && caller_n < 4096 ? caller_n : 64;
  int r0 = in.ConsumeIntegralInRange<int>(-1, span), r1 = in.ConsumeIntegralInRange<int>(-1, span + 1);
  int c0 = in.ConsumeIntegralInRange<int>(-1, span), c1 = in.ConsumeIntegralInRange<int>(-1, span + 1);
  if (in.ConsumeBool()) r0 = 0, r1 = span, c0 = 0, c1 = span;
  const long long ld = in.ConsumeBool() ? (r1 - r0 > 1 ? r1 - r0 : 1)
                                        : in.ConsumeIntegralInRange<long long>(-1, 2 * span);
  std::size_t needed = 0;
  const std::size_t sn = static_cast<std::size_t>(span);
  if (layout == ORVANDEL_SQUARE) needed = sn * sn;
  if (layout == ORVANDEL_CONDENSED && r1 > 0 && r1 <= span)
    needed = static_cast<std::size_t>(r1) * sn - static_cast<std::size_t>(r1) * (r1 + 1) / 2;
  if (layout == ORVANDEL_BLOCK && ld > 0 && c1 > c0 && r1 > r0)
    needed = static_cast<std::size_t>((c1 - c0 - 1) * ld + (r1 - r0));
  const std::size_t count = in.ConsumeBool() ? needed : in.ConsumeIntegralInRange<std::size_t>(0, sn * sn + 1);
  const int threads = in.ConsumeIntegralInRange<int>(0, 2);
  const bool stop = in.ConsumeIntegralInRange<int>(0, 15) == 0;

  // Exactly the plan's bytes and the caller's doubles, each a heap block of
  // its own, so that any read or write past them is the sanitizer's to see.
  const std::vector<unsigned char> exact(bytes);
  const double marker = fuzz_support::unused_marker({&x, &w});
  std::vector<double> out(count, marker);
  errno = 0;
  const int status = orvandel_plan_sweep(exact.data(), exact.size(), caller_n, layout, r0, r1, c0,
                                         c1, count > 0 ? out.data() : nullptr, ld, count, threads,
                                         stop ? stop_now : nullptr, nullptr);
  if (status != 0 && status != EINVAL && status != ENOMEM && status != ECANCELED)
    fuzz_support::fail("status %d", status);
  if (status == EINVAL || status == ENOMEM)
    for (double v : out)
      if (testing_support::bits_of(v) != testing_support::bits_of(marker))
        fuzz_support::fail("a refused sweep wrote (status %d)", status);
  if (orvandel_plan_condensed_rows(exact.data(), exact.size(), 0, 1, out.data()) != EINVAL)
    fuzz_support::fail("the condensed rows entry took a plan");
  orvandel_plan_facts facts;
  const bool read = orvandel_plan_info(exact.data(), exact.size(), &facts) == 0;
  if (intact && !read) fuzz_support::fail("an intact plan refused (n=%d m=%d scale=%d)", n, m, scale);
  if (intact && read && (facts.n != n || facts.m != m || facts.measure != measure))
    fuzz_support::fail("an intact plan's facts");

  // The neighbour lists of the caller's rows, each list entry in a block of
  // exactly the rows' k entries. Every row's list reads all n objects (the
  // literal order their n self-sums), so a plan of millions of objects
  // (m = 0 makes any n agree with a short plan) is left to the sweeps,
  // whose buffers bound what they read.
  const int k = in.ConsumeIntegralInRange<int>(-1, span + 1);
  const std::size_t entries =
      r1 > r0 && r0 >= 0 && k > 0 ? static_cast<std::size_t>(r1 - r0) * static_cast<std::size_t>(k)
                                  : 0;
  std::vector<long long> index(entries, -5);
  std::vector<double> distance(entries, marker);
  const int listed = caller_n > 4096 ? EINVAL : orvandel_plan_neighbors(
      exact.data(), exact.size(), caller_n, r0, r1, k, entries > 0 ? index.data() : nullptr,
      entries > 0 ? distance.data() : nullptr, threads, stop ? stop_now : nullptr, nullptr);
  if (listed != 0 && listed != EINVAL && listed != ENOMEM && listed != ECANCELED)
    fuzz_support::fail("neighbours: status %d", listed);
  if (listed == EINVAL || listed == ENOMEM)
    for (std::size_t e = 0; e < entries; ++e)
      if (index[e] != -5 || testing_support::bits_of(distance[e]) != testing_support::bits_of(marker))
        fuzz_support::fail("refused neighbours written (status %d)", listed);
  if (listed == 0 && (!read || facts.n != caller_n || k < 1 || k >= caller_n))
    fuzz_support::fail("neighbours of a plan or k that does not fit (k=%d n=%d)", k, caller_n);

  if (!intact || caller_n != n) return 0;
  const std::vector<double> d = expected_matrix(measure, x, n, m, scale, w, marker);
  // Each row's list: the row's cells sorted by distance, NaN last, ties to
  // the lower index.
  if (listed == 0 && !stop)
    for (int i = r0; i < r1; ++i) {
      std::vector<int> order;
      for (int o = 0; o < n; ++o)
        if (o != i) order.push_back(o);
      auto cell = [&](int o) { return d[static_cast<std::size_t>(o) * n + i]; };
      std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        if (std::isnan(cell(a))) return false;
        return std::isnan(cell(b)) || cell(a) < cell(b);
      });
      for (int r = 0; r < k; ++r) {
        const std::size_t e = static_cast<std::size_t>(i - r0) * k + r;
        const int want = order[static_cast<std::size_t>(r)];
        if (index[e] != want || !testing_support::same_bits(distance[e], cell(want)))
          fuzz_support::fail("row %d rank %d: %lld at %a, expected %d at %a (measure %d n=%d m=%d "
                             "scale=%d k=%d)",
                             i, r, index[e], distance[e], want, cell(want), measure, n, m, scale, k);
      }
    }

  // The intact plan swept as its own n asks: every cell of the region as
  // the exports give it.
  if (status != 0) return 0;
  for (std::ptrdiff_t c = 0; c < n; ++c)
    for (std::ptrdiff_t r = 0; r < n; ++r) {
      const std::ptrdiff_t at = place(layout, n, r0, r1, c0, c1, ld, r, c);
      if (at < 0) continue;
      const double want = d[static_cast<std::size_t>(c * n + r)];
      const double got = out[static_cast<std::size_t>(at)];
      if (!testing_support::same_bits(want, got))
        fuzz_support::fail("cell (%td, %td): swept %a, exports %a (measure %d n=%d m=%d scale=%d "
                           "layout %d)",
                           r, c, got, want, measure, n, m, scale, layout);
    }
  return 0;
}
