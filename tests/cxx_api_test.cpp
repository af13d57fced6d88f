// The header-only C++ API: the bits of the C routines in both layouts and on
// threads, its matrix type, the plan and its sweeps, the progress callable,
// the neighbour lists, and every bad argument refused before the library
// is called.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "orvandel.hpp"
#include "support/bits.h"
#include "support/random_data.h"

#include <sys/resource.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// GCC defines the __SANITIZE_ macros and clang answers through __has_feature, so both are asked.
// The result only decides whether the death test on 46,341 rows is skipped.
#  define ORVANDEL_TEST_SANITIZED 1
#elif defined(__has_feature)
#  if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// Nested in its own #if because a preprocessor without __has_feature cannot parse this expression,
// even behind a defined() on the same line.
#    define ORVANDEL_TEST_SANITIZED 1
#  endif
#endif

namespace {

using orvandel::DistanceMatrix;
using orvandel::Layout;
using orvandel::Scale;
using orvandel::TableView;
using testing_support::same_array;

// What fngdm / fng3 write, the diagonal set to 0 as the API does.
std::vector<double> c_gdm(const std::vector<double> &x, int n, int m, int scale,
                          const std::vector<double> &w) {
  // The cast comes before the multiplication, so n * n is formed in size_t and not in int.
  std::vector<double> d(static_cast<std::size_t>(n) * n, 0.0);
  fngdm(x.data(), &n, &m, &scale, w.data(), d.data());
  // Cell (i, i) sits at i * n + i. The cells are compared bit for bit, diagonal included, so
  // whatever the routine left there has to be replaced by the API's 0.0 first.
  for (int i = 0; i < n; ++i) d[static_cast<std::size_t>(i) * n + i] = 0.0;
  return d;
}

// Unlike c_gdm, this does not touch the diagonal afterwards: it holds what fng3 writes there, or
// the 0.0 the vector starts with, and mismatch() must agree with that.
std::vector<double> c_mismatch(const std::vector<double> &x, int n, int m) {
  std::vector<double> d(static_cast<std::size_t>(n) * n, 0.0);
  fng3(x.data(), &n, &m, d.data());
  return d;
}

// size() is the number of objects, not of cells, so the copy takes size() * size() doubles. Both
// triangles and the diagonal then take part in the comparison.
std::vector<double> cells(const DistanceMatrix &d) {
  return std::vector<double>(d.data(), d.data() + d.size() * d.size());
}

// Moves cell (i, j) from j * n + i to i * m + j. With n = 4 and m = 2, the cell in row 1, column 1
// goes from position 5 to position 3.
std::vector<double> row_major(const std::vector<double> &x, int n, int m) {
  std::vector<double> rows(x.size());
  for (int j = 0; j < m; ++j)
    for (int i = 0; i < n; ++i) rows[static_cast<std::size_t>(i) * m + j] = x[static_cast<std::size_t>(j) * n + i];
  return rows;
}

struct Table {
  testing_support::DataKind data;
  int n, m;
};

// The last entry has a single row: its matrix is one diagonal cell and no pairs, the smallest
// table that is still not empty.
const Table kTables[] = {
    {testing_support::DataKind::small_integers, 7, 3},   // the shortcut's tables
    {testing_support::DataKind::uniform, 40, 5},         // the vector tiles
    {testing_support::DataKind::specials, 13, 4},        // NaN, infinities, signed zeros
    {testing_support::DataKind::wide_exponent, 1, 2},
};

// The C routine's result on the column-major table is the one reference. Each API call, whatever
// its layout or thread count, must reproduce it bit for bit, so a tolerance would defeat the test.
TEST(CxxApi, GdmIsFngdmInBothLayoutsAndOnThreads) {
  for (const Table &t : kTables) {
    const auto x = testing_support::random_table(t.data, static_cast<std::ptrdiff_t>(t.n) * t.m, 17);
    const auto w = testing_support::random_weights(testing_support::WeightKind::with_negatives, t.m, 5);
    const auto rows = row_major(x, t.n, t.m);
    // Nominal is left out of this loop because gdm() refuses weights on that scale; it is compared
    // below without them.
    for (Scale scale : {Scale::metric, Scale::ordinal}) {
      SCOPED_TRACE(testing_support::data_kind_name(t.data) + std::string(" scale ") +
                   std::to_string(static_cast<int>(scale)));
      const auto expected = c_gdm(x, t.n, t.m, static_cast<int>(scale), w);
      EXPECT_TRUE(same_array(expected, cells(orvandel::gdm(TableView(x.data(), t.n, t.m), scale, w))));
      EXPECT_TRUE(same_array(expected, cells(orvandel::gdm(TableView(rows.data(), t.n, t.m, Layout::row_major),
                                                           scale, w))));
      for (int threads : {0, 3})
        EXPECT_TRUE(same_array(expected, cells(orvandel::gdm(TableView(x.data(), t.n, t.m), scale, w,
                                                             {threads}))));
    }
    // A call that names no weights must equal fngdm with a weight of 1.0 for each variable. The C
    // routine has no such default, so the ones are passed to it explicitly.
    const std::vector<double> ones(static_cast<std::size_t>(t.m), 1.0);
    EXPECT_TRUE(same_array(c_gdm(x, t.n, t.m, 2, ones),
                           cells(orvandel::gdm(TableView(x.data(), t.n, t.m), Scale::ordinal))));
    EXPECT_TRUE(same_array(c_gdm(x, t.n, t.m, 3, ones),
                           cells(orvandel::gdm(TableView(rows.data(), t.n, t.m, Layout::row_major),
                                               Scale::nominal))));
    const auto mismatch = c_mismatch(x, t.n, t.m);
    EXPECT_TRUE(same_array(mismatch, cells(orvandel::mismatch(TableView(x.data(), t.n, t.m)))));
    EXPECT_TRUE(same_array(mismatch, cells(orvandel::mismatch(TableView(rows.data(), t.n, t.m, Layout::row_major),
                                                              {4}))));
  }
}

// The rounded mode is the threaded library's rounded entry, on any number of
// threads and in both layouts.
TEST(CxxApi, RoundedIsTheRoundedEntry) {
  for (const Table &t : kTables) {
    const auto x = testing_support::random_table(t.data, static_cast<std::ptrdiff_t>(t.n) * t.m, 23);
    const auto w = testing_support::random_weights(testing_support::WeightKind::positive, t.m, 7);
    const auto rows = row_major(x, t.n, t.m);
    for (Scale scale : {Scale::metric, Scale::ordinal}) {
      SCOPED_TRACE(testing_support::data_kind_name(t.data) + std::string(" scale ") +
                   std::to_string(static_cast<int>(scale)));
      std::vector<double> expected(static_cast<std::size_t>(t.n) * t.n, 0.0);
      // ASSERT rather than EXPECT: if the entry fails, the expected cells mean nothing and the
      // comparisons below would only add noise. The reference runs on one thread, with the
      // output's size given in cells.
      ASSERT_EQ(0, orvandel_compute(ORVANDEL_GDM_ROUNDED, x.data(), t.n, t.m,
                                    static_cast<int>(scale), w.data(), ORVANDEL_SQUARE,
                                    expected.data(), expected.size(), 1, nullptr, nullptr));
      // gdm() returns a zero diagonal in rounded mode too, so the reference gets one before the
      // bits are compared.
      for (int i = 0; i < t.n; ++i) expected[static_cast<std::size_t>(i) * t.n + i] = 0.0;
      orvandel::Options rounded;
      rounded.rounded = true;
      EXPECT_TRUE(same_array(expected, cells(orvandel::gdm(TableView(x.data(), t.n, t.m), scale, w, rounded))));
      // The same Options object is reused, so this second call is still rounded; it changes the
      // thread count and the layout together.
      rounded.threads = 3;
      EXPECT_TRUE(same_array(expected, cells(orvandel::gdm(TableView(rows.data(), t.n, t.m, Layout::row_major),
                                                           scale, w, rounded))));
    }
  }
}

TEST(CxxApi, CoefficientAndDominanceAreTheCRoutines) {
  // Column 0 holds a NaN and a negative zero, and column 1 has a tie in rows 1 and 2. The loops
  // take each ordered pair of rows, a row against itself included, since the coefficient's sign
  // depends on the order.
  const std::vector<double> x = {3, 5, NAN, -0.0, 1, 2, 2, 0.0};  // 4 rows, 2 columns
  const auto rows = row_major(x, 4, 2);
  for (int scale = 1; scale <= 3; ++scale)
    for (int j = 0; j < 2; ++j)
      for (int i = 0; i < 4; ++i)
        for (int l = 0; l < 4; ++l) {
          // GDM_a counts objects and variables from 1 and the C++ API from 0, hence the three + 1.
          // Row 0 and column 1 here are object 1 and variable 2 there. The const_cast is needed
          // because GDM_a takes a pointer to non-const.
          const double expected = GDM_a(i + 1, l + 1, j + 1, const_cast<double *>(x.data()), scale, 4);
          for (const TableView &view : {TableView(x.data(), 4, 2), TableView(rows.data(), 4, 2, Layout::row_major)})
            EXPECT_TRUE(testing_support::same_bits(
                expected, orvandel::coefficient(view, i, l, j, static_cast<Scale>(scale))));
        }
  // The samples differ in length and share the values 2 and 3, so swapped counts or mishandled
  // ties would have a chance to show.
  const std::vector<double> a = {1, 2, 3, 4}, b = {2, 3, 5};
  const int na = 4, nb = 3;
  double expected = 0;
  fng2(a.data(), &na, b.data(), &nb, &expected);
  EXPECT_EQ(testing_support::bits_of(expected), testing_support::bits_of(orvandel::dominance(a, b)));
  // A null pointer is accepted when its count is 0, and an empty sample gives 0.0. With a count of
  // 1 the same null is refused, as the bad-argument cases show.
  EXPECT_EQ(0.0, orvandel::dominance(nullptr, 0, b.data(), 3));
}

TEST(CxxApi, TheMatrixOwnsItsCellsAndGivesScipysPairOrder) {
  const std::vector<double> x = {3, 1, 4, 4, 2, 4};
  DistanceMatrix d = orvandel::gdm(TableView(x.data(), 3, 2), Scale::metric, {1, 2});
  EXPECT_EQ(3, d.size());
  EXPECT_EQ(0.0, d(1, 1));
  EXPECT_EQ(d(0, 2), d(2, 0));
  // The pairs run along the rows of the upper triangle: (0,1), (0,2), (1,2). Three objects give 3
  // * 2 / 2 = 3 of them.
  const std::vector<double> pairs = d.condensed();
  ASSERT_EQ(3u, pairs.size());
  EXPECT_EQ(d(0, 1), pairs[0]);
  EXPECT_EQ(d(0, 2), pairs[1]);
  EXPECT_EQ(d(1, 2), pairs[2]);
  // With no objects or just one there is no pair, so the result is an empty vector and not an
  // error.
  EXPECT_TRUE(DistanceMatrix(0).condensed().empty());
  EXPECT_TRUE(DistanceMatrix(1).condensed().empty());
  // 1234 is an arbitrary marker: a call that cleared errno, or left a library value in it, would
  // change it.
  const int saved = errno = 1234;
  orvandel::gdm(TableView(x.data(), 3, 2));
  EXPECT_EQ(saved, errno);  // errno as the caller left it when nothing failed
}

TEST(CxxApi, BadArgumentsAreRefusedWithTheHostsMessages) {
  const std::vector<double> x(6, 1.0);
  const TableView table(x.data(), 3, 2);
  // A view of more cells than the library's 32-bit counts reach; its data
  // is never read, since the check comes first.
  const TableView wide(x.data(), 2, 1073741824);
  struct Case {
    const char *name;
    std::function<void()> call;
    std::string message;
  };
  // Each message is compared as a whole, so a change of wording in the header has to be made here
  // too. Index ranges in the messages count from 0: the table's 3 rows read as 0..2 and its 2
  // columns as 0..1.
  const Case cases[] = {
      {"negative rows", [&] { TableView(x.data(), -1, 2); }, "x has -1 rows"},
      {"negative columns", [&] { TableView(x.data(), 2, -3); }, "x has -3 columns"},
      {"null data", [&] { TableView(nullptr, 2, 2); }, "x is a null pointer"},
      {"n x m too large", [&] { orvandel::mismatch(wide); },
       "x has too many cells: 2 x 1073741824 = 2147483648 is past the library's limit of 2147483647"},
      {"weights count", [&] { orvandel::gdm(table, Scale::metric, {1, 2, 3}); },
       "weights has 3 entries for 2 variables (columns of x)"},
      {"infinite weight", [&] { orvandel::gdm(table, Scale::ordinal, {1, INFINITY}); },
       "weights must be finite numbers"},
      {"NaN weight", [&] { orvandel::gdm(table, Scale::metric, {NAN, 1}); }, "weights must be finite numbers"},
      {"nominal weights", [&] { orvandel::gdm(table, Scale::nominal, {1, 1}); },
       "weights do not apply to the nominal scale"},
      {"scale code", [&] { orvandel::gdm(table, static_cast<Scale>(4)); },
       "scale must be metric, ordinal or nominal, not the code 4"},
      {"coefficient scale", [&] { orvandel::coefficient(table, 0, 0, 0, static_cast<Scale>(0)); },
       "scale must be metric, ordinal or nominal, not the code 0"},
      {"negative threads", [&] { orvandel::mismatch(table, {-1}); }, "threads = -1 is outside 0..4096"},
      {"too many threads", [&] { orvandel::gdm(table, Scale::metric, orvandel::Options{4097}); }, "threads = 4097 is outside 0..4096"},
      {"row index", [&] { orvandel::coefficient(table, 3, 0, 0, Scale::metric); }, "i = 3 is outside 0..2"},
      {"other row index", [&] { orvandel::coefficient(table, 0, -1, 0, Scale::metric); }, "l = -1 is outside 0..2"},
      {"column index", [&] { orvandel::coefficient(table, 0, 0, 2, Scale::metric); }, "j = 2 is outside 0..1"},
      {"negative sample", [&] { orvandel::dominance(x.data(), -1, x.data(), 1); }, "x has -1 values"},
      {"long sample", [&] { orvandel::dominance(x.data(), 1, x.data(), 2147483648LL); },
       "y has 2147483648 values, past the library's limit of 2147483647"},
      {"null sample", [&] { orvandel::dominance(x.data(), 1, nullptr, 1); }, "y is a null pointer"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.call();
      // Reached only when the call returns normally. An exception of another type is not caught
      // here, so it cannot pass for a refusal.
      ADD_FAILURE() << "no error";
    } catch (const orvandel::input_error &error) {
      EXPECT_EQ(c.message, error.what());
    }
  }
}

// A plan prepared from the table, or from its bytes copied elsewhere: the
// whole matrix, its pairs and a block hold gdm()'s cells, on one thread or
// several, and its facts are the table's.
// Caps this process's address space a GiB past what it holds now.
void cap_address_space() {
  // The first field of statm is the process's total size in pages. If it cannot be read, pages
  // stays 0 and the cap is one GiB in all.
  std::ifstream status("/proc/self/statm");
  unsigned long long pages = 0;
  status >> pages;
  const rlim_t held = static_cast<rlim_t>(pages) * 4096;
  // Sets the soft limit, the one that makes allocations fail. With 100,000 pages held it is
  // 409,600,000 + 1,073,741,824 = 1,483,341,824 bytes.
  const rlimit limit{held + (rlim_t{1} << 30), RLIM_INFINITY};
  setrlimit(RLIMIT_AS, &limit);
}

// 46,341 rows: past what fngdm and fng3 take (n x n), not past what the
// threaded library takes. With the address space capped, each result must
// be refused for its memory (std::bad_alloc), not for its rows.
TEST(CxxApiDeathTest, RowsPast46340AreBoundedByMemoryAlone) {
#if defined(ORVANDEL_TEST_SANITIZED)
  // GTEST_SKIP returns from the test, so nothing below runs in a sanitized build.
  GTEST_SKIP() << "a sanitizer reserves more address space than the cap";
#endif
  // In this style gtest runs the binary again for each death test instead of only forking, which
  // matters when the process may already have threads. The address-space cap and the exit stay in
  // that child.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::vector<double> x(46341, 0.0);
  const TableView tall(x.data(), 46341, 1);
  // A square result needs 2,147,488,281 cells of 8 bytes, about 17.2 GB, and the condensed one
  // 1,073,720,970 cells, about 8.6 GB. Both are far beyond the GiB the cap leaves, so neither can
  // be allocated.
  const std::pair<const char *, std::function<void()>> calls[] = {
      {"gdm, one thread", [&] { orvandel::gdm(tall); }},
      {"gdm, ordinal, two threads", [&] { orvandel::gdm(tall, Scale::ordinal, orvandel::Options{2}); }},
      {"mismatch, one thread", [&] { orvandel::mismatch(tall); }},
      {"plan, condensed", [&] { orvandel::Plan::mismatch(tall).condensed(); }},
      {"rounded plan, square",
       [&] { orvandel::Plan(tall, Scale::metric, {1.0}, orvandel::Measure::gdm_rounded).square(); }},
  };
  for (const auto &[name, call] : calls) {
    SCOPED_TRACE(name);
    // The child's exit code tells the outcome: 0 for std::bad_alloc, 1 for another standard
    // exception, 2 for a call that returned. Only 0 passes, and the empty pattern accepts whatever
    // is on stderr.
    EXPECT_EXIT(
        {
          cap_address_space();
          try {
            call();
          } catch (const std::bad_alloc &) {
            // _Exit ends the child at once, without running destructors or exit handlers under the
            // cap.
            std::_Exit(0);
          } catch (const std::exception &e) {
            // The text goes to stderr so that gtest can show it in the parent's failure report.
            std::fprintf(stderr, "%s\n", e.what());
            std::_Exit(1);
          }
          std::_Exit(2);
        },
        testing::ExitedWithCode(0), "");
  }
}

TEST(CxxApi, APlanSweepsIntoEveryLayout) {
  const int n = 40, m = 5;
  const auto x = testing_support::random_table(testing_support::DataKind::uniform, n * m, 31);
  const auto w = testing_support::random_weights(testing_support::WeightKind::positive, m, 32);
  const TableView table(x.data(), n, m);
  struct Kind {
    const char *name;
    orvandel::Plan plan;
    DistanceMatrix expected;
    orvandel::Method method;
  };
  orvandel::Options rounded;
  rounded.rounded = true;
  // Small integers repeat values within a column, unlike the uniform table; the method check below
  // confirms that this table takes the ordinal shortcut.
  const auto levels = testing_support::random_table(testing_support::DataKind::small_integers,
                                                    n * m, 33);
  const TableView level_table(levels.data(), n, m);
  // Each expected matrix comes from the direct call, not from the plan, so the sweeps are checked
  // against a separate route through the API.
  Kind kinds[] = {
      {"literal", orvandel::Plan(table, Scale::metric, w), orvandel::gdm(table, Scale::metric, w),
       orvandel::Method::literal},
      {"ordinal shortcut", orvandel::Plan(level_table, Scale::ordinal, std::vector<double>(m, 1.0)),
       orvandel::gdm(level_table, Scale::ordinal), orvandel::Method::ordinal_shortcut},
      {"rounded", orvandel::Plan(table, Scale::metric, w, orvandel::Measure::gdm_rounded),
       orvandel::gdm(table, Scale::metric, w, rounded), orvandel::Method::rounded},
      {"mismatch", orvandel::Plan::mismatch(level_table), orvandel::mismatch(level_table),
       orvandel::Method::nominal},
  };
  for (const Kind &k : kinds) {
    SCOPED_TRACE(k.name);
    // Checked apart from the cells: a plan that fell back to another method could still give the
    // right numbers, and the sweeps of the intended one would go untested.
    EXPECT_EQ(k.plan.info().method, k.method);
    EXPECT_EQ(k.plan.info().n, n);
    EXPECT_EQ(k.plan.info().m, m);
    // The copy is put through the same sweeps as the plan it came from, so the bytes alone must be
    // enough to rebuild it.
    const orvandel::Plan copy = orvandel::Plan::from_bytes(k.plan.data(), k.plan.size());
    for (const orvandel::Plan *plan : {&k.plan, &copy})
      for (int threads : {1, 3}) {
        EXPECT_TRUE(same_array(cells(k.expected), cells(plan->square(threads))));
        EXPECT_TRUE(same_array(k.expected.condensed(), plan->condensed(threads)));
        // Rows 5 to 29 and columns 20 to 37, both ends exclusive in the call. The block is stored
        // by columns of 25 rows, so cell (7, 22) is at 2 * 25 + 2 = 52. The ranges overlap from 20
        // to 29, which brings in diagonal cells and both triangles.
        const std::vector<double> block = plan->block(5, 30, 20, 38, threads);
        for (int c = 20; c < 38; ++c)
          for (int r = 5; r < 30; ++r)
            ASSERT_TRUE(testing_support::same_bits(k.expected(r, c),
                                                   block[static_cast<std::size_t>(c - 20) * 25 + (r - 5)]))
                << r << "," << c;
      }
  }
}

// A plan's neighbour lists are the stable argsort of its matrix's rows,
// bit for bit, for the whole table and a range of its rows; progress and
// stopping as for the sweeps; a k that leaves no neighbour or no other
// object out is refused.
TEST(CxxApi, APlansNeighboursAreItsMatrixRowsNearest) {
  const int n = 45, m = 4;
  auto levels = testing_support::random_table(testing_support::DataKind::small_integers, n * m, 41);
  // Makes object 44 a copy of object 2. Their mismatch distances to any third object are then
  // equal, and only the tie rule can put 2 before 44.
  for (int j = 0; j < m; ++j) levels[static_cast<std::size_t>(j) * n + 44] = levels[static_cast<std::size_t>(j) * n + 2];
  const auto x = testing_support::random_table(testing_support::DataKind::uniform, n * m, 42);
  const auto w = testing_support::random_weights(testing_support::WeightKind::positive, m, 43);
  const TableView level_table(levels.data(), n, m), table(x.data(), n, m);
  const orvandel::Plan plans[] = {
      orvandel::Plan(level_table, Scale::ordinal, std::vector<double>(m, 1.0)),
      orvandel::Plan(table, Scale::metric, w, orvandel::Measure::gdm_rounded),
      orvandel::Plan::mismatch(level_table)};
  for (const orvandel::Plan &plan : plans) {
    const DistanceMatrix d = plan.square();
    for (int threads : {1, 3}) {
      const int k = 6;
      const orvandel::Neighbors all = plan.neighbors(k, threads);
      const orvandel::Neighbors part = plan.neighbors(k, 10, 30, threads);
      for (int i = 0; i < n; ++i) {
        // Candidates start in ascending order without the object itself, and the stable sort keeps
        // that order among equal distances, so a tie goes to the lower index. The comparison needs
        // distances free of NaN, which < cannot order.
        std::vector<int> order;
        for (int o = 0; o < n; ++o)
          if (o != i) order.push_back(o);
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return d(i, a) < d(i, b); });
        for (int r = 0; r < k; ++r) {
          ASSERT_EQ(all.neighbor(i, r), order[static_cast<std::size_t>(r)]) << i << " " << r;
          // The second argument of all.d is a rank, not an object; the matrix needs the object
          // found at that rank.
          ASSERT_TRUE(testing_support::same_bits(all.d(i, r), d(i, order[static_cast<std::size_t>(r)])));
          // The partial result is still addressed by the object's number in the whole table, so
          // its first row is i = 10 and not 0.
          if (i >= 10 && i < 30) {
            ASSERT_EQ(part.neighbor(i, r), all.neighbor(i, r));
            ASSERT_TRUE(testing_support::same_bits(part.d(i, r), all.d(i, r)));
          }
        }
      }
      EXPECT_EQ(part.index.size(), static_cast<std::size_t>(20 * k));
    }
    // The largest k allowed, 44, lists all the other objects: 45 * 44 = 1980 entries.
    EXPECT_EQ(plan.neighbors(n - 1).index.size(), static_cast<std::size_t>(n * (n - 1)));
  }
  const orvandel::Plan &plan = plans[0];
  // Both start at -1, so a callable that is never called cannot pass the checks.
  long long last = -1, total = -1;
  orvandel::SweepOptions options(2);
  options.progress = [&](long long done, long long all) {
    last = done, total = all;
    return true;
  };
  plan.neighbors(3, options);
  // Neighbour lists count ordered pairs, 45 * 44 = 1980, since each object ranks all the others. A
  // condensed sweep counts each pair once.
  EXPECT_EQ(total, static_cast<long long>(n) * (n - 1));
  EXPECT_EQ(last, total);
  options.progress = [](long long, long long) { return false; };
  EXPECT_THROW(plan.neighbors(3, options), orvandel::stopped);
  struct Refused {
    std::ptrdiff_t k;
    const char *message;
  };
  // The values just outside both ends of the range: 0 would list nothing, and 45 would need the
  // object itself as a neighbour.
  for (const Refused &c : {Refused{0, "k = 0 is outside 1..44: each of the 45 objects has 44 others"},
                           Refused{45, "k = 45 is outside 1..44: each of the 45 objects has 44 others"}}) {
    try {
      plan.neighbors(c.k);
      ADD_FAILURE() << "k " << c.k << " taken";
    } catch (const orvandel::input_error &error) {
      EXPECT_STREQ(c.message, error.what());
    }
  }
  // Here k is valid; the range is refused because its end, 46, lies past the 45 rows.
  EXPECT_THROW(plan.neighbors(3, 5, 46), orvandel::input_error);
  const std::vector<double> one = {1.0, 2.0};
  // With one object no k can be valid, and a range of 1..0 would make no sense, so this case has
  // its own message.
  const orvandel::Plan single(TableView(one.data(), 1, 2), Scale::metric, {1.0, 1.0});
  try {
    single.neighbors(1);
    ADD_FAILURE() << "one object's neighbours";
  } catch (const orvandel::input_error &error) {
    EXPECT_STREQ("k = 1: a table of 1 object has no neighbours to list", error.what());
  }
}

