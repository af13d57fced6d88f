// The plan of a test's case, on one thread: any case with the table's
// measure, x, n, m, scale and w.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "orvandel_parallel.h"

namespace testing_support {

// size: the plan's bytes (the words hold one more, for alignment).
template <class Case>
std::vector<std::uint64_t> case_plan(const Case &c, std::size_t &size) {
  EXPECT_EQ(orvandel_plan_size(c.measure, c.n, c.m, c.scale, &size), 0);
  std::vector<std::uint64_t> plan(size / 8 + 1);
  EXPECT_EQ(orvandel_plan_prepare(c.measure, c.x.data(), c.n, c.m, c.scale, c.w.data(),
                                  plan.data(), size, 1),
            0);
  return plan;
}

}  // namespace testing_support
