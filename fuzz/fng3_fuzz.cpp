// fng3 on every kernel variant against the literal reference.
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
  const int n = in.ConsumeIntegralInRange<int>(-1, 40);
  const int m = in.ConsumeIntegralInRange<int>(-2, 8);
  const testing_support::RoundingMode &rounding = fuzz_support::draw_rounding(in);
  // Two negative sizes multiply to a positive count: n = -1 and m = -2 draw 2 values, while a
  // product of zero or less gives an empty vector.
  const std::vector<double> x = fuzz_support::draw_values(in, std::ptrdiff_t{n} * m);
  const double marker = fuzz_support::unused_marker({&x});
  // The output is an n by n block, 1600 cells at n = 40; with n at 0 or -1 it is empty,
  // check_cells has nothing to compare, and only errno and the data matrix are checked.
  const std::size_t cells = n > 0 ? static_cast<std::size_t>(n) * n : 0;
  const auto every_cell = [](std::ptrdiff_t) { return true; };

  std::vector<double> expected(cells, marker);
  errno = 0;
  {
    testing_support::ScopedRounding mode(rounding.mode);
    reference::fng3(x.data(), n, m, expected.data());
  }
  const int expected_errno = errno;

  for (const testing_support::Variant &variant : testing_support::all_variants()) {
    const std::vector<double> x_before = x;
    // A fresh marked buffer per variant keeps one variant's results from hiding a cell the next
    // fails to write.
    std::vector<double> actual(cells, marker);
    errno = 0;
    {
      testing_support::ScopedRounding mode(rounding.mode);
      testing_support::call_fng3(variant, x.data(), n, m, actual.data());
    }
    fuzz_support::check_errno("fng3", variant, expected_errno, errno);
    fuzz_support::check_cells("fng3", variant, expected, actual, marker, every_cell);
    fuzz_support::check_unchanged("fng3", variant, "data matrix", x_before, x);
  }
  return 0;
}