// The progress callable sees the cells on the calling thread and ends at
// all of them; false stops the sweep, an exception it throws comes out of
// the call; Options::progress does the same for gdm().
TEST(CxxApi, TheProgressCallableSeesAndStops) {
  const int n = 30, m = 3;
  const auto x = testing_support::random_table(testing_support::DataKind::uniform, n * m, 35);
  const TableView table(x.data(), n, m);
  const orvandel::Plan plan(table, Scale::metric, std::vector<double>(m, 1.0));
  long long last = -1, total = -1;
  orvandel::SweepOptions options(2);
  options.progress = [&](long long done, long long all) {
    last = done, total = all;
    return true;
  };
  const std::vector<double> pairs = plan.condensed(options);
  // For the condensed sweep the total is the number of pairs, 30 * 29 / 2 = 435.
  EXPECT_EQ(total, static_cast<long long>(pairs.size()));
  EXPECT_EQ(last, total);

  options.progress = [](long long, long long) { return false; };
  EXPECT_THROW(plan.square(options), orvandel::stopped);
  // The callable's own exception type must come through unchanged, not turned into stopped or
  // another library error.
  options.progress = [](long long, long long) -> bool { throw std::domain_error("the host's own"); };
  EXPECT_THROW(plan.condensed(options), std::domain_error);

  orvandel::Options gdm_options;
  long long calls = 0;
  // The comparison is false from the first call on, while the counter records how often the
  // callable was asked.
  gdm_options.progress = [&](long long, long long) { return ++calls < 0; };
  EXPECT_THROW(orvandel::gdm(table, Scale::metric, gdm_options), orvandel::stopped);
  // Exactly one call: after the first false the callable is not asked again. This check has to
  // stay before the mismatch() call, which uses the same counter.
  EXPECT_EQ(calls, 1);
  EXPECT_THROW(orvandel::mismatch(table, gdm_options), orvandel::stopped);
}

