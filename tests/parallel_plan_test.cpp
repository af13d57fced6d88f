// Plans (orvandel_plan_size / _prepare / _block): the blocks a plan gives
// hold fngdm's bits and take the method the table calls for; a plan's bytes
// work wherever they are copied, in this process or another; damaged plans
// are refused; blocks far off the diagonal of tables past n = 46,340 hold
// the literal value of each of their cells.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstddef>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "dispatch/isa.h"
#include "engine/plan_bytes.h"
#include "engine/rounded_plan.h"
#include "orvandel.h"
#include "orvandel_compat.h"
#include "reference/reference.h"
#include "support/bits.h"
#include "support/plan_method.h"
#include "support/rounding.h"
#include "support/shortcut_cases.h"
#include "support/shortcut_path.h"

namespace {

using testing_support::ShortcutCase;

// A value errno is set to before a call, so the test can tell "left alone" (still 4321) from "set
// to EDOM" and from "cleared to 0".
constexpr int kErrnoSentinel = 4321;

// Reals in [low, high): tables no shortcut takes.
std::vector<double> reals(std::ptrdiff_t count, double low, double high, std::uint64_t seed) {
  // The generator is seeded from the argument alone, so one build draws the same table on each run
  // and a failing cell can be reproduced.
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> pick(low, high);
  std::vector<double> v(static_cast<std::size_t>(count));
  for (double &e : v) e = pick(rng);
  return v;
}

// 8-byte aligned plan storage.
struct PlanBytes {
  // Words rather than bytes, because a vector of 64-bit integers gives data() the 8-byte alignment
  // that the plan entries insist on.
  std::vector<std::uint64_t> words;
  // The byte count that orvandel_plan_size gave, which is what the calls are passed. The words may
  // run up to 7 bytes further.
  std::size_t size = 0;
  void *data() { return words.data(); }
  const void *data() const { return words.data(); }
};

// Follows the order the entries need: ask for the size, allocate that much, then fill it. The
// checks are EXPECT and not ASSERT because gtest's ASSERT macros return without a value and so
// cannot be used in a function that returns a plan.
PlanBytes prepared(const double *x, int n, int m, int scale, const double *w, int threads) {
  PlanBytes plan;
  EXPECT_EQ(orvandel_plan_size(ORVANDEL_GDM, n, m, scale, &plan.size), 0);
  // Rounds the byte count up to whole words: 65 bytes give (65 + 7) / 8 = 9 words, where plain
  // division would give 8 and leave the last byte outside the buffer.
  plan.words.assign((plan.size + 7) / 8, 0);
  EXPECT_EQ(orvandel_plan_prepare(ORVANDEL_GDM, x, n, m, scale, w, plan.data(), plan.size, threads), 0);
  return plan;
}

// The same three steps as prepared(), through the entries that serve rounded plans alone, on one
// thread.
PlanBytes prepared_rounded(const double *x, int n, int m, int scale, const double *w) {
  PlanBytes plan;
  EXPECT_EQ(orvandel_rounded_plan_size(n, m, scale, &plan.size), 0);
  plan.words.assign((plan.size + 7) / 8, 0);
  EXPECT_EQ(orvandel_rounded_plan_prepare(x, n, m, scale, w, plan.data(), plan.size, 1), 0);
  return plan;
}

// Rows [r0, r1) by columns [c0, c1), both half-open and counted from 0. The output is column-major
// with ld doubles from one column to the next, so cell (r, c) lies at (c - c0) * ld + (r - r0),
// and rows past r1 - r0 are padding.
struct Block {
  int r0, r1, c0, c1, ld;
};

// For n = 30 the shapes are 0..30 x 0..30, 7..15 x 7..15 with ld 10 (two rows of padding), 0..15 x
// 10..30, 15..30 x 0..10 with ld 16 (one row of padding), and the cell (1, 29).
std::vector<Block> blocks_of(int n) {
  auto clip = [n](int v) { return v < 0 ? 0 : (v > n ? n : v); };
  const Block shapes[] = {
      {0, n, 0, n, n},                         // the whole matrix
      {n / 4, n / 2, n / 4, n / 2, n / 4 + 3},  // on the diagonal, padded
      {0, n / 2, n / 3, n, n / 2},             // across it
      {n / 2, n, 0, n / 3, n / 2 + 1},         // below it
      {1, 2, n - 1, n, 1},                     // one cell
  };
  std::vector<Block> blocks;
  for (Block b : shapes) {
    // Small tables push the fixed shapes out of range. With n = 1 the one-cell block's rows 1..2
    // become 1..1, an empty block that is still swept; with n = 0 its column n - 1 = -1 becomes 0.
    b.r0 = clip(b.r0), b.r1 = clip(b.r1), b.c0 = clip(b.c0), b.c1 = clip(b.c1);
    if (b.r1 < b.r0) b.r1 = b.r0;
    if (b.c1 < b.c0) b.c1 = b.c0;
    const int rows = b.r1 - b.r0;
    // Keeps ld at no less than the row count and no less than 1 even when there are no rows: for n
    // = 1 the block across the diagonal has rows 0..0 and asks for ld = 0, which becomes 1.
    if (b.ld < (rows > 1 ? rows : 1)) b.ld = rows > 1 ? rows : 1;
    blocks.push_back(b);
  }
  return blocks;
}

// Allocates the padding rows too, in the last column as well, and fills everything with the
// marker. block_matches relies on this to notice a write to the padding or to the diagonal.
std::vector<double> fresh_block(const Block &b) {
  return std::vector<double>(static_cast<std::size_t>(b.ld) * (b.c1 - b.c0),
                             testing_support::marker());
}

// Cells off the diagonal hold the whole matrix's bits, the rest the marker.
::testing::AssertionResult block_matches(const std::vector<double> &whole, int n, const Block &b,
                                         const std::vector<double> &out) {
  // The row loop runs to r0 + ld rather than r1, so the padding is checked along with the cells.
  // Both arrays are column-major: the whole matrix with n doubles to a column, the block with ld.
  for (int c = b.c0; c < b.c1; ++c)
    for (int r = b.r0; r < b.r0 + b.ld; ++r) {
      const double got = out[static_cast<std::size_t>(c - b.c0) * b.ld + (r - b.r0)];
      // Only rows inside the block and off the diagonal are the sweep's to write. In the block
      // 7..15 x 7..15 with ld 10, column 7 must hold the marker at r = 7 (diagonal) and at r = 15
      // and 16 (padding), and the matrix's bits at 8..14.
      const bool own = r < b.r1 && r != c;
      if (own ? !testing_support::same_bits(whole[static_cast<std::size_t>(c) * n + r], got)
              : !testing_support::is_marker(got))
        return ::testing::AssertionFailure() << "cell (" << r << ", " << c << "): got "
                                             << testing_support::describe(got);
    }
  return ::testing::AssertionSuccess();
}

int sweep(const PlanBytes &plan, const Block &b, std::vector<double> &out) {
  return orvandel_plan_block(plan.data(), plan.size, b.r0, b.r1, b.c0, b.c1, out.data(), b.ld);
}

// The shortcut tables and tables of every other kind, under every rounding
// mode: the plan takes the method expected and each block has fngdm's bits
// and errno; so does orvandel_gdm_block on the same table.
TEST(Plans, BlocksHoldTheWholeMatrixsBitsOnTheMethodExpected) {
  std::vector<ShortcutCase> cases = testing_support::all_shortcut_cases();
  // Each random table below takes its own seed. A braced list is evaluated from left to right, so
  // the four get 91, 92, 93 and 94 in the order written, and inserting a table changes the data of
  // those after it.
  std::uint64_t seed = 91;
  using testing_support::shortcut_detail::ordinal_specials;
  struct Other {
    const char *name;
    int n, m, scale;
    std::vector<double> x, w;
    testing_support::ExpectedPath path;
  };
  using testing_support::ExpectedPath;
  const Other others[] = {
      {"metric reals", 70, 3, 1, reals(70 * 3, -5, 5, seed++), {0.3, 1.7, 0.9},
       ExpectedPath::literal},
      {"ordinal specials, weights of both signs", 65, 2, 2, ordinal_specials(65 * 2, seed++),
       {0.75, -1.3}, ExpectedPath::literal},
      {"nominal", 80, 4, 3, ordinal_specials(80 * 4, seed++), {1, 1, 1, 1}, ExpectedPath::literal},
      {"scale code 5", 30, 2, 5, reals(30 * 2, 0, 1, seed++), {1, 1}, ExpectedPath::literal},
      // No term at all: exact, so the closed form with no variable.
      {"no variables", 20, 0, 1, {}, {}, ExpectedPath::metric_shortcut},
  };
  // Appended to the shortcut cases so that both kinds go through the same loop and the same
  // checks.
  for (const Other &o : others) cases.push_back({o.name, o.n, o.m, o.scale, o.x, o.w, o.path});
  for (const ShortcutCase &c : cases) {
    // Scale 3 has a method of its own whatever path the case records: the nominal table above is
    // listed as literal, and without this line the method check would fail on it.
    const orvandel::GdmPath expected_method =
        c.scale == 3 ? orvandel::GdmPath::nominal : testing_support::as_path(c.path);
    for (const testing_support::RoundingMode &mode : testing_support::kRoundingModes) {
      // The whole matrix, the plan, the self-sums and the blocks are all computed inside this
      // scope. They are compared bit for bit, so computing one of them under another rounding mode
      // could change last bits and fail the test.
      testing_support::ScopedRounding rounding(mode.mode);
      SCOPED_TRACE(c.name + " " + mode.name);
      std::vector<double> whole(static_cast<std::size_t>(c.n) * c.n, testing_support::marker());
      // Cleared here and read straight after the call, before another library call can change it,
      // so that EDOM below can only come from this matrix.
      errno = 0;
      orvandel_gdm_threaded(c.x.data(), c.n, c.m, c.scale, c.w.data(), whole.data(), 1);
      const bool whole_edom = errno == EDOM;
      // Prepared with two threads while the reference matrix used one, so the comparison also
      // shows that the thread count leaves the bits alone.
      const PlanBytes plan = prepared(c.x.data(), c.n, c.m, c.scale, c.w.data(), 2);
      EXPECT_STREQ(testing_support::plan_method_name(plan.data(), plan.size),
                   testing_support::gdm_path_name(expected_method));
      // orvandel_gdm_block takes the self-sums from its caller, unlike the plan, which is swept
      // without them. One set serves all the blocks of this mode.
      std::vector<double> s(static_cast<std::size_t>(c.n));
      ASSERT_EQ(orvandel_gdm_self_sums(c.x.data(), c.n, c.m, c.scale, c.w.data(), s.data(), 1), 0);
      // A single block may miss the cell that raises EDOM, so no block is held to the matrix's
      // errno by itself. The results are gathered over the blocks and compared once at the end.
      bool any_edom = false;
      for (const Block &b : blocks_of(c.n)) {
        SCOPED_TRACE("block " + std::to_string(b.r0) + ".." + std::to_string(b.r1) + " x " +
                     std::to_string(b.c0) + ".." + std::to_string(b.c1));
        std::vector<double> out = fresh_block(b);
        // Set again for each block, because an EDOM left from the one before would be counted for
        // this one. The sweep may leave the sentinel or set EDOM, and nothing else.
        errno = kErrnoSentinel;
        ASSERT_EQ(sweep(plan, b, out), 0);
        any_edom |= errno == EDOM;
        EXPECT_TRUE(errno == kErrnoSentinel || errno == EDOM);
        EXPECT_TRUE(block_matches(whole, c.n, b, out));

        // A second fresh block, so that cells the plan's sweep wrote cannot pass for cells that
        // orvandel_gdm_block failed to write.
        std::vector<double> direct = fresh_block(b);
        ASSERT_EQ(orvandel_gdm_block(c.x.data(), c.n, c.m, c.scale, c.w.data(), s.data(), b.r0,
                                     b.r1, b.c0, b.c1, direct.data(), b.ld),
                  0);
        EXPECT_TRUE(block_matches(whole, c.n, b, direct)) << "orvandel_gdm_block";
      }
      // The first block is the whole matrix.
      EXPECT_EQ(any_edom, whole_edom);
    }
  }
}

// A plan's bytes copied elsewhere, and read in a process of its own, give
// the same block.
TEST(Plans, BytesTravel) {
  const int n = 300, m = 5;
  const auto x = testing_support::shortcut_detail::integers(n * m, 0, 3, 5);
  const std::vector<double> w = {1, 2, 0, 3, 1};
  const PlanBytes plan = prepared(x.data(), n, m, 2, w.data(), 1);
  ASSERT_STREQ(testing_support::plan_method_name(plan.data(), plan.size),
               "ordinal_shortcut");
  // 240 rows with ld = 240, so there is no padding, by 250 columns: 60,000 doubles or 480,000
  // bytes, which matters for the order of the pipe traffic below.
  const Block b{10, 250, 40, 290, 240};
  std::vector<double> here = fresh_block(b);
  ASSERT_EQ(sweep(plan, b, here), 0);

  // The copy has words of its own at another address. A plan that kept addresses into its first
  // buffer could not be read correctly from here, so equal blocks show that its contents do not
  // depend on where they lie.
  PlanBytes copy;
  copy.size = plan.size;
  copy.words = plan.words;
  std::vector<std::uint64_t>().swap(const_cast<PlanBytes &>(plan).words);
  std::vector<double> there = fresh_block(b);
  ASSERT_EQ(sweep(copy, b, there), 0);
  EXPECT_TRUE(testing_support::same_array(here, there));

  // Through a pipe to a child process, which sends its block back.
  int to_child[2], from_child[2];
  ASSERT_EQ(pipe(to_child), 0);
  ASSERT_EQ(pipe(from_child), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // write and read on a pipe may move fewer bytes than asked, so both helpers go on from where the
  // last call stopped. A result of 0 or below ends them with false; for read, 0 means that the
  // stream has ended.
  auto write_all = [](int fd, const void *p, std::size_t bytes) {
    const char *c = static_cast<const char *>(p);
    while (bytes > 0) {
      const ssize_t done = write(fd, c, bytes);
      if (done <= 0) return false;
      c += done, bytes -= static_cast<std::size_t>(done);
    }
    return true;
  };
  auto read_all = [](int fd, void *p, std::size_t bytes) {
    char *c = static_cast<char *>(p);
    while (bytes > 0) {
      const ssize_t done = read(fd, c, bytes);
      if (done <= 0) return false;
      c += done, bytes -= static_cast<std::size_t>(done);
    }
    return true;
  };
  // The child inherits the copy through fork but sweeps only what came through the pipe. It reads
  // the whole plan before it writes anything, which lets the parent finish sending first. It uses
  // no gtest checks, and reports through its exit status instead.
  if (child == 0) {
    PlanBytes received;
    received.size = copy.size;
    received.words.assign(copy.words.size(), 0);
    std::vector<double> out = fresh_block(b);
    const bool ok = read_all(to_child[0], received.data(), received.size) &&
                    sweep(received, b, out) == 0 &&
                    write_all(from_child[1], out.data(), out.size() * sizeof(double));
    // _exit skips the exit handlers and the flushing of stdio buffers inherited from the parent,
    // which could otherwise print the test program's pending output twice.
    _exit(ok ? 0 : 1);
  }
  ASSERT_TRUE(write_all(to_child[1], copy.data(), copy.size));
  std::vector<double> child_block(here.size());
  // Read before waitpid. The block's 480,000 bytes can exceed what a pipe holds, and then the
  // child stays in write until someone reads; waiting for its exit first would leave both
  // processes stuck.
  ASSERT_TRUE(read_all(from_child[0], child_block.data(), child_block.size() * sizeof(double)));
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (int fd : {to_child[0], to_child[1], from_child[0], from_child[1]}) close(fd);
  EXPECT_TRUE(testing_support::same_array(here, child_block));
}

// A plan's bytes depend on the table alone: prepared into buffers that held
// different bytes before, they are the same, every one of them.
TEST(Plans, BytesDependOnTheTableAlone) {
  struct Table {
    const char *name;
    int n, m, scale;
    std::vector<double> x, w;
  };
  const Table tables[] = {
      {"metric reals", 30, 3, 1, reals(30 * 3, -5, 5, 61), {0.3, 1.7, 0.9}},
      {"metric integers", 30, 3, 1, testing_support::shortcut_detail::integers(30 * 3, 0, 4, 62),
       {1, 2, 0}},
      {"ordinal integers", 30, 3, 2, testing_support::shortcut_detail::integers(30 * 3, 0, 4, 63),
       {1, 0.5, 2}},
      {"nominal", 30, 3, 3, testing_support::shortcut_detail::integers(30 * 3, 0, 2, 64), {1, 1, 1}},
  };
  for (const Table &t : tables)
    for (const bool rounded : {false, true}) {
      SCOPED_TRACE(std::string(t.name) + (rounded ? ", rounded" : ""));
      std::size_t size = 0;
      // One pair of entries serves both kinds of plan here, with the measure choosing between
      // them, so the four tables give eight plans.
      const int measure = rounded ? ORVANDEL_GDM_ROUNDED : ORVANDEL_GDM;
      ASSERT_EQ(orvandel_plan_size(measure, t.n, t.m, t.scale, &size), 0);
      // One buffer starts as bytes 0x00 and the other as 0xFF. A byte that the prepare call skips,
      // such as padding between fields, keeps its old value and shows up as a difference.
      std::vector<std::uint64_t> zeros(size / 8 + 1, 0), ones(size / 8 + 1, ~std::uint64_t{0});
      for (std::vector<std::uint64_t> *buffer : {&zeros, &ones})
        ASSERT_EQ(orvandel_plan_prepare(measure, t.x.data(), t.n, t.m, t.scale, t.w.data(),
                                        buffer->data(), size, 1),
                  0);
      // The plan's own length, stored at byte 16. It may be less than the size asked for, and
      // bytes past it belong to no plan, so the comparison stops there.
      std::uint64_t total;
      std::memcpy(&total, reinterpret_cast<const char *>(zeros.data()) + 16, sizeof total);
      ASSERT_LE(total, size);
      EXPECT_EQ(std::memcmp(zeros.data(), ones.data(), total), 0);
    }
}

// Every shortening, every byte changed, another version: EINVAL, nothing
// written, errno left alone.
TEST(Plans, DamagedPlansAreRefused) {
  struct Table {
    int n, m, scale;
    bool rounded;
  };
  for (const Table t : {Table{9, 3, 2, false}, Table{9, 3, 1, false}, Table{9, 3, 3, false},
                        Table{9, 3, 2, true}, Table{9, 3, 1, true}}) {
    SCOPED_TRACE("scale " + std::to_string(t.scale) + (t.rounded ? ", rounded" : ""));
    std::vector<double> x(static_cast<std::size_t>(t.n) * t.m);
    // Small whole numbers that repeat with period 5: 0, 2, 4, 1, 3. They give ties between objects
    // as well as differences.
    for (std::size_t e = 0; e < x.size(); ++e) x[e] = static_cast<double>((e * 7) % 5);
    const std::vector<double> w = {1, 0.5, 2};
    const PlanBytes plan = t.rounded ? prepared_rounded(x.data(), t.n, t.m, t.scale, w.data())
                                     : prepared(x.data(), t.n, t.m, t.scale, w.data(), 1);
    // The loops below run to the length the plan records and not to plan.size: where the buffer is
    // larger, cutting or changing the spare bytes would not damage the plan.
    std::uint64_t total;
    std::memcpy(&total, static_cast<const char *>(plan.data()) + 16, sizeof total);
    ASSERT_LE(total, plan.size);
    const Block b{0, t.n, 0, t.n, t.n};
    std::vector<double> out = fresh_block(b);
    // The intact plan must be accepted first; otherwise the refusals below would show nothing
    // about the damage. errno is set to its sentinel after this sweep, since a successful one may
    // set EDOM.
    ASSERT_EQ(sweep(plan, b, out), 0);
    const std::vector<double> untouched = fresh_block(b);
    errno = kErrnoSentinel;
    for (std::size_t size = 0; size < total; ++size) {
      out = untouched;
      // A copy of just that many bytes, so a read past them is the
      // sanitizers' to see.
      std::vector<std::uint64_t> words((size + 7) / 8 + 1);
      // The one extra word keeps data() pointing at real storage when size is 0, so that case
      // tests the length and not a null pointer.
      std::memcpy(words.data(), plan.data(), size);
      ASSERT_EQ(orvandel_plan_block(words.data(), size, b.r0, b.r1, b.c0, b.c1, out.data(), b.ld),
                EINVAL)
          << size << " bytes";
      ASSERT_TRUE(testing_support::same_array(untouched, out));
    }
    for (std::size_t at = 0; at < total; ++at) {
      for (unsigned char flip : {0x01, 0x80}) {
        // Each turn starts from the intact plan, so exactly one bit differs: the lowest or the
        // highest of one byte. The positions cover the header too, with the stored checksum
        // itself.
        PlanBytes damaged = plan;
        static_cast<unsigned char *>(damaged.data())[at] ^= flip;
        out = untouched;
        ASSERT_EQ(sweep(damaged, b, out), EINVAL) << "byte " << at;
        ASSERT_TRUE(testing_support::same_array(untouched, out));
      }
    }
    // Checked once after both loops, which is enough because nothing resets errno between the
    // refusals.
    EXPECT_EQ(errno, kErrnoSentinel);
    // Misaligned bytes.
    std::vector<std::uint64_t> shifted(plan.words.size() + 1);
    // An offset of 4 from an 8-byte boundary. The bytes are an intact plan of full length, so the
    // address is the only reason left to refuse it; the extra word in shifted gives the moved
    // bytes room.
    std::memcpy(reinterpret_cast<char *>(shifted.data()) + 4, plan.data(), total);
    EXPECT_EQ(orvandel_plan_block(reinterpret_cast<char *>(shifted.data()) + 4, total, b.r0, b.r1,
                                  b.c0, b.c1, out.data(), b.ld),
              EINVAL);
  }
}

// ---- Plans made by a hostile peer: fields changed and the checksum made
// again (it finds damage; it proves nothing about who wrote the plan).

template <typename T>
T field(const PlanBytes &plan, std::size_t offset) {
  // Copied with memcpy, so the offset need not be aligned for T and no object of another type is
  // read through a cast pointer. T must have the field's exact width, since sizeof(T) bytes are
  // taken.
  T v;
  std::memcpy(&v, static_cast<const char *>(plan.data()) + offset, sizeof v);
  return v;
}

// Writes sizeof(T) bytes, so callers name T wherever the argument's own type would not match the
// field: an 8-byte value put into a 4-byte field would also overwrite the one after it.
template <typename T>
void set_field(PlanBytes &plan, std::size_t offset, T v) {
  std::memcpy(static_cast<char *>(plan.data()) + offset, &v, sizeof v);
}

// The checksum covers the header that holds it and is computed with its own field at 0, so that
// field is cleared first. It must run after the last change to the plan, since a later set_field
// makes the sum stale again.
void reseal(PlanBytes &plan) {
  set_field<std::uint64_t>(plan, offsetof(orvandel::PlanHeader, checksum), 0);
  const auto total = field<std::uint64_t>(plan, offsetof(orvandel::PlanHeader, total_bytes));
  set_field(plan, offsetof(orvandel::PlanHeader, checksum),
            orvandel::plan_checksum(static_cast<const unsigned char *>(plan.data()), total));
}

// Like prepared(), but for a measure of the caller's choice, and with vectors so that a measure
// without weights can pass an empty one.
PlanBytes prepared_as(int measure, const std::vector<double> &x, int n, int m, int scale,
                      const std::vector<double> &w) {
  PlanBytes plan;
  EXPECT_EQ(orvandel_plan_size(measure, n, m, scale, &plan.size), 0);
  plan.words.assign((plan.size + 7) / 8, 0);
  EXPECT_EQ(orvandel_plan_prepare(measure, x.data(), n, m, scale, w.data(), plan.data(), plan.size,
                                  1),
            0);
  return plan;
}

// Offset of the first byte after the header. What lies there depends on the method: an ordinal
// shortcut plan has n self-sums and then its groups, so with n = 9 the groups start 72 bytes
// further on.
constexpr std::size_t kFields = sizeof(orvandel::PlanHeader);  // the rounded fields follow

// Each forgery is refused by every entry that reads plans, before anything
// is written, whatever n and buffer the caller brings.
TEST(Plans, LyingPlansAreRefused) {
  using orvandel::PlanHeader;
  using orvandel::RoundedFields;
  // Ten variables fill one group of 8 and start a second with 2, which the group forgeries need. n
  // and m differ, so swapping them changes the header.
  const int n = 9, m = 10;
  std::vector<double> reals(static_cast<std::size_t>(n) * m), levels(reals.size());
  for (std::size_t e = 0; e < reals.size(); ++e) {
    // Fractional values from -1.1 to 2.6, while levels holds the whole numbers 0 to 3. The
    // forgeries on reals and those on levels thus start from plans of different methods.
    reals[e] = 0.37 * static_cast<double>((e * 7) % 11) - 1.1;
    levels[e] = static_cast<double>((e * 5) % 4);
  }
  const std::vector<double> w(m, 1.0);
  struct Forgery {
    const char *name;
    int measure, scale;
    const std::vector<double> *x;
    // Edits a valid plan in place and leaves the checksum stale; the loop below reseals it. The
    // lambdas can use n and m without capturing them because both are constants known at compile
    // time.
    std::function<void(PlanBytes &)> forge;
  };
  const Forgery forgeries[] = {
      {"n and m swapped", ORVANDEL_GDM, 1, &reals,
       [](PlanBytes &p) {
         // The table still counts 90 values, but the weights it implies go from 10 to 9.
         set_field<std::int32_t>(p, offsetof(PlanHeader, n), m);
         set_field<std::int32_t>(p, offsetof(PlanHeader, m), n);
       }},
      {"literal, the method of a rounded measure", ORVANDEL_GDM, 1, &reals,
       [](PlanBytes &p) {
         set_field<std::int32_t>(p, offsetof(PlanHeader, measure), ORVANDEL_GDM_ROUNDED);
       }},
      {"shortcut, a scale of the other method", ORVANDEL_GDM, 2, &levels,
       [](PlanBytes &p) { set_field<std::int32_t>(p, offsetof(PlanHeader, scale), 1); }},
      {"shortcut, a first group short and a last one full", ORVANDEL_GDM, 2, &levels,
       [](PlanBytes &p) {
         // Groups of 8 and 2 variables become 2 and 8: the same bytes in all.
         const std::size_t table = kFields + n * sizeof(double);
         set_field<std::int32_t>(p, table + offsetof(orvandel::PlanGroup, vars), 2);
         set_field<std::int32_t>(p, table + sizeof(orvandel::PlanGroup) +
                                        offsetof(orvandel::PlanGroup, vars), 8);
       }},
      {"shortcut, a group past its width", ORVANDEL_GDM, 2, &levels,
       [](PlanBytes &p) {
         const std::size_t table = kFields + n * sizeof(double);
         // The second group has 2 variables and now claims 9, one more than the 8 a group holds.
         set_field<std::int32_t>(p, table + sizeof(orvandel::PlanGroup) +
                                        offsetof(orvandel::PlanGroup, vars), 9);
       }},
      {"shortcut, a self-sum its records do not give", ORVANDEL_GDM, 2, &levels,
       [](PlanBytes &p) { set_field<double>(p, kFields + 3 * sizeof(double), 1e6); }},
      {"rounded ordinal, top = n", ORVANDEL_GDM_ROUNDED, 2, &levels,
       [](PlanBytes &p) {
         set_field<double>(p, kFields + offsetof(RoundedFields, top), static_cast<double>(n));
       }},
      {"rounded metric, n + 2 = n + 3", ORVANDEL_GDM_ROUNDED, 1, &reals,
       [](PlanBytes &p) {
         // Writes 12 where n = 9 makes the true value 11.
         set_field<double>(p, kFields + offsetof(RoundedFields, n_plus_2), n + 3.0);
       }},
      {"rounded metric, n + 2 infinite", ORVANDEL_GDM_ROUNDED, 1, &reals,
       [](PlanBytes &p) {
         set_field<double>(p, kFields + offsetof(RoundedFields, n_plus_2), HUGE_VAL);
       }},
      {"rounded metric, every self-sum said positive", ORVANDEL_GDM_ROUNDED, 1, &reals,
       [](PlanBytes &p) {
         // Weights of both signs leave some self-sums negative.
         set_field<std::int32_t>(p, kFields + offsetof(RoundedFields, all_positive), 1);
       }},
      {"rounded ordinal, a cap past n", ORVANDEL_GDM_ROUNDED, 2, &levels,
       [](PlanBytes &p) {
         // The ranks of the 10 variables, then their caps.
         set_field<double>(p, kFields + sizeof(RoundedFields) + 10 * n * sizeof(double), 1e308);
       }},
      {"rounded ordinal, a rank not an integer", ORVANDEL_GDM_ROUNDED, 2, &levels,
       [](PlanBytes &p) { set_field<double>(p, kFields + sizeof(RoundedFields), 0.5); }},
      {"rounded, more variables than the table", ORVANDEL_GDM_ROUNDED, 2, &levels,
       [](PlanBytes &p) {
         // Claims 11 variables for a table of 10.
         set_field<std::int64_t>(p, kFields + offsetof(RoundedFields, active), m + 1);
       }},
      {"a reserved field set", ORVANDEL_MISMATCH, 0, &levels,
       [](PlanBytes &p) { set_field<std::uint32_t>(p, offsetof(PlanHeader, reserved), 1); }},
  };
  std::vector<double> mixed = w;
  // Negates the weights at even positions, giving -1, 1, -1, 1 and so on, five of each sign.
  for (int j = 0; j < m; j += 2) mixed[j] = -mixed[j];
  for (const Forgery &f : forgeries) {
    SCOPED_TRACE(f.name);
    // Picks the weights by a word in the forgery's name, so renaming that entry changes what it
    // tests. With unit weights the self-sums are sums of squares, none of them negative, and a
    // flag saying that they are positive need not be a lie.
    const bool signed_weights = std::string(f.name).find("positive") != std::string::npos;
    PlanBytes plan = prepared_as(f.measure, *f.x, n, m, f.scale, signed_weights ? mixed : w);
    // The plan must pass before it is forged, so that the EINVAL afterwards is due to the changed
    // field.
    orvandel_plan_facts facts;
    ASSERT_EQ(orvandel_plan_info(plan.data(), plan.size, &facts), 0);
    f.forge(plan);
    // Without this the stale checksum alone would have the plan refused, and the checks on the
    // fields themselves would go untested.
    reseal(plan);
    EXPECT_EQ(orvandel_plan_info(plan.data(), plan.size, &facts), EINVAL);
    for (int caller_n : {n, m}) {  // the plan's n, the n it claims
      // For the swapped plan, caller_n = 10 agrees with the n it claims, so the refusal cannot
      // come merely from the caller's n being different.
      const Block b{0, caller_n, 0, caller_n, caller_n};
      std::vector<double> out = fresh_block(b);
      const std::vector<double> untouched = out;
      for (int layout : {ORVANDEL_SQUARE, ORVANDEL_CONDENSED, ORVANDEL_BLOCK})
        EXPECT_EQ(orvandel_plan_sweep(plan.data(), plan.size, caller_n, layout, 0, caller_n, 0,
                                      caller_n, out.data(), caller_n, out.size(), 1, nullptr,
                                      nullptr),
                  EINVAL)
            << "layout " << layout << ", n = " << caller_n;
      // This entry is given no n by its caller, so it has to find the forgery from the plan alone.
      EXPECT_EQ(orvandel_plan_block(plan.data(), plan.size, b.r0, b.r1, b.c0, b.c1, out.data(),
                                    b.ld),
                EINVAL);
      EXPECT_TRUE(testing_support::same_array(untouched, out));
    }
  }
}

// The nominal plan is the table alone, n * m values, so with n and m
// swapped it is a plan of the table read the other way: a caller of the
// table's own n has it refused, and it is read within its bytes.
TEST(Plans, ANominalPlanWithNAndMSwappedIsAnotherTable) {
  const int n = 9, m = 4;
  std::vector<double> x(static_cast<std::size_t>(n) * m);
  for (std::size_t e = 0; e < x.size(); ++e) x[e] = static_cast<double>((e * 5) % 3);
  PlanBytes plan = prepared_as(ORVANDEL_MISMATCH, x, n, m, 0, {});
  // The 36 values now read as 4 objects of 9 variables. The product is unchanged and this measure
  // was prepared without weights, so the plan's length still fits its header.
  set_field<std::int32_t>(plan, offsetof(orvandel::PlanHeader, n), m);
  set_field<std::int32_t>(plan, offsetof(orvandel::PlanHeader, m), n);
  reseal(plan);
  std::vector<double> out(static_cast<std::size_t>(n) * n, testing_support::marker());
  EXPECT_EQ(orvandel_plan_sweep(plan.data(), plan.size, n, ORVANDEL_SQUARE, 0, n, 0, 0, out.data(),
                                0, out.size(), 1, nullptr, nullptr),
            EINVAL);
  for (double v : out) ASSERT_TRUE(testing_support::is_marker(v));
  // The same values as m objects of n variables.
  std::vector<double> other(static_cast<std::size_t>(m) * m);
  // A caller who expects 4 objects agrees with the header, so the plan is accepted and gives a 4 x
  // 4 matrix.
  ASSERT_EQ(orvandel_plan_sweep(plan.data(), plan.size, m, ORVANDEL_SQUARE, 0, m, 0, 0,
                                other.data(), 0, other.size(), 1, nullptr, nullptr),
            0);
  std::vector<double> expected(other.size());
  // The reference reads the same array with the counts exchanged. Both results start as zeros, so
  // a cell that neither call writes compares equal.
  fng3(x.data(), &m, &n, expected.data());
  EXPECT_TRUE(testing_support::same_array(expected, other));
}

// A plan's bytes changed while a sweep runs (a receive buffer, memory
// shared with another process): the sweep read every field it steers by
// once, before it began, so it stays within the plan's bytes and its own
// buffer whatever the bytes become (the sanitizers' builds watch it).
TEST(Plans, ChangedWhileSweptStaysWithinItsBytes) {
  const int n = 80, m = 10;
  std::vector<double> x(static_cast<std::size_t>(n) * m);
  for (std::size_t e = 0; e < x.size(); ++e) x[e] = static_cast<double>((e * 5) % 4);
  PlanBytes plan = prepared_as(ORVANDEL_GDM, x, n, m, 2, std::vector<double>(m, 1.0));
  ASSERT_STREQ(testing_support::plan_method_name(plan.data(), plan.size), "ordinal_shortcut");
  // Byte offset of the first group's variable count, which comes after the header and the 80
  // self-sums.
  const std::size_t vars_at = kFields + n * sizeof(double) + offsetof(orvandel::PlanGroup, vars);
  std::atomic<bool> done{false};
  std::thread writer([&] {
    // volatile makes the compiler perform each store, although nothing in this thread reads the
    // value back.
    volatile std::int32_t *vars = reinterpret_cast<volatile std::int32_t *>(
        static_cast<char *>(plan.data()) + vars_at);
    // Switches between 8, the true count of a full group, and 1000, far more than the plan has
    // data for. The unsigned counter may wrap without harm.
    for (std::uint32_t turn = 0; !done.load(); ++turn) *vars = turn % 2 == 0 ? 8 : 1000;
  });
  std::vector<double> out(static_cast<std::size_t>(n) * n);
  for (int sweep = 0; sweep < 300; ++sweep) {
    const int status = orvandel_plan_sweep(plan.data(), plan.size, n, ORVANDEL_SQUARE, 0, n, 0, 0,
                                           out.data(), 0, out.size(), 1, nullptr, nullptr);
    // Either status is right, depending on which count the sweep met when it checked the plan. The
    // cells are not compared; the test is about which memory is touched.
    ASSERT_TRUE(status == 0 || status == EINVAL) << status;
  }
  // The writer loops until it sees this flag, so calling join() before setting it would never
  // return.
  done = true;
  writer.join();
}

// A plan of 100,000 objects and no variable is 64 bytes: every entry that
// sweeps it takes the caller's n and buffer, and the condensed rows entry,
// which cannot, refuses it.
TEST(Plans, APlanOfAnotherNIsRefused) {
  const std::vector<double> none;
  PlanBytes plan = prepared_as(ORVANDEL_GDM, none, 10, 0, 7, none);
  // With no variable the length does not depend on n, so the header can claim 100,000 objects
  // below and still describe its 64 bytes correctly. That is why orvandel_plan_info accepts the
  // changed plan.
  ASSERT_EQ(field<std::uint64_t>(plan, offsetof(orvandel::PlanHeader, total_bytes)), 64u);
  set_field<std::int32_t>(plan, offsetof(orvandel::PlanHeader, n), 100000);
  reseal(plan);
  orvandel_plan_facts facts;
  ASSERT_EQ(orvandel_plan_info(plan.data(), plan.size, &facts), 0);
  EXPECT_EQ(facts.n, 100000);
  // 45 = 10 * 9 / 2 cells is the condensed matrix of the 10 objects the caller has in mind, plus
  // one cell to show a write past it. For 100,000 objects the first condensed row alone would take
  // 99,999.
  std::vector<double> out(45 + 1, testing_support::marker());
  const std::vector<double> untouched = out;
  EXPECT_EQ(orvandel_plan_condensed_rows(plan.data(), plan.size, 0, 10, out.data()), EINVAL);
  // With 10 the caller disagrees with the plan's n. With 100,000 it agrees, and the stated room of
  // 45 cells has to be what stops the sweep: even the 10 x 10 block needs 100.
  for (int caller_n : {10, 100000})
    for (int layout : {ORVANDEL_SQUARE, ORVANDEL_CONDENSED, ORVANDEL_BLOCK})
      EXPECT_EQ(orvandel_plan_sweep(plan.data(), plan.size, caller_n, layout, 0, 10, 0, 10,
                                    out.data(), 10, 45, 0, nullptr, nullptr),
                EINVAL)
          << "n = " << caller_n << ", layout " << layout;
  EXPECT_TRUE(testing_support::same_array(untouched, out));
}

// A literal plan holds the table and the weights alone, so a header that
// names another scale lies about nothing: its cells are fngdm's for the
// table on the scale it names.
TEST(Plans, ALiteralPlansScaleIsTheScaleOfItsCells) {
  const int n = 12, m = 3;
  const std::vector<double> x = reals(n * m, -2, 2, 71), w = {0.5, 1.25, 2.0};
  PlanBytes plan = prepared_as(ORVANDEL_GDM, x, n, m, 1, w);
  // The test depends on this method: the other plans carry data worked out for one scale, such as
  // self-sums, and a changed scale would contradict it.
  ASSERT_STREQ(testing_support::plan_method_name(plan.data(), plan.size), "literal");
  set_field<std::int32_t>(plan, offsetof(orvandel::PlanHeader, scale), 2);
  reseal(plan);
  std::vector<double> swept(static_cast<std::size_t>(n) * n, testing_support::marker());
  // Starts as a copy of the marked array, so a cell that neither call writes, such as a diagonal
  // one, is equal in both.
  std::vector<double> direct = swept;
  ASSERT_EQ(orvandel_plan_sweep(plan.data(), plan.size, n, ORVANDEL_SQUARE, 0, n, 0, 0,
                                swept.data(), 0, swept.size(), 1, nullptr, nullptr),
            0);
  // A named constant because fngdm takes its sizes and its scale by pointer.
  const int scale = 2;
  fngdm(x.data(), &n, &m, &scale, w.data(), direct.data());
  EXPECT_TRUE(testing_support::same_array(direct, swept));
}

TEST(Plans, BadArgumentsAreRefused) {
  const int n = 6, m = 2;
  const std::vector<double> x(n * m, 1.0), w(m, 1.0);
  std::size_t size = 0;
  EXPECT_EQ(orvandel_plan_size(ORVANDEL_GDM, -1, m, 1, &size), EINVAL);
  EXPECT_EQ(orvandel_plan_size(ORVANDEL_GDM, n, -1, 1, &size), EINVAL);
  // 46,341 squared is 2,147,488,281, just past the largest 32-bit int, 2,147,483,647, though each
  // factor is fine by itself. 46,340 is the last number whose square fits.
  EXPECT_EQ(orvandel_plan_size(ORVANDEL_GDM, 46341, 46341, 1, &size), EINVAL);
  EXPECT_EQ(orvandel_plan_size(ORVANDEL_GDM, n, m, 1, nullptr), EINVAL);
  ASSERT_EQ(orvandel_plan_size(ORVANDEL_GDM, n, m, 1, &size), 0);
  // size / 8 + 1 words hold at least size + 1 bytes, so the prepare call that starts one byte in
  // has enough room and can be refused for its alignment alone.
  std::vector<std::uint64_t> buffer(size / 8 + 1);
  EXPECT_EQ(orvandel_plan_prepare(ORVANDEL_GDM, x.data(), n, m, 1, w.data(), buffer.data(), size - 1, 1), EINVAL);
  EXPECT_EQ(orvandel_plan_prepare(ORVANDEL_GDM, x.data(), n, m, 1, w.data(), buffer.data(), size, -1), EINVAL);
  EXPECT_EQ(orvandel_plan_prepare(ORVANDEL_GDM, x.data(), n, m, 1, w.data(), nullptr, size, 1), EINVAL);
  EXPECT_EQ(orvandel_plan_prepare(ORVANDEL_GDM, x.data(), n, m, 1, w.data(),
                                  reinterpret_cast<char *>(buffer.data()) + 1, size, 1),
            EINVAL);
  // A valid plan, so the refusals that follow are due to the block arguments.
  ASSERT_EQ(orvandel_plan_prepare(ORVANDEL_GDM, x.data(), n, m, 1, w.data(), buffer.data(), size, 1), 0);
  double out[16];
  struct Bad {
    int r0, r1, c0, c1, ld;
  };
  // In turn, for n = 6: a negative row, rows that end before they start, a row end past n, a
  // column end past n, an ld of 2 for 3 rows, and an ld whose 3 columns span 3 * 2^30 cells, more
  // than an int can count.
  for (const Bad &b : {Bad{-1, 2, 0, 2, 3}, Bad{3, 2, 0, 2, 3}, Bad{0, 7, 0, 2, 7},
                       Bad{0, 2, 5, 7, 2}, Bad{0, 3, 0, 3, 2}, Bad{0, 3, 0, 3, 1 << 30}})
    EXPECT_EQ(orvandel_plan_block(buffer.data(), size, b.r0, b.r1, b.c0, b.c1, out, b.ld), EINVAL);
  EXPECT_EQ(orvandel_plan_block(nullptr, size, 0, 1, 0, 1, out, 1), EINVAL);

  // The rounded plan's entries check the same.
  EXPECT_EQ(orvandel_rounded_plan_size(-1, m, 1, &size), EINVAL);
  EXPECT_EQ(orvandel_rounded_plan_size(46341, 46341, 1, &size), EINVAL);
  EXPECT_EQ(orvandel_rounded_plan_size(n, m, 1, nullptr), EINVAL);
  // Replaces the size of the plain plan used above, so the short and misaligned calls below are
  // measured against the rounded plan's own size.
  ASSERT_EQ(orvandel_rounded_plan_size(n, m, 1, &size), 0);
  std::vector<std::uint64_t> rounded(size / 8 + 1);
  EXPECT_EQ(orvandel_rounded_plan_prepare(x.data(), n, m, 1, w.data(), rounded.data(), size - 1, 1),
            EINVAL);
  EXPECT_EQ(orvandel_rounded_plan_prepare(x.data(), n, m, 1, w.data(), rounded.data(), size, -1),
            EINVAL);
  EXPECT_EQ(orvandel_rounded_plan_prepare(x.data(), n, m, 1, w.data(), nullptr, size, 1), EINVAL);
  EXPECT_EQ(orvandel_rounded_plan_prepare(x.data(), n, m, 1, w.data(),
                                          reinterpret_cast<char *>(rounded.data()) + 1, size, 1),
            EINVAL);
}

// ---- Past n = 46,340: a few hundred cells far off the diagonal of an
// n = 60,000 table, each against the literal loops for that cell alone.

constexpr int kLargeN = 60000;

// A table of kLargeN objects stored column by column, with the method its plan should take. For
// the literal entry that field instead tells the test to make no plan.
struct LargeTable {
  const char *name;
  int m, scale;
  std::vector<double> x, w;
  orvandel::GdmPath method;
};

// The reference counts objects and variables from 1, and the loops here from 0.
double a(const LargeTable &t, int i, int l, int j) {
  return reference::GDM_a(i + 1, l + 1, j + 1, t.x.data(), t.scale, kLargeN);
}

// Adds m * 60,000 terms in a fixed order, variables outside and objects inside, each grouped as (w
// * c) * c. Floating-point sums depend on order and grouping, so rearranging either could change
// the last bits that the test compares.
double literal_self_sum(const LargeTable &t, int i) {
  double sum = 0.0;
  for (int j = 0; j < t.m; ++j)
    for (int l = 0; l < kLargeN; ++l) {
      const double c = a(t, i, l, j);
      sum += (t.w[j] * c) * c;
    }
  return sum;
}

// Works one cell out from the table and the two self-sums. Callers pass i < k: exchanging them
// changes which factor is multiplied by the weight first, and so possibly the last bit.
double literal_cell(const LargeTable &t, int i, int k, double s_i, double s_k) {
  if (t.scale == 3) {
    // The library's nominal value: the mismatch count over m, one division.
    int mismatches = 0;
    // Written as !(a == b), so a NaN counts as a mismatch even against another NaN. With m = 3 and
    // two variables that differ, the cell is 2.0 / 3.
    for (int j = 0; j < t.m; ++j)
      mismatches += !(t.x[static_cast<std::size_t>(j) * kLargeN + i] ==
                      t.x[static_cast<std::size_t>(j) * kLargeN + k]);
    return static_cast<double>(mismatches) / t.m;
  }
  double cross = 0.0;
  // The terms of the pair itself come first for all variables, and the loop below skips l == i and
  // l == k so that they are not added twice. The order of addition is part of the expected value.
  for (int j = 0; j < t.m; ++j) cross += (a(t, i, k, j) * t.w[j]) * a(t, k, i, j);
  for (int j = 0; j < t.m; ++j)
    for (int l = 0; l < kLargeN; ++l) {
      if (l == i || l == k) continue;
      cross += (a(t, i, l, j) * t.w[j]) * a(t, k, l, j);
    }
  const double root = std::sqrt(s_i * s_k);
  return 0.5 - cross / (root + root);
}

// The whole matrix would take 60,000 * 60,000 * 8 bytes, about 28.8 GB, so the first test's
// comparison is out of reach. Here 8 x 16 and 8 x 10 cells, 208 for each table, are worked out one
// at a time.
TEST(Plans, BlocksFarOffTheDiagonalOfATablePastOneMachinesMatrix) {
  const int m = 3;
  std::vector<LargeTable> tables;
  tables.push_back({"literal metric", m, 1,
                    reals(std::ptrdiff_t{kLargeN} * m, -10, 10, 11),
                    {0.7, 1.3, 0.25}, orvandel::GdmPath::literal});
  tables.push_back({"ordinal shortcut", m, 2,
                    testing_support::shortcut_detail::integers(kLargeN * m, -20, 20, 12),
                    {1, 3, 2}, orvandel::GdmPath::ordinal_shortcut});
  tables.push_back({"metric shortcut", m, 1,
                    testing_support::shortcut_detail::integers(kLargeN * m, -9, 9, 13),
                    {2, 1, 1}, orvandel::GdmPath::metric_shortcut});
  tables.push_back({"nominal", m, 3,
                    testing_support::shortcut_detail::integers(kLargeN * m, 0, 2, 14),
                    {1, 1, 1}, orvandel::GdmPath::nominal});
  // Above and below the diagonal, both far from it.
  const Block blocks[] = {{41000, 41008, 55000, 55016, 9}, {59980, 59988, 123, 133, 9}};
  for (const LargeTable &t : tables) {
    SCOPED_TRACE(t.name);
    // The literal self-sums of the blocks' objects only: the others are
    // never read.
    std::vector<double> s(kLargeN, std::nan(""));
    // Nominal cells use no self-sum, so for that table s stays all NaN. For the others, 42 objects
    // get theirs, and a cell that drew on a different object's entry would turn into NaN and fail.
    if (t.scale != 3)
      for (const Block &b : blocks) {
        for (int r = b.r0; r < b.r1; ++r) s[r] = literal_self_sum(t, r);
        for (int c = b.c0; c < b.c1; ++c) s[c] = literal_self_sum(t, c);
      }
    PlanBytes plan;
    // The literal table is tested through orvandel_gdm_block alone. Its plan stays empty, and the
    // checks on plan.words.empty() below skip the plan's half for it.
    if (t.method != orvandel::GdmPath::literal) {
      plan = prepared(t.x.data(), kLargeN, m, t.scale, t.w.data(), 1);
      EXPECT_STREQ(testing_support::plan_method_name(plan.data(), plan.size),
                   testing_support::gdm_path_name(t.method));
    }
    for (const Block &b : blocks) {
      // Both start as markers, with ld = 9 for 8 rows, which leaves one padding row at the end of
      // each column.
      std::vector<double> by_block = fresh_block(b), by_plan = fresh_block(b);
      ASSERT_EQ(orvandel_gdm_block(t.x.data(), kLargeN, m, t.scale, t.w.data(), s.data(), b.r0,
                                   b.r1, b.c0, b.c1, by_block.data(), b.ld),
                0);
      if (!plan.words.empty()) ASSERT_EQ(sweep(plan, b, by_plan), 0);
      for (int c = b.c0; c < b.c1; ++c)
        for (int r = b.r0; r < b.r1; ++r) {
          const std::size_t at = static_cast<std::size_t>(c - b.c0) * b.ld + (r - b.r0);
          // The pair's cross-sum is the one of i < k.
          const int i = r < c ? r : c, k = r < c ? c : r;
          // Below the diagonal the indices are exchanged: cell (59980, 123) is worked out with i =
          // 123 and k = 59980, the order literal_cell expects.
          const double want = literal_cell(t, i, k, s[i], s[k]);
          ASSERT_TRUE(testing_support::same_bits(want, by_block[at]))
              << "cell (" << r << ", " << c << "): " << testing_support::describe(by_block[at])
              << " against " << testing_support::describe(want);
          if (!plan.words.empty())
            ASSERT_TRUE(testing_support::same_bits(want, by_plan[at])) << "plan, cell " << r << ", " << c;
        }
      // The padding row stays as it was.
      for (int c = b.c0; c < b.c1; ++c)
        EXPECT_TRUE(testing_support::is_marker(
            by_block[static_cast<std::size_t>(c - b.c0) * b.ld + (b.ld - 1)]));
    }
  }
}

}  // namespace
