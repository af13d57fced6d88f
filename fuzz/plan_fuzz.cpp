// Reading plans: a plan's bytes as sent by anyone. A plan prepared from a
// small drawn table gives fngdm's bits (a rounded plan the rounded
// distance's); the same bytes damaged (bytes changed, cut short, header
// fields rewritten and the checksum made to fit again, or not) are either
// refused or, where the checksum and the fields still hold, swept without
// a read past the plan's size (the bytes lie in a heap block of exactly
// that size, for the sanitizers to watch) and without a write outside the
// block.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "check.h"
#include "dispatch/isa.h"
#include "dispatch/kernel_table.h"
#include "draw.h"
#include "engine/plan_bytes.h"
#include "engine/prepare.h"
#include "engine/rounded.h"
#include "engine/sweep.h"
#include "reference/reference.h"

namespace {

std::vector<unsigned char> prepared(const double *x, int n, int m, int scale, const double *w,
                                    bool rounded) {
  std::uint64_t bound = 0;
  if (!(rounded ? orvandel::rounded_plan_bound(n, m, scale, bound)
                : orvandel::plan_bound(n, m, scale, bound)))
    fuzz_support::fail("no bound for n=%d m=%d", n, m);
  std::vector<std::uint64_t> words((bound + 7) / 8);
  const orvandel::GdmInput in{x, n, m, w, scale};
  unsigned char *buffer = reinterpret_cast<unsigned char *>(words.data());
  if (rounded)
    orvandel::prepare_rounded_plan(in, buffer);
  else
    orvandel::prepare_plan(orvandel::best_isa(), in, buffer,
                           [](std::ptrdiff_t b, std::ptrdiff_t e, auto &&work) {
                             return b < e && work(b, e);
                           });
  orvandel::PlanHeader h;
  std::memcpy(&h, words.data(), sizeof h);
  std::vector<unsigned char> bytes(h.total_bytes);
  std::memcpy(bytes.data(), words.data(), bytes.size());
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const int n = in.ConsumeIntegralInRange<int>(0, 40);
  const int m = in.ConsumeIntegralInRange<int>(0, 12);
  const int scale = in.ConsumeIntegralInRange<int>(0, 4);
  const bool dyadic = in.ConsumeBool();
  const bool rounded = in.ConsumeBool();
  const std::vector<double> x = dyadic ? fuzz_support::draw_dyadic_values(in, std::ptrdiff_t{n} * m)
                                       : fuzz_support::draw_values(in, std::ptrdiff_t{n} * m);
  const std::vector<double> w =
      dyadic ? fuzz_support::draw_dyadic_values(in, m) : fuzz_support::draw_values(in, m);
  std::vector<unsigned char> bytes = prepared(x.data(), n, m, scale, w.data(), rounded);

  // Damage: bytes changed, fields rewritten, the size cut; the checksum
  // made to fit again or left.
  const int changes = in.ConsumeIntegralInRange<int>(0, 4);
  for (int c = 0; c < changes && !bytes.empty(); ++c) {
    const std::size_t at = in.ConsumeIntegralInRange<std::size_t>(0, bytes.size() - 1);
    if (in.ConsumeBool()) {
      bytes[at] = in.ConsumeIntegral<std::uint8_t>();
    } else {
      // A header field (one of its 8-byte words) set to any value.
      const std::size_t word = in.ConsumeIntegralInRange<std::size_t>(0, 7);
      const std::uint64_t value = in.ConsumeIntegral<std::uint64_t>();
      std::memcpy(bytes.data() + 8 * word, &value, sizeof value);
    }
  }
  const std::size_t whole = bytes.size();
  if (in.ConsumeBool() && !bytes.empty())
    bytes.resize(in.ConsumeIntegralInRange<std::size_t>(0, bytes.size()));
  const bool intact = changes == 0 && bytes.size() == whole;
  if (changes > 0 && in.ConsumeBool() && bytes.size() >= sizeof(orvandel::PlanHeader)) {
    orvandel::PlanHeader h;
    std::memcpy(&h, bytes.data(), sizeof h);
    if (h.total_bytes <= bytes.size()) {
      h.checksum = 0;
      std::memcpy(bytes.data(), &h, sizeof h);
      h.checksum = orvandel::plan_checksum(bytes.data(), h.total_bytes);
      std::memcpy(bytes.data(), &h, sizeof h);
    }
  }

  // Exactly the plan's bytes in a heap block of their own (aligned as
  // operator new gives), so any read past them is the sanitizer's to see.
  const std::vector<unsigned char> exact(bytes);
  orvandel::Plan plan;
  const bool accepted = orvandel::read_plan(exact.data(), exact.size(), plan);
  if (intact && !accepted)
    fuzz_support::fail("an intact plan refused (n=%d m=%d scale=%d)", n, m, scale);
  if (!accepted) return 0;

  const std::ptrdiff_t pn = plan.n;
  if (pn > 4096) return 0;  // a rewritten n that still adds up: too big to sweep here
  const double marker = fuzz_support::unused_marker({&x, &w});
  std::vector<double> block(static_cast<std::size_t>(pn * pn) + 1, marker);
  const orvandel::CellBlock cells{0, pn, 0, pn, block.data(), pn > 1 ? pn : 1};
  orvandel::sweep_plan_block(orvandel::best_isa(), plan, cells);
  if (testing_support::bits_of(block.back()) != testing_support::bits_of(marker))
    fuzz_support::fail("a write past the block");

  if (intact) {
    // The intact plan: fngdm's cells off the diagonal, or the rounded
    // distance's from a plan of its own.
    std::vector<double> expected(static_cast<std::size_t>(n) * n, marker);
    bool domain_error = false;
    if (rounded && scale != 3)
      orvandel::gdm_rounded_matrix(orvandel::rounded_kernels(orvandel::best_isa()),
                                   orvandel::GdmInput{x.data(), n, m, w.data(), scale},
                                   expected.data(), domain_error);
    else
      reference::fngdm(x.data(), n, m, scale, w.data(), expected.data());
    for (std::ptrdiff_t e = 0; e < pn * pn; ++e)
      if (e / pn != e % pn && !testing_support::same_bits(expected[e], block[e]))
        fuzz_support::fail("cell %td: plan %a, fngdm %a (n=%d m=%d scale=%d)", e, block[e],
                           expected[e], n, m, scale);
  }
  return 0;
}
