// The shared library as a foreign-function host sees it: loaded by path,
// routines resolved by name and called through their addresses.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "reference/reference.h"
#include "support/bits.h"
#include "support/heap_use.h"
#include "support/random_data.h"

namespace {

using FngdmFn = void (*)(const double *, const int *, const int *, const int *, const double *, double *);
using Fng2Fn = void (*)(const double *, const int *, const double *, const int *, double *);
using Fng3Fn = void (*)(const double *, const int *, const int *, double *);
using GdmAFn = double (*)(int, int, int, double *, int, int);

// Linux lists one numeric entry per thread in this directory; the dot test skips "." and "..".
int thread_count() {
  int count = 0;
  if (DIR *tasks = opendir("/proc/self/task")) {
    while (dirent *entry = readdir(tasks))
      if (entry->d_name[0] != '.') ++count;
    closedir(tasks);
  }
  return count;
}

class Host : public ::testing::Test {
 protected:
  void SetUp() override {
    // RTLD_NOW makes an unresolved symbol fail here and not in the middle of a test; RTLD_LOCAL
    // keeps the library's names out of global lookup, so the tests go through the pointers from
    // dlsym.
    library_ = dlopen(ORVANDEL_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library_, nullptr) << dlerror();
    fngdm_ = reinterpret_cast<FngdmFn>(dlsym(library_, "fngdm"));
    fng2_ = reinterpret_cast<Fng2Fn>(dlsym(library_, "fng2"));
    fng3_ = reinterpret_cast<Fng3Fn>(dlsym(library_, "fng3"));
    // Unlike the other three, this routine is exported under its C++ mangled name, which encodes
    // the parameter types of GdmAFn; changing a parameter type would make the lookup return null.
    gdm_a_ = reinterpret_cast<GdmAFn>(dlsym(library_, "_Z5GDM_aiiiPdii"));
    ASSERT_TRUE(fngdm_ && fng2_ && fng3_ && gdm_a_);
  }
  void TearDown() override {
    // TearDown runs even after a failed assertion in SetUp, when the handle may still be null.
    if (library_ != nullptr) dlclose(library_);
  }

  // Checks that the counts passed by address come back as they went in.
  std::vector<double> gdm(const std::vector<double> &x, const int n, const int m,
                          const int scale, const std::vector<double> &w) const {
    std::vector<double> d(n * n, testing_support::marker());
    // Local to the call, so concurrent callers share no counts.
    int counts[3] = {n, m, scale};
    fngdm_(x.data(), &counts[0], &counts[1], &counts[2], w.data(), d.data());
    EXPECT_TRUE(counts[0] == n && counts[1] == m && counts[2] == scale);
    return d;
  }

