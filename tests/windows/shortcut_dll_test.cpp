// orvandel.dll, loaded by file name as a host loads it, on the tables of the
// whole-table shortcut (and those just outside its bounds): the bits and
// errno of the literal reference under every rounding mode. The path each
// table takes is asserted by the Shortcut suite, which runs the same code
// through the internal drivers.
#include <windows.h>

#include <cerrno>
#include <vector>

#include <gtest/gtest.h>

#include "reference/reference.h"
#include "support/bits.h"
#include "support/rounding.h"
#include "support/shortcut_cases.h"

namespace {

using FngdmFn = void (*)(const double *, const int *, const int *, const int *,
                         const double *, double *);

constexpr int kErrnoSentinel = 97;

TEST(DllShortcut, SameBitsAsTheLiteralReference) {
  HMODULE module = LoadLibraryA("orvandel.dll");
  ASSERT_NE(module, nullptr) << "LoadLibraryA failed, error " << GetLastError();
  const auto fngdm =
      reinterpret_cast<FngdmFn>(reinterpret_cast<void *>(GetProcAddress(module, "fngdm")));
  ASSERT_NE(fngdm, nullptr);
  for (const testing_support::ShortcutCase &c : testing_support::all_shortcut_cases()) {
    for (const testing_support::RoundingMode &mode : testing_support::kRoundingModes) {
      testing_support::ScopedRounding rounding(mode.mode);
      SCOPED_TRACE(c.name + " " + mode.name);
      const std::size_t cells = static_cast<std::size_t>(c.n) * c.n;
      std::vector<double> expected(cells, testing_support::marker()), actual = expected;
      errno = kErrnoSentinel;
      reference::fngdm(c.x.data(), c.n, c.m, c.scale, c.w.data(), expected.data());
      const int expected_errno = errno;
      errno = kErrnoSentinel;
      fngdm(c.x.data(), &c.n, &c.m, &c.scale, c.w.data(), actual.data());
      EXPECT_EQ(errno, expected_errno);
      ASSERT_TRUE(testing_support::same_array(expected, actual));
    }
  }
  FreeLibrary(module);
}

}  // namespace
