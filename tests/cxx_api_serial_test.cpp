// The header-only C++ API without the threaded library: fngdm and fng3 on
// the calling thread, which form positions in their n x n matrix from
// 32-bit counts, so n x n is bounded as well as n x m.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "orvandel.hpp"

#if defined(ORVANDEL_WITH_PARALLEL)
#  error "this test sees the header as a program without the threaded library does"
#endif

namespace {

using orvandel::Scale;
using orvandel::TableView;

TEST(CxxApiSerial, TablesPastTheRoutinesBoundsAreRefused) {
  // Views of more cells than the data holds: the checks come first, so
  // nothing is read or allocated.
  const std::vector<double> x(6, 1.0);
  const TableView tall(x.data(), 46341, 1), wide(x.data(), 2, 1073741824);
  const std::string past =
      ", the one-thread routine used without liborvandel_parallel: 46341 x 46341 = 2147488281 is "
      "past that routine's limit of 2147483647 on n x n (liborvandel_parallel takes any n)";
  struct Case {
    const char *name;
    std::function<void()> call;
    std::string message;
  };
  const Case cases[] = {
      {"gdm", [&] { orvandel::gdm(tall); }, "x has too many rows for fngdm" + past},
      {"gdm, weighted", [&] { orvandel::gdm(tall, Scale::ordinal, std::vector<double>{2.0}); },
       "x has too many rows for fngdm" + past},
      {"mismatch", [&] { orvandel::mismatch(tall); }, "x has too many rows for fng3" + past},
      {"n x m", [&] { orvandel::mismatch(wide); },
       "x has too many cells: 2 x 1073741824 = 2147483648 is past the library's limit of 2147483647"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.call();
      ADD_FAILURE() << "no error";
    } catch (const orvandel::input_error &e) {
      EXPECT_EQ(c.message, e.what());
    }
  }
}

}  // namespace
