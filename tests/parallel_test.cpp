// The threaded library against the one-thread drivers, byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "dispatch/isa.h"
#include "dispatch/kernel_table.h"
#include "distance/gdm_matrix.h"
#include "distance/nominal_matrix.h"
#include "orvandel_compat.h"

namespace {

// Runs one random table through the one-thread matrix drivers and through the threaded and
// row-range entries, then compares the matrices as bytes. The drivers' results, with the errno
// they leave for the gdm measure, are the expected values, so they have to be computed in the same
// rounding mode as the calls under test. Matrices start out filled with this constant, which makes
// a cell that one side writes and the other leaves alone show up as a difference. The later tests
// cover which cells a row range owns, refused arguments and how EDOM travels to the caller.
constexpr double kUnwritten = -12345.678;

// x holds n values for one variable, then n for the next; w holds one weight per variable.
struct Table {
  int n, m;
  std::vector<double> x, w;
};

// Few distinct values, so ties and equal ordinal signs are common, some
// NaN when asked for, and a negative weight now and then.
Table random_table(int n, int m, bool with_nan, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> level(0, 5);
  Table t{n, m, std::vector<double>(static_cast<std::size_t>(n) * m), std::vector<double>(m)};
  for (double &v : t.x) v = level(rng) * 0.75 - 1.1;
  // The emptiness check also guards the remainder, since a table without cells would divide by
  // zero.
  if (with_nan && !t.x.empty()) t.x[rng() % t.x.size()] = NAN;
  for (double &v : t.w) v = (rng() % 7 == 0 ? -0.5 : 1.0) * (level(rng) + 0.25);
  return t;
}

std::vector<double> fresh_matrix(int n) {
  return std::vector<double>(static_cast<std::size_t>(n) * n, kUnwritten);
}

// Stricter than comparing doubles: 0.0 and -0.0 differ, while two NaNs match if their bits do.
bool same_bytes(const std::vector<double> &a, const std::vector<double> &b) {
  // memcmp may not be handed the null data of an empty vector.
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

struct Expected {
  std::vector<double> d;
  int errno_after;
};

Expected one_thread_gdm(const Table &t, int scale) {
  Expected e{fresh_matrix(t.n), 0};
  // Library code sets errno on failure but does not clear it, so it is zeroed here to make
  // errno_after tell about this run alone.
  errno = 0;
  orvandel::gdm_matrix(orvandel::kernel_set(orvandel::best_isa()), t.x.data(), t.n, t.m, scale, t.w.data(),
                       e.d.data());
  e.errno_after = errno;
  return e;
}

Expected one_thread_mismatch(const Table &t) {
  Expected e{fresh_matrix(t.n), 0};
  errno = 0;
  orvandel::mismatch_matrix(orvandel::kernel_set(orvandel::best_isa()), t.x.data(), t.n, t.m, e.d.data());
  e.errno_after = errno;
  return e;
}

// Uneven splits of [0, n), each range given as its end.
std::vector<std::vector<int>> row_splits(int n) {
  std::vector<std::vector<int>> splits = {{n}, {n / 3, n}, {1, n / 2, n / 2, n - 1, n}};
  for (auto &split : splits) {
    int previous = 0;
    // Clamping keeps the ends rising and within n for tiny tables. With n = 41 the third split is
    // 1, 20, 20, 40, 41, which includes the empty range 20..20; with n = 1 its ends all become 1,
    // and with n = 0 they all become 0.
    for (int &end : split) previous = end = std::min(std::max(end, previous), n);
  }
  return splits;
}

struct Case {
  int n, m, scale;
  bool with_nan;
};

// Covers no object, one object, no variable, NaN tables and the scales 0 and 7 outside the usual 1
// to 3, besides sizes that threads can share unevenly.
const Case kCases[] = {
    {0, 3, 1, false},  {1, 3, 1, false},  {2, 3, 1, false},  {3, 1, 2, false},
    {23, 3, 1, false}, {23, 3, 1, true},  {41, 4, 2, true},  {41, 5, 3, true},
    {37, 2, 7, false}, {37, 0, 1, false}, {70, 3, 1, false}, {70, 3, 2, false},
    {70, 6, 3, false}, {70, 2, 0, false}, {17, 0, 3, false},
};

const int kRoundingModes[] = {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO};

// The old mode is read in the initializer, before the body changes it. Restoring in the destructor
// also covers an ASSERT that leaves the test early.
class RoundingMode {
 public:
  explicit RoundingMode(int mode) : saved_(std::fegetround()) { std::fesetround(mode); }
  ~RoundingMode() { std::fesetround(saved_); }

 private:
  int saved_;
};

TEST(ParallelGdm, ThreadsAndRowRangesMatchOneThread) {
  unsigned seed = 1;
  for (const Case &c : kCases) {
    const Table t = random_table(c.n, c.m, c.with_nan, seed++);
    for (int mode : kRoundingModes) {
      RoundingMode rounding(mode);
      // Made after the mode is set and once per mode; worker threads must then follow the caller's
      // mode to match it.
      const Expected expected = one_thread_gdm(t, c.scale);
      for (int threads : {1, 2, 3, 8, 0}) {
        SCOPED_TRACE(testing::Message() << "n=" << c.n << " m=" << c.m << " scale=" << c.scale
                                        << " mode=" << mode << " threads=" << threads);
        std::vector<double> d = fresh_matrix(c.n);
        errno = 0;
        ASSERT_EQ(orvandel_gdm_threaded(t.x.data(), c.n, c.m, c.scale, t.w.data(), d.data(),
                                        threads),
                  0);
        EXPECT_EQ(errno, expected.errno_after);
        EXPECT_TRUE(same_bytes(d, expected.d));
      }
      for (const std::vector<int> &split : row_splits(c.n)) {
        std::vector<double> d = fresh_matrix(c.n);
        // Cleared once for the whole split, not per range: EDOM raised by an early range has to
        // survive the later ones.
        errno = 0;
        int begin = 0;
        for (int end : split) {
          ASSERT_EQ(orvandel_gdm_rows(t.x.data(), c.n, c.m, c.scale, t.w.data(), begin, end,
                                      d.data()),
                    0);
          begin = end;
        }
        EXPECT_EQ(errno, expected.errno_after) << "n=" << c.n << " scale=" << c.scale;
        EXPECT_TRUE(same_bytes(d, expected.d)) << "n=" << c.n << " scale=" << c.scale;
      }
    }
  }
}

TEST(ParallelMismatch, ThreadsAndRowRangesMatchOneThread) {
  // Starts away from the seeds of the gdm test, so the two tests see different tables.
  unsigned seed = 100;
  for (const Case &c : kCases) {
    const Table t = random_table(c.n, c.m, c.with_nan, seed++);
    const Expected expected = one_thread_mismatch(t);
    for (int threads : {1, 2, 3, 8, 0}) {
      std::vector<double> d = fresh_matrix(c.n);
      ASSERT_EQ(orvandel_mismatch_threaded(t.x.data(), c.n, c.m, d.data(), threads), 0);
      EXPECT_TRUE(same_bytes(d, expected.d)) << "n=" << c.n << " threads=" << threads;
    }
    for (const std::vector<int> &split : row_splits(c.n)) {
      std::vector<double> d = fresh_matrix(c.n);
      int begin = 0;
      for (int end : split) {
        ASSERT_EQ(orvandel_mismatch_rows(t.x.data(), c.n, c.m, begin, end, d.data()), 0);
        begin = end;
      }
      EXPECT_TRUE(same_bytes(d, expected.d)) << "n=" << c.n;
    }
  }
}

// A range writes its own pairs and diagonal cells, and no others.
TEST(ParallelGdm, RowRangeWritesOnlyItsPairs) {
  const Table t = random_table(12, 3, false, 7);
  for (int scale : {1, 3}) {
    std::vector<double> d = fresh_matrix(t.n);
    ASSERT_EQ(orvandel_gdm_rows(t.x.data(), t.n, t.m, scale, t.w.data(), 4, 7, d.data()), 0);
    for (int c = 0; c < t.n; ++c)
      for (int r = 0; r < t.n; ++r) {
        const int i = r < c ? r : c, k = r < c ? c : r;
        // The smaller index decides who owns a pair: cell (9, 5) belongs to rows 4 to 7, cell (2,
        // 5) does not. Diagonal cells count for scale 3 alone.
        const bool ours = i >= 4 && i < 7 && (k > i || scale == 3);
        EXPECT_EQ(d[c * t.n + r] != kUnwritten, ours) << "scale " << scale << " cell " << r << "," << c;
      }
  }
}

TEST(ParallelApi, RejectsBadArgumentsWithoutWriting) {
  const Table t = random_table(5, 2, false, 3);
  std::vector<double> d = fresh_matrix(5);
  const double *x = t.x.data(), *w = t.w.data();
  // Refusals are told by the return value; errno has to be still 0 after them.
  errno = 0;
  EXPECT_EQ(orvandel_gdm_threaded(x, -1, 2, 1, w, d.data(), 2), EINVAL);
  EXPECT_EQ(orvandel_gdm_threaded(x, 5, -1, 1, w, d.data(), 2), EINVAL);
  EXPECT_EQ(orvandel_gdm_threaded(x, 5, 2, 1, w, d.data(), -1), EINVAL);
  // 46341 squared passes the largest int. In the next call 40000 squared still fits, but 40000 *
  // 60000 = 2.4e9 does not. The table has 10 values, so both must be refused before x is read.
  EXPECT_EQ(orvandel_gdm_threaded(x, 46341, 1, 1, w, d.data(), 1), EINVAL);  // n*n
  EXPECT_EQ(orvandel_gdm_threaded(x, 40000, 60000, 1, w, d.data(), 1), EINVAL);  // n*m
  EXPECT_EQ(orvandel_gdm_rows(x, 5, 2, 1, w, -1, 3, d.data()), EINVAL);
  EXPECT_EQ(orvandel_gdm_rows(x, 5, 2, 1, w, 3, 2, d.data()), EINVAL);
  EXPECT_EQ(orvandel_gdm_rows(x, 5, 2, 3, w, 0, 6, d.data()), EINVAL);
  EXPECT_EQ(orvandel_mismatch_threaded(x, -1, 2, d.data(), 1), EINVAL);
  EXPECT_EQ(orvandel_mismatch_threaded(x, 5, 2, d.data(), -2), EINVAL);
  EXPECT_EQ(orvandel_mismatch_rows(x, 5, -3, 0, 5, d.data()), EINVAL);
  EXPECT_EQ(orvandel_mismatch_rows(x, 5, 2, 2, 9, d.data()), EINVAL);
  EXPECT_EQ(errno, 0);
  EXPECT_TRUE(same_bytes(d, fresh_matrix(5)));
}

// EDOM from any thread reaches the caller; clean data leaves errno alone.
TEST(ParallelGdm, DomainErrorReachesCaller) {
  Table t = random_table(40, 2, false, 11);
  for (double &v : t.w) v = 1.0;
  std::vector<double> d = fresh_matrix(t.n);
  // A value other than 0 shows that a clean run neither sets nor clears errno.
  errno = ERANGE;
  ASSERT_EQ(orvandel_gdm_threaded(t.x.data(), t.n, t.m, 1, t.w.data(), d.data(), 4), 0);
  EXPECT_EQ(errno, ERANGE);
  t.x[t.n - 1] = NAN;  // only the last object: every pair's self-sum product is NaN
  // errno is separate for each thread, so an EDOM met by a worker has to be carried over to the
  // calling thread.
  ASSERT_EQ(orvandel_gdm_threaded(t.x.data(), t.n, t.m, 1, t.w.data(), d.data(), 4), 0);
  EXPECT_EQ(errno, EDOM);
}

}  // namespace
