// The exported GDM_a against the literal reference, any scale code.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "check.h"
#include "draw.h"
#include "orvandel.h"
#include "reference/reference.h"

// Compares one value per input, not a matrix: both functions get the same in-range indices, table
// and scale code under one rounding mode.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  // n and m start at 1 so that the index ranges drawn from them below, 1 to n and 1 to m, are
  // never empty; i and l may coincide.
  const int n = in.ConsumeIntegralInRange<int>(1, 8);
  const int m = in.ConsumeIntegralInRange<int>(1, 4);
  const int i = in.ConsumeIntegralInRange<int>(1, n);
  const int l = in.ConsumeIntegralInRange<int>(1, n);
  const int j = in.ConsumeIntegralInRange<int>(1, m);
  const int scale = in.ConsumeBool() ? fuzz_support::draw_scale(in) : in.ConsumeIntegral<int>();
  const testing_support::RoundingMode &rounding = fuzz_support::draw_rounding(in);
  std::vector<double> x = fuzz_support::draw_values(in, std::ptrdiff_t{n} * m);
  const std::vector<double> x_before = x;
  const testing_support::Variant exported{true, orvandel::Isa::scalar};  // for messages

  double expected, actual;
  // Cleared once for both calls, so the check against 0 fails if either one leaves errno set.
  errno = 0;
  {
    testing_support::ScopedRounding mode(rounding.mode);
    expected = reference::GDM_a(i, l, j, x.data(), scale, n);
    actual = GDM_a(i, l, j, x.data(), scale, n);
  }
  fuzz_support::check_errno("GDM_a", exported, 0, errno);
  if (!testing_support::same_bits(expected, actual))
    fuzz_support::fail("GDM_a(%d, %d, %d, scale %d): reference %s, library %s", i, l, j, scale,
                       testing_support::describe(expected).c_str(),
                       testing_support::describe(actual).c_str());
  // Outside 1 to 3 the result is one particular quiet NaN.
  if (scale < 1 || scale > 3) {
    // same_bits takes any NaN for any other, so the exact pattern needs this raw comparison: a NaN
    // with its sign bit set or another payload fails here.
    if (testing_support::bits_of(actual) != 0x7FF8000000000000ull)
      fuzz_support::fail("GDM_a: scale code %d gave %s", scale,
                         testing_support::describe(actual).c_str());
  }
  fuzz_support::check_unchanged("GDM_a", exported, "data matrix", x_before, x);
  return 0;
}
