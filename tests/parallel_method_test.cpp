// orvandel_gdm_method: the way a table is computed, told before computing
// it. A literal, an integer ordinal, a dyadic metric and a nominal table
// each named; every case of the shortcut's tables told as the engine then
// takes it; bad arguments refused with nothing written.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <vector>

#include "orvandel.h"
#include "orvandel_compat.h"
#include "support/shortcut_cases.h"

namespace {

constexpr int kUntouched = -77;

struct MethodCase {
  const char *name;
  int n, m, scale;
  std::vector<double> x, w;
  int method;
};

// 4 objects, 2 variables, column by column.
const std::vector<MethodCase> kCases = {
    {"real metric", 4, 2, ORVANDEL_METRIC, {3.27, 0.0012, 1.5, 2.25, 7.1, 0.3, 4.4, 9.0}, {1, 1},
     ORVANDEL_METHOD_LITERAL},
    {"integer ordinal", 4, 2, ORVANDEL_ORDINAL, {1, 3, 2, 5, 4, 4, 1, 2}, {1, 2},
     ORVANDEL_METHOD_ORDINAL_SHORTCUT},
    {"integer ordinal, weight 0.3", 4, 2, ORVANDEL_ORDINAL, {1, 3, 2, 5, 4, 4, 1, 2}, {0.3, 1},
     ORVANDEL_METHOD_LITERAL},
    {"dyadic metric", 4, 2, ORVANDEL_METRIC, {0.5, 1.25, -3.75, 2, 0.125, 8, 6.5, 1}, {0.25, 3},
     ORVANDEL_METHOD_METRIC_SHORTCUT},
    {"nominal", 4, 2, ORVANDEL_NOMINAL, {3.27, 0.0012, 3.27, 2.25, 7.1, 0.3, 4.4, 9.0}, {0.3, 1},
     ORVANDEL_METHOD_NOMINAL},
    {"one object", 1, 2, ORVANDEL_METRIC, {3.27, 0.0012}, {1, 1}, ORVANDEL_METHOD_LITERAL},
    {"metric, a missing value", 4, 2, ORVANDEL_METRIC, {1, 2, 3, 4, 5, 6, 7, NAN}, {1, 1},
     ORVANDEL_METHOD_LITERAL},
};

TEST(GdmMethod, NamesThePathOfEachKindOfTable) {
  for (const MethodCase &c : kCases) {
    int method = kUntouched;
    EXPECT_EQ(orvandel_gdm_method(c.x.data(), c.n, c.m, c.scale, c.w.data(), &method), 0) << c.name;
    EXPECT_EQ(method, c.method) << c.name;
  }
}

// What is told is what a plan of the table then takes, on every table of
// the shortcut's cases (inside and just outside each of its bounds): the
// plan's method is the one fngdm's driver takes, the same decision.
TEST(GdmMethod, TellsTheMethodThePlanTakes) {
  for (const testing_support::ShortcutCase &c : testing_support::all_shortcut_cases()) {
    std::size_t size = 0;
    ASSERT_EQ(orvandel_plan_size(ORVANDEL_GDM, c.n, c.m, c.scale, &size), 0);
    std::vector<std::uint64_t> plan(size / 8 + 1);
    ASSERT_EQ(orvandel_plan_prepare(ORVANDEL_GDM, c.x.data(), c.n, c.m, c.scale, c.w.data(),
                                    plan.data(), size, 1),
              0);
    orvandel_plan_facts facts;
    ASSERT_EQ(orvandel_plan_info(plan.data(), size, &facts), 0);
    int method = kUntouched;
    ASSERT_EQ(orvandel_gdm_method(c.x.data(), c.n, c.m, c.scale, c.w.data(), &method), 0) << c.name;
    EXPECT_EQ(method, facts.method) << c.name;
  }
}

TEST(GdmMethod, RefusesBadArgumentsWithoutWriting) {
  const std::vector<double> x(8, 1.0), w(2, 1.0);
  struct Bad {
    const char *name;
    int n, m;
  };
  for (const Bad &b : {Bad{"negative n", -1, 2}, Bad{"negative m", 4, -1}, Bad{"n*m past 2^31 - 1", 65536, 32768}}) {
    int method = kUntouched;
    errno = 0;
    EXPECT_EQ(orvandel_gdm_method(x.data(), b.n, b.m, ORVANDEL_METRIC, w.data(), &method), EINVAL) << b.name;
    EXPECT_EQ(method, kUntouched) << b.name;
  }
  EXPECT_EQ(orvandel_gdm_method(x.data(), 4, 2, ORVANDEL_METRIC, w.data(), nullptr), EINVAL);
}

}  // namespace
