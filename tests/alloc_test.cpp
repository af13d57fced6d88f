// The heap as fngdm sees it: one block of n doubles per call on the metric
// and ordinal path, none elsewhere, and what happens when it cannot be had.
// malloc and free are interposed for this binary only (glibc).
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "orvandel_compat.h"
#include "support/bits.h"
#include "support/calls.h"

#include "support/sanitizer_heap.h"

// Under AddressSanitizer every block must come from its allocator, or it
// would free glibc's blocks and lose its checks on the library's own.
#if defined(ORVANDEL_SANITIZER_HEAP)
#  define ORVANDEL_NEXT_MALLOC __interceptor_malloc
#  define ORVANDEL_NEXT_FREE __interceptor_free
#else
extern "C" void *__libc_malloc(std::size_t size);
extern "C" void __libc_free(void *block);
#  define ORVANDEL_NEXT_MALLOC __libc_malloc
#  define ORVANDEL_NEXT_FREE __libc_free
#endif

namespace {

// Per thread, so gtest's own allocations on other threads cannot interfere.
struct HeapWatch {
  bool active;
  bool fail;
  int allocations;
  int frees;
  std::size_t last_size;
};
thread_local HeapWatch watch = {false, false, 0, 0, 0};

}  // namespace

extern "C" void *malloc(std::size_t size) {
  if (watch.active) {
    ++watch.allocations;
    watch.last_size = size;
    if (watch.fail) return nullptr;
  }
  return ORVANDEL_NEXT_MALLOC(size);
}

extern "C" void free(void *block) {
  if (watch.active && block != nullptr) ++watch.frees;
  ORVANDEL_NEXT_FREE(block);
}

namespace {

using testing_support::Variant;

class Heap : public ::testing::TestWithParam<Variant> {
 protected:
  void start(bool fail) { watch = {true, fail, 0, 0, 0}; }
  void stop() { watch.active = false; }
};

TEST_P(Heap, OneBlockOfNDoublesOnTheMetricAndOrdinalPath) {
  const int n = 7, m = 3;
  const std::vector<double> x(n * m, 1.5), w(m, 1.0);
  std::vector<double> d(n * n);
  for (int scale : {1, 2, 0, 9}) {
    start(false);
    testing_support::call_fngdm(GetParam(), x.data(), n, m, scale, w.data(), d.data());
    stop();
    EXPECT_EQ(watch.allocations, 1) << scale;
    EXPECT_EQ(watch.frees, 1) << scale;
    EXPECT_EQ(watch.last_size, n * sizeof(double)) << scale;
  }
}

TEST_P(Heap, NoBlockElsewhere) {
  const int n = 7, m = 3;
  const std::vector<double> x(n * m, 1.5), w(m, 1.0);
  std::vector<double> d(n * n);
  double out;
  start(false);
  testing_support::call_fngdm(GetParam(), x.data(), n, m, 3, w.data(), d.data());
  testing_support::call_fng3(GetParam(), x.data(), n, m, d.data());
  testing_support::call_fng2(GetParam(), x.data(), n, x.data() + n, n * 2, &out);
  for (int empty : {0, -1}) testing_support::call_fngdm(GetParam(), x.data(), empty, m, 1, w.data(), d.data());
  stop();
  EXPECT_EQ(watch.allocations, 0);
}

TEST_P(Heap, ExhaustedHeapGivesNaNOffTheDiagonalAndENOMEM) {
  const int n = 5, m = 2;
  std::vector<double> x(n * m), w = {1, 2};
  for (int e = 0; e < n * m; ++e) x[e] = e % 3;
  for (int scale : {1, 2, 0}) {
    std::vector<double> d(n * n, testing_support::marker());
    errno = 0;
    start(true);
    testing_support::call_fngdm(GetParam(), x.data(), n, m, scale, w.data(), d.data());
    const int error = errno;
    stop();
    EXPECT_EQ(error, ENOMEM) << scale;
    for (int c = 0; c < n; ++c)
      for (int r = 0; r < n; ++r) {
        const double cell = d[c * n + r];
        if (r == c) EXPECT_TRUE(testing_support::is_marker(cell));
        else EXPECT_TRUE(std::isnan(cell) && !testing_support::is_marker(cell));
      }
  }
}

// The threaded library on one thread: the same single block, and on an
// exhausted heap ENOMEM returned with nothing written.
// The literal order takes one block, the self-sums of the objects its rows
// reach; a shortcut table its plan, the mismatch nothing; each gives ENOMEM with nothing written when
// its block cannot be had.
TEST(ParallelHeap, OneBlockOrENOMEMWithNothingWritten) {
  const int n = 6, m = 2;
  std::vector<double> x(n * m), w = {1, 2};
  for (int e = 0; e < n * m; ++e) x[e] = e % 4 + 0.1 * (e % 3);  // not dyadic: literal, metric
  std::vector<double> d(n * n);
  std::size_t plan_bytes = 0;
  ASSERT_EQ(orvandel_plan_size(ORVANDEL_GDM, n, m, 2, &plan_bytes), 0);
  struct Call {
    const char *name;
    std::function<int(double *)> run;
    std::size_t block;  // 0: none
  };
  const Call calls[] = {
      {"literal, whole", [&](double *out) {
         return orvandel_gdm_threaded(x.data(), n, m, 1, w.data(), out, 1); }, n * sizeof(double)},
      {"literal, rows", [&](double *out) {
         return orvandel_gdm_rows(x.data(), n, m, 1, w.data(), 1, 4, out); },
       (n - 1) * sizeof(double)},  // objects 1 to n - 1
      {"unknown scale", [&](double *out) {
         return orvandel_compute(ORVANDEL_GDM, x.data(), n, m, 0, w.data(), ORVANDEL_SQUARE, out,
                                 n * n, 1, nullptr, nullptr); }, n * sizeof(double)},
      {"ordinal shortcut", [&](double *out) {
         return orvandel_compute(ORVANDEL_GDM, x.data(), n, m, 2, w.data(), ORVANDEL_SQUARE, out,
                                 n * n, 3, nullptr, nullptr); }, plan_bytes},
      {"mismatch", [&](double *out) {
         return orvandel_mismatch_rows(x.data(), n, m, 0, n, out); }, 0},
  };
  for (const Call &c : calls) {
    SCOPED_TRACE(c.name);
    watch = {true, false, 0, 0, 0};
    EXPECT_EQ(c.run(d.data()), 0);
    watch.active = false;
    EXPECT_EQ(watch.allocations, c.block ? 1 : 0);
    EXPECT_EQ(watch.frees, watch.allocations);
    if (c.block) EXPECT_EQ(watch.last_size, c.block);
    if (!c.block) continue;
    std::vector<double> untouched(n * n, testing_support::marker());
    errno = 0;
    watch = {true, true, 0, 0, 0};
    const int status = c.run(untouched.data());
    watch.active = false;
    EXPECT_EQ(status, ENOMEM);
    EXPECT_EQ(errno, 0);
    for (double cell : untouched) EXPECT_TRUE(testing_support::is_marker(cell));
  }
}

INSTANTIATE_TEST_SUITE_P(AllVariants, Heap, ::testing::ValuesIn(testing_support::all_variants()),
                         testing_support::variant_param_name);

}  // namespace
