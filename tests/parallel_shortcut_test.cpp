// The threaded library on the tables of the whole-table shortcut: every
// thread count and split into row ranges gives the bytes and errno of one
// thread, under every rounding mode, and takes the path the table calls for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "dispatch/isa.h"
#include "dispatch/kernel_table.h"
#include "distance/gdm_matrix.h"
#include "orvandel_compat.h"
#include "support/rounding.h"
#include "support/shortcut_cases.h"
#include "support/shortcut_path.h"

namespace {

using testing_support::ExpectedPath;
using testing_support::ShortcutCase;
using testing_support::as_path;

constexpr double kUnwritten = -12345.678;

bool same_bytes(const std::vector<double> &a, const std::vector<double> &b) {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

std::vector<double> fresh(int n) { return std::vector<double>(static_cast<std::size_t>(n) * n, kUnwritten); }

// Uneven splits of [0, n), each range given as its end: short ranges, ranges
// past the stack buffer's and the thread chunks' sizes.
std::vector<std::vector<int>> row_splits(int n) {
  std::vector<std::vector<int>> splits = {{n}, {1, n}, {n / 3, n - 1, n}, {n / 2, n / 2, n}};
  for (auto &split : splits) {
    int previous = 0;
    for (int &end : split) previous = end = std::min(std::max(end, previous), n);
  }
  return splits;
}

// orvandel_gdm_threaded on each thread count gives the one-thread matrix
// and errno.
void expect_threads_match(const ShortcutCase &c, std::initializer_list<int> thread_counts,
                          const std::vector<double> &expected, int expected_errno) {
  for (int threads : thread_counts) {
    std::vector<double> d = fresh(c.n);
    errno = 0;
    ASSERT_EQ(orvandel_gdm_threaded(c.x.data(), c.n, c.m, c.scale, c.w.data(), d.data(), threads),
              0);
    EXPECT_EQ(errno, expected_errno) << threads << " threads";
    ASSERT_TRUE(same_bytes(d, expected)) << threads << " threads";
  }
}

const std::vector<ShortcutCase> &cases() {
  static const std::vector<ShortcutCase> all = testing_support::all_shortcut_cases();
  return all;
}

TEST(ParallelShortcut, ThreadsAndRowRangesMatchOneThread) {
  for (const ShortcutCase &c : cases()) {
    for (const testing_support::RoundingMode &mode : testing_support::kRoundingModes) {
      testing_support::ScopedRounding rounding(mode.mode);
      SCOPED_TRACE(c.name + " " + mode.name);
      std::vector<double> expected = fresh(c.n);
      errno = 0;
      orvandel::gdm_matrix(orvandel::kernel_set(orvandel::best_isa()), c.x.data(), c.n, c.m, c.scale, c.w.data(),
                           expected.data());
      const int expected_errno = errno;
      expect_threads_match(c, {1, 2, 3, 0}, expected, expected_errno);
      for (const std::vector<int> &split : row_splits(c.n)) {
        std::vector<double> d = fresh(c.n);
        errno = 0;
        int begin = 0;
        for (int end : split) {
          ASSERT_EQ(orvandel_gdm_rows(c.x.data(), c.n, c.m, c.scale, c.w.data(), begin, end,
                                      d.data()),
                    0);
          begin = end;
        }
        EXPECT_EQ(errno, expected_errno);
        ASSERT_TRUE(same_bytes(d, expected)) << "split into " << split.size();
      }
    }
  }
}

// Tables large enough for the threaded shortcut to use several threads (it
// gives each one at least 2^20 cells), with several groups of variables.
TEST(ParallelShortcut, LargeTablesSpreadOverThreadsMatchOneThread) {
  using namespace testing_support::shortcut_detail;
  const int n = 1500, m = 17;
  std::vector<double> specials = ordinal_specials(n * m, 5);
  const std::vector<ShortcutCase> large = {
      {"ordinal", n, m, 2, specials, weights(Weights::mixed, m, 6), ExpectedPath::ordinal_shortcut},
      {"metric", n, m, 1, integers(n * m, -50, 50, 7), weights(Weights::small_with_zeros, m, 8),
       ExpectedPath::metric_shortcut},
  };
  for (const ShortcutCase &c : large) {
    for (const testing_support::RoundingMode &mode : testing_support::kRoundingModes) {
      testing_support::ScopedRounding rounding(mode.mode);
      SCOPED_TRACE(c.name + " " + mode.name);
      std::vector<double> expected = fresh(c.n);
      errno = 0;
      orvandel::gdm_matrix(orvandel::best_kernels(), c.x.data(), c.n, c.m, c.scale, c.w.data(),
                           expected.data());
      int method = -1;
      ASSERT_EQ(orvandel_gdm_method(c.x.data(), c.n, c.m, c.scale, c.w.data(), &method), 0);
      EXPECT_EQ(method, testing_support::public_method(c.path));
      const int expected_errno = errno;
      expect_threads_match(c, {2, 3, 0}, expected, expected_errno);
    }
  }
}

// A plan of the table takes the method expected, and a sweep of a range of
// its rows, on one thread or several, writes that range's pairs only.
TEST(ParallelShortcut, RangesTakeThePathAndWriteOnlyTheirPairs) {
  for (const ShortcutCase &c : cases()) {
    SCOPED_TRACE(c.name);
    std::size_t size = 0;
    ASSERT_EQ(orvandel_plan_size(ORVANDEL_GDM, c.n, c.m, c.scale, &size), 0);
    std::vector<std::uint64_t> plan(size / 8 + 1);
    ASSERT_EQ(orvandel_plan_prepare(ORVANDEL_GDM, c.x.data(), c.n, c.m, c.scale, c.w.data(),
                                    plan.data(), size, 1),
              0);
    orvandel_plan_facts facts;
    ASSERT_EQ(orvandel_plan_info(plan.data(), size, &facts), 0);
    EXPECT_EQ(facts.method, testing_support::public_method(c.path));
    for (const std::vector<int> &split : row_splits(c.n)) {
      int begin = 0;
      for (int end : split) {
        for (int threads : {1, 3}) {
          std::vector<double> d = fresh(c.n);
          ASSERT_EQ(orvandel_plan_sweep(plan.data(), size, c.n, ORVANDEL_SQUARE, begin, end, 0, 0,
                                        d.data(), 0, d.size(), threads, nullptr, nullptr),
                    0);
          for (int col = 0; col < c.n; ++col)
            for (int row = 0; row < c.n; ++row) {
              const int i = std::min(row, col), k = std::max(row, col);
              const bool ours = i >= begin && i < end && k > i;
              ASSERT_EQ(d[col * c.n + row] != kUnwritten, ours)
                  << "rows " << begin << ".." << end << " cell " << row << "," << col;
            }
        }
        begin = end;
      }
    }
  }
}

}  // namespace
