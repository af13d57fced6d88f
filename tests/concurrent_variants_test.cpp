// Every kernel variant called from several threads at once, each thread on
// arrays of its own: the same bits and errno as a lone call. Under
// ThreadSanitizer this also shows that no variant shares writable state.
#include <cerrno>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/bits.h"
#include "support/calls.h"
#include "support/random_data.h"

namespace {

using testing_support::Variant;

// The cells start out as markers, so a cell the variant leaves alone is compared as well as those
// it writes. error is the errno value read right after the call.
struct Outcome {
  std::vector<double> cells;
  int error;
};

// One round of calls: fngdm under each scale-code path, fng3 and fng2.
std::vector<Outcome> one_round(const Variant &variant, const std::vector<double> &x,
                               const std::vector<double> &w, int n, int m) {
  // The outcomes keep a fixed order, and the index c printed on a failure follows it: 0 to 3 are
  // fngdm with scale codes 1, 2, 3 and 0, then 4 is fng3 and 5 is fng2.
  std::vector<Outcome> round;
  for (int scale : {1, 2, 3, 0}) {
    Outcome o{std::vector<double>(n * n, testing_support::marker()), 0};
    // errno belongs to the calling thread, and clearing it before each call keeps an earlier
    // call's error out of this outcome.
    errno = 0;
    testing_support::call_fngdm(variant, x.data(), n, m, scale, w.data(), o.cells.data());
    o.error = errno;
    round.push_back(o);
  }
  Outcome mismatch{std::vector<double>(n * n, testing_support::marker()), 0};
  errno = 0;
  testing_support::call_fng3(variant, x.data(), n, m, mismatch.cells.data());
  mismatch.error = errno;
  round.push_back(mismatch);
  Outcome dominance{std::vector<double>(1, testing_support::marker()), 0};
  errno = 0;
  // The two samples overlap inside x. With n = 21 and m = 5 the first is elements 0 to 41 and the
  // second is elements 21 to 83, out of 105. A table needs at least 3 columns for the second
  // sample to hold any values.
  testing_support::call_fng2(variant, x.data(), n * 2, x.data() + n, n * (m - 2),
                             dominance.cells.data());
  dominance.error = errno;
  round.push_back(dominance);
  return round;
}

class ConcurrentVariants : public ::testing::TestWithParam<Variant> {};

TEST_P(ConcurrentVariants, EqualALoneCall) {
  const int n = 21, m = 5, threads = 6, rounds = 4;
  const auto x = testing_support::random_table(testing_support::DataKind::specials, n * m, 41);
  const auto w = testing_support::random_weights(testing_support::WeightKind::with_negatives, m, 42);
  // The reference round finishes before any worker starts, so it runs with no other kernel call
  // beside it.
  const std::vector<Outcome> lone = one_round(GetParam(), x, w, n, m);

  // The outer vector gets its full size before the workers start and is not resized afterwards.
  // Each worker appends to its own element results[t], so no lock is needed; t is captured by
  // value because the loop goes on changing it.
  std::vector<std::vector<std::vector<Outcome>>> results(threads);
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t)
    workers.emplace_back([&, t] {
      for (int r = 0; r < rounds; ++r) results[t].push_back(one_round(GetParam(), x, w, n, m));
    });
  // Joining first makes the workers' results visible to this thread and keeps the assertions below
  // on the test's own thread.
  for (std::thread &worker : workers) worker.join();

  for (int t = 0; t < threads; ++t)
    for (int r = 0; r < rounds; ++r)
      for (std::size_t c = 0; c < lone.size(); ++c) {
        const Outcome &got = results[t][r][c];
        ASSERT_TRUE(testing_support::same_array(lone[c].cells, got.cells))
            << "thread " << t << " round " << r << " call " << c;
        ASSERT_EQ(lone[c].error, got.error) << "thread " << t << " round " << r << " call " << c;
      }
}

INSTANTIATE_TEST_SUITE_P(AllVariants, ConcurrentVariants,
                         ::testing::ValuesIn(testing_support::all_variants()),
                         testing_support::variant_param_name);

}  // namespace