  // Owned by the fixture; the four pointers below are valid only until it is closed.
  void *library_ = nullptr;
  FngdmFn fngdm_ = nullptr;
  Fng2Fn fng2_ = nullptr;
  Fng3Fn fng3_ = nullptr;
  GdmAFn gdm_a_ = nullptr;
};

// The plain "GDM_a" must fail because only the mangled form is exported; the rest are spellings
// and helper names that must not be visible.
TEST_F(Host, OnlyTheFourRoutinesResolve) {
  for (const char *name : {"GDM_a", "_fngdm", "fngdm@24", "orvandel_gdm_matrix", "malloc_usable"})
    EXPECT_EQ(dlsym(library_, name), nullptr) << name;
}

TEST_F(Host, CallsThroughAddressesMatchTheReference) {
  const int n = 13, m = 4;
  // 52 values: the dominance check below takes the first 13 as x and the next 26 as y, which stays
  // inside the table.
  const auto x = testing_support::random_table(testing_support::DataKind::specials, n * m, 99);
  const auto w = testing_support::random_weights(testing_support::WeightKind::positive, m, 98);
  for (int scale : {1, 2, 3, 5}) {
    std::vector<double> expected(n * n, testing_support::marker());
    reference::fngdm(x.data(), n, m, scale, w.data(), expected.data());
    EXPECT_TRUE(testing_support::same_array(expected, gdm(x, n, m, scale, w))) << scale;
  }
  std::vector<double> expected(n * n), actual(n * n);
  reference::fng3(x.data(), n, m, expected.data());
  int nn = n, mm = m;
  fng3_(x.data(), &nn, &mm, actual.data());
  EXPECT_TRUE(testing_support::same_array(expected, actual));

  double want, got;
  reference::fng2(x.data(), n, x.data() + n, 2 * n, &want);
  const int ny = 2 * n;
  fng2_(x.data(), &nn, x.data() + n, &ny, &got);
  EXPECT_TRUE(testing_support::same_bits(want, got));
  EXPECT_TRUE(nn == n && mm == m && ny == 2 * n);

  // GDM_a takes a pointer to non-const data, so it works on a copy of the const table.
  std::vector<double> table = x;
  for (int scale : {1, 2, 3, 0})
    EXPECT_TRUE(testing_support::same_bits(reference::GDM_a(3, 11, 2, table.data(), scale, n),
                                           gdm_a_(3, 11, 2, table.data(), scale, n)));
  // Indices count from 1: on scale 1, objects 1 and 2 of the single variable give 3 - 5 = -2. The
  // temporary vector lives until the full expression ends.
  EXPECT_EQ(gdm_a_(1, 2, 1, std::vector<double>{3, 5}.data(), 1, 2), -2.0);
}

TEST_F(Host, ConcurrentCallsEqualALoneCall) {
  const int n = 40, m = 5;
  const auto x = testing_support::random_table(testing_support::DataKind::uniform, n * m, 7);
  const auto w = testing_support::random_weights(testing_support::WeightKind::with_negatives, m, 8);
  std::vector<std::vector<double>> lone;
  for (int scale : {1, 2, 3}) lone.push_back(gdm(x, n, m, scale, w));

  // Sized before the threads start, and each thread appends only to its own entry, so no lock is
  // needed. The thread number is captured by value because the loop variable keeps changing.
  std::vector<std::vector<std::vector<double>>> results(8);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 20; ++round)
        for (int scale : {1, 2, 3}) results[t].push_back(gdm(x, n, m, scale, w));
    });
  // All threads must finish before their results are read. Each appended scales 1, 2, 3 in turn,
  // so result r belongs to lone[r % 3]; r = 4 is scale 2.
  for (auto &thread : threads) thread.join();
  for (int t = 0; t < 8; ++t)
    for (std::size_t r = 0; r < results[t].size(); ++r)
      ASSERT_TRUE(testing_support::same_array(lone[r % 3], results[t][r])) << t << " " << r;
}

TEST_F(Host, HeapUseStaysFlatOverManyCalls) {
  const int n = 24, m = 3;
  const auto x = testing_support::random_table(testing_support::DataKind::uniform, n * m, 5);
  const std::vector<double> w(m, 1.0);
  std::vector<double> d(n * n);
  const int scale = 1;
  // One call before the baseline keeps any first-use allocation out of the count. All buffers
  // exist by then, so the heap must match to the byte after 10000 more calls.
  fngdm_(x.data(), &n, &m, &scale, w.data(), d.data());
  const std::size_t before = testing_support::heap_bytes_in_use();
  for (int call = 0; call < 10000; ++call) fngdm_(x.data(), &n, &m, &scale, w.data(), d.data());
  EXPECT_EQ(before, testing_support::heap_bytes_in_use());
}

// Uses no fixture: Host would already have the library loaded, and a second dlopen would only add
// a reference.
TEST(HostLoading, LoadAndUnloadStartNoThreadAndWriteNothing) {
  // Text still buffered could otherwise be flushed into the capture file and be counted as the
  // library's output.
  std::fflush(stdout);
  std::fflush(stderr);
  char path[] = "/tmp/orvandel_host_outputXXXXXX";
  const int capture = mkstemp(path);
  ASSERT_GE(capture, 0);
  // Keeps the real stdout and stderr for restoring. No assertion runs while they are redirected:
  // its message would land in the capture, and a fatal one would return without restoring them.
  const int saved_out = dup(1), saved_err = dup(2);
  dup2(capture, 1);
  dup2(capture, 2);
  const int threads_before = thread_count();
  void *library = dlopen(ORVANDEL_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  const int threads_loaded = thread_count();
  const bool loaded = library != nullptr;
  if (loaded) dlclose(library);
  const int threads_after = thread_count();
  dup2(saved_out, 1);
  dup2(saved_err, 2);
  close(saved_out);
  close(saved_err);
  // The offset of the file's end is the number of bytes written to either stream during loading
  // and unloading.
  const off_t written = lseek(capture, 0, SEEK_END);
  close(capture);
  unlink(path);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(threads_before, threads_loaded);
  EXPECT_EQ(threads_before, threads_after);
  EXPECT_EQ(written, 0);
}

}  // namespace
