// fng2 on every kernel variant against the literal reference, the two
// samples sometimes one and the same array.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "check.h"
#include "draw.h"
#include "reference/reference.h"
#include "support/calls.h"

// The reference runs once per input and fixes the expected cell and errno; each variant then gets
// the same arrays, sizes and rounding mode and must reproduce both.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const int nx = in.ConsumeIntegralInRange<int>(-1, 70);
  const bool one_array = in.ConsumeBool();
  const int ny = one_array ? nx : in.ConsumeIntegralInRange<int>(-1, 70);
  const testing_support::RoundingMode &rounding = fuzz_support::draw_rounding(in);
  const std::vector<double> x = fuzz_support::draw_values(in, nx);
  const std::vector<double> y = one_array ? x : fuzz_support::draw_values(in, ny);
  // With one_array both arguments are the same pointer, so the routine meets real aliasing; y,
  // though equal, is a copy at another address.
  const double *second = one_array ? x.data() : y.data();
  const double marker = fuzz_support::unused_marker({&x, &y});
  // The single result cell must be written at every size, -1 and 0 included, so one still holding
  // the marker fails.
  const auto the_cell = [](std::ptrdiff_t) { return true; };

  std::vector<double> expected(1, marker);
  errno = 0;
  {
    testing_support::ScopedRounding mode(rounding.mode);
    reference::fng2(x.data(), nx, second, ny, expected.data());
  }
  const int expected_errno = errno;

  for (const testing_support::Variant &variant : testing_support::all_variants()) {
    const std::vector<double> x_before = x, y_before = y;
    std::vector<double> actual(1, marker);
    // Library calls don't clear errno, so a value left by the previous variant would otherwise
    // count against this one.
    errno = 0;
    {
      testing_support::ScopedRounding mode(rounding.mode);
      testing_support::call_fng2(variant, x.data(), nx, second, ny, actual.data());
    }
    fuzz_support::check_errno("fng2", variant, expected_errno, errno);
    fuzz_support::check_cells("fng2", variant, expected, actual, marker, the_cell);
    fuzz_support::check_unchanged("fng2", variant, "first sample", x_before, x);
    fuzz_support::check_unchanged("fng2", variant, "second sample", y_before, y);
  }
  return 0;
}
