// fngdm on every kernel variant against the literal reference.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "check.h"
#include "draw.h"
#include "reference/reference.h"
#include "support/calls.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  // Up to 40 objects: past the shortcut's stack buffer (24) into the matrix.
  const int n = in.ConsumeIntegralInRange<int>(-1, 40);
  // Up to 20 variables: past a group of 8.
  const int m = in.ConsumeIntegralInRange<int>(-1, 20);
  const int scale = fuzz_support::draw_scale(in);
  const testing_support::RoundingMode &rounding = fuzz_support::draw_rounding(in);
  // Half the inputs are integer or dyadic tables, where the whole-table
  // shortcut runs or its bounds are just missed.
  const bool dyadic = in.ConsumeBool();
  const std::vector<double> x = dyadic ? fuzz_support::draw_dyadic_values(in, std::ptrdiff_t{n} * m)
                                       : fuzz_support::draw_values(in, std::ptrdiff_t{n} * m);
  const std::vector<double> w =
      dyadic ? fuzz_support::draw_dyadic_values(in, m) : fuzz_support::draw_values(in, m);
  const double marker = fuzz_support::unused_marker({&x, &w});
  const std::size_t cells = n > 0 ? static_cast<std::size_t>(n) * n : 0;

  // Scale code 3 writes every cell; the others only those off the diagonal.
  const auto written = [&](std::ptrdiff_t e) {
    if (scale == 3) return true;
    return n >= 2 && e / n != e % n;
  };

  std::vector<double> expected(cells, marker);
  errno = 0;
  {
    testing_support::ScopedRounding mode(rounding.mode);
    reference::fngdm(x.data(), n, m, scale, w.data(), expected.data());
  }
  const int expected_errno = errno;

  for (const testing_support::Variant &variant : testing_support::all_variants()) {
    const std::vector<double> x_before = x, w_before = w;
    std::vector<double> actual(cells, marker);
    errno = 0;
    {
      testing_support::ScopedRounding mode(rounding.mode);
      testing_support::call_fngdm(variant, x.data(), n, m, scale, w.data(), actual.data());
    }
    fuzz_support::check_errno("fngdm", variant, expected_errno, errno);
    fuzz_support::check_cells("fngdm", variant, expected, actual, marker, written);
    fuzz_support::check_unchanged("fngdm", variant, "data matrix", x_before, x);
    fuzz_support::check_unchanged("fngdm", variant, "weights", w_before, w);
  }
  return 0;
}