TEST(CxxApi, APlansBadArgumentsAndBytesAreRefused) {
  const int n = 6, m = 2;
  const std::vector<double> x(n * m, 1.0), w(m, 1.0);
  const TableView table(x.data(), n, m);
  const orvandel::Plan plan(table, Scale::metric, w);
  std::vector<double> out(n * n);
  // The full matrix needs 36 cells and the call offers 35, so it has to be refused before anything
  // is written past the end.
  EXPECT_THROW(plan.sweep_square(out.data(), out.size() - 1, 0, n), orvandel::input_error);
  // The buffer is large enough here; the range is at fault, ending at 7 in a table of 6 rows.
  EXPECT_THROW(plan.sweep_condensed(out.data(), out.size(), 2, n + 1), orvandel::input_error);
  EXPECT_THROW(plan.sweep_block(out.data(), out.size(), 1, 0, 3, 0, 3), orvandel::input_error);
  // A range of rows that runs backwards, from 4 to 2, is an error and not an empty block.
  EXPECT_THROW(plan.block(4, 2, 0, 1), orvandel::input_error);
  EXPECT_THROW(orvandel::Plan(table, Scale::metric, {1.0}), orvandel::input_error);
  EXPECT_THROW(orvandel::Plan(table, Scale::nominal, w), orvandel::input_error);
  // The constructor takes a scale and weights, which the mismatch measure does not use; such a
  // plan comes from Plan::mismatch.
  EXPECT_THROW(orvandel::Plan(table, Scale::metric, w, orvandel::Measure::mismatch),
               orvandel::input_error);
  std::vector<unsigned char> damaged(static_cast<const unsigned char *>(plan.data()),
                                     static_cast<const unsigned char *>(plan.data()) + plan.size());
  // Flips a single bit in the middle and leaves the size right, so from_bytes can refuse it only
  // by looking at the contents.
  damaged[damaged.size() / 2] ^= 1;
  EXPECT_THROW(orvandel::Plan::from_bytes(damaged.data(), damaged.size()), orvandel::input_error);
  // These bytes are undamaged but end 8 short, which must be refused as well.
  EXPECT_THROW(orvandel::Plan::from_bytes(plan.data(), plan.size() - 8), orvandel::input_error);
}

}  // namespace
