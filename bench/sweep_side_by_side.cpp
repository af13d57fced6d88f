// The threaded library's new sweep against the entries it replaced, side by
// side in one run: this build's orvandel_compute (square and condensed) and
// orvandel_plan_sweep (blocks of a plan) against a baseline build's
// orvandel_gdm_threaded, _rounded_threaded, _mismatch_threaded, the
// condensed entries and the block entries (bench/sweep_side_by_side.sh
// builds the baseline from an earlier commit). Every case takes the best of
// a few runs of each, the two interleaved, and checks that both wrote the
// same bytes; the table gives both times and their ratio (new / before).
//
// Usage: orvandel_sweep_side_by_side BASELINE_LIB_DIR [--quick]
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "orvandel_parallel.h"

namespace {

// The entries of the release before, by the arguments they took.
using Whole = int (*)(const double *, int, int, int, const double *, double *, int);
using MismatchWhole = int (*)(const double *, int, int, double *, int);
using OldPlanSize = int (*)(int, int, int, size_t *);
using OldPlanPrepare = int (*)(const double *, int, int, int, const double *, void *, size_t, int);
using PlanBlock = int (*)(const void *, size_t, int, int, int, int, double *, int);
using MismatchBlock = int (*)(const double *, int, int, int, int, int, int, double *, int);

// The baseline's entries. The mismatch ones take neither scale nor weights, and one plan_block
// serves both the plain and the rounded plans.
struct Before {
  Whole gdm_threaded, rounded_threaded, gdm_condensed, rounded_condensed;
  MismatchWhole mismatch_threaded, mismatch_condensed;
  OldPlanSize plan_size, rounded_plan_size;
  OldPlanPrepare plan_prepare, rounded_plan_prepare;
  PlanBlock plan_block;
  MismatchBlock mismatch_block;
};

// F is taken on trust by the cast, so it must match the entry's real signature. A missing name
// ends the program with status 2, before anything is timed.
template <typename F>
F symbol(void *handle, const char *name) {
  void *address = dlsym(handle, name);
  if (address == nullptr) {
    std::fprintf(stderr, "the baseline has no %s\n", name);
    std::exit(2);
  }
  return reinterpret_cast<F>(address);
}

// Each build's library loaded apart (neither is linked in, so that the
// calls inside one never reach the other's namesakes).
void *open_library(const std::string &dir) {
  const std::string path = dir + "/liborvandel_parallel.so";
  // RTLD_NOW binds every function at load, so no lazy lookup falls inside a timed call. The handle
  // is never closed, which keeps the resolved pointers valid until exit.
  void *h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (h == nullptr) {
    std::fprintf(stderr, "cannot load %s: %s\n", path.c_str(), dlerror());
    std::exit(2);
  }
  return h;
}

// This build's entries.
struct Now {
  // The types come from this build's header, so they follow its declarations; decltype does not
  // evaluate the names and needs no linking.
  decltype(&orvandel_compute) compute;
  decltype(&orvandel_plan_size) plan_size;
  decltype(&orvandel_plan_prepare) plan_prepare;
  decltype(&orvandel_plan_sweep) plan_sweep;
};

// orvandel_plan_size and orvandel_plan_prepare exist in both builds with different arguments, so
// each must be looked up through its own library's handle.
Now load_now(const std::string &dir) {
  void *h = open_library(dir);
  return Now{symbol<decltype(&orvandel_compute)>(h, "orvandel_compute"),
             symbol<decltype(&orvandel_plan_size)>(h, "orvandel_plan_size"),
             symbol<decltype(&orvandel_plan_prepare)>(h, "orvandel_plan_prepare"),
             symbol<decltype(&orvandel_plan_sweep)>(h, "orvandel_plan_sweep")};
}

// The initialisers follow the member order of Before. Several neighbours share a type, so a
// swapped pair would compile and time the wrong routine.
Before load(const std::string &dir) {
  void *h = open_library(dir);
  return Before{symbol<Whole>(h, "orvandel_gdm_threaded"),
                symbol<Whole>(h, "orvandel_gdm_rounded_threaded"),
                symbol<Whole>(h, "orvandel_gdm_condensed"),
                symbol<Whole>(h, "orvandel_gdm_rounded_condensed"),
                symbol<MismatchWhole>(h, "orvandel_mismatch_threaded"),
                symbol<MismatchWhole>(h, "orvandel_mismatch_condensed"),
                symbol<OldPlanSize>(h, "orvandel_plan_size"),
                symbol<OldPlanSize>(h, "orvandel_rounded_plan_size"),
                symbol<OldPlanPrepare>(h, "orvandel_plan_prepare"),
                symbol<OldPlanPrepare>(h, "orvandel_rounded_plan_prepare"),
                symbol<PlanBlock>(h, "orvandel_plan_block"),
                symbol<MismatchBlock>(h, "orvandel_mismatch_block")};
}

// A nonzero return ends the program with status 1, so a failed call never enters the table as a
// fast time.
double seconds(const std::function<int()> &run) {
  const auto t0 = std::chrono::steady_clock::now();
  if (run() != 0) {
    std::fprintf(stderr, "a call failed\n");
    std::exit(1);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The name is a borrowed pointer; the callers pass string literals, which outlive the table.
struct Table {
  const char *name;
  int measure;  // the new entries' code
  int n, m, scale;
  std::vector<double> x, w;
};

// The seed is fixed per table, so every run of the program with the same sizes times the same
// data. Integer tables hold levels 1 to 5, the others reals from -2 to 2.
Table make(const char *name, int measure, int n, int m, int scale, bool integers,
           std::uint64_t seed) {
  Table t{name, measure, n, m, scale, std::vector<double>(static_cast<std::size_t>(n) * m),
          std::vector<double>(static_cast<std::size_t>(m), 1.0)};
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> real(-2.0, 2.0);
  for (double &v : t.x) v = integers ? static_cast<double>(1 + rng() % 5) : real(rng);
  // Real tables get weights from 0.5 to 2.5, never zero or negative; integer tables keep the
  // weight 1 set above.
  if (!integers)
    for (double &v : t.w) v = 0.5 + std::fabs(real(rng));
  return t;
}

// Asks for the size, allocates, then prepares on one thread. The byte count goes back through the
// reference because plan_block needs it along with the plan.
std::vector<std::uint64_t> old_plan(const Before &b, const Table &t, size_t &bytes) {
  const bool rounded = t.measure == ORVANDEL_GDM_ROUNDED;
  (rounded ? b.rounded_plan_size : b.plan_size)(t.n, t.m, t.scale, &bytes);
  // Words of 64 bits give the plan 8-byte alignment, and the extra one covers a remainder: 20
  // bytes need three words, where 20 / 8 alone gives two.
  std::vector<std::uint64_t> plan(bytes / 8 + 1);
  (rounded ? b.rounded_plan_prepare : b.plan_prepare)(t.x.data(), t.n, t.m, t.scale, t.w.data(),
                                                      plan.data(), bytes, 1);
  return plan;
}

// The measure is an argument here, so the same two entries prepare all the tables, the mismatch
// one included.
std::vector<std::uint64_t> new_plan(const Now &now, const Table &t, size_t &bytes) {
  now.plan_size(t.measure, t.n, t.m, t.scale, &bytes);
  std::vector<std::uint64_t> plan(bytes / 8 + 1);
  now.plan_prepare(t.measure, t.x.data(), t.n, t.m, t.scale, t.w.data(), plan.data(), bytes, 1);
  return plan;
}

// The two callables must write into a and b, the buffers compared after the last repetition.
void row(const Table &t, const char *layout, const std::string &threads, int reps,
         const std::function<int()> &before, const std::function<int()> &now,
         const std::vector<double> &a, const std::vector<double> &b) {
  double best_before = 1e30, best_now = 1e30;
  // Alternating the two builds spreads a slow spell of the machine over both, and the minimum then
  // drops the disturbed runs.
  for (int r = 0; r < reps; ++r) {
    best_before = std::min(best_before, seconds(before));
    best_now = std::min(best_now, seconds(now));
  }
  // Compares bit patterns, not values: 0.0 and -0.0 count as different, and a NaN matches only the
  // same NaN bits. A difference adds a note to the row and the run goes on.
  const bool same = a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * 8) == 0;
  // Times are printed in milliseconds; a ratio below 1 means the new sweep is faster, so 20.0
  // before and 15.0 now give 0.75.
  std::printf("| %s, n = %d, m = %d | %s | %s | %.1f | %.1f | %.2f |%s\n", t.name, t.n, t.m, layout,
              threads.c_str(), best_before * 1e3, best_now * 1e3, best_now / best_before,
              same ? "" : " cells differ");
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s BASELINE_LIB_DIR [--quick]\n", argv[0]);
    return 2;
  }
  // The baseline comes from the command line, this build's library from a directory fixed at
  // compile time.
  const Before before = load(argv[1]);
  const Now now = load_now(ORVANDEL_LIB_DIR);
  const bool quick = argc > 2 && std::string(argv[2]) == "--quick";
  // Halving n leaves about a quarter of the cells.
  const int scale_down = quick ? 2 : 1;
  // Used for the label alone; the calls themselves get 0 as the thread count.
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  std::vector<Table> tables = {
      make("literal, metric reals", ORVANDEL_GDM, 1500 / scale_down, 4, 1, false, 1),
      make("shortcut, ordinal levels", ORVANDEL_GDM, 12000 / scale_down, 10, 2, true, 2),
      make("rounded, metric reals", ORVANDEL_GDM_ROUNDED, 8000 / scale_down, 6, 1, false, 3),
      make("nominal, mismatch of levels", ORVANDEL_MISMATCH, 12000 / scale_down, 10, 3, true, 4),
  };
  std::printf("| table | layout | threads | before (ms) | new (ms) | new / before |\n");
  std::printf("|---|---|---|---|---|---|\n");
  for (const Table &t : tables) {
    const int n = t.n, m = t.m;
    const std::size_t cells = static_cast<std::size_t>(n) * n;
    // Cells on one side of the diagonal: 71,994,000 for n = 12,000. One of n and n - 1 is even, so
    // the division is exact.
    const std::size_t pairs = static_cast<std::size_t>(n) * (n - 1) / 2;
    const bool mismatch = t.measure == ORVANDEL_MISMATCH;
    const bool rounded = t.measure == ORVANDEL_GDM_ROUNDED;
    // The metric table of the plain measure gets two repetitions, the others three.
    const int reps = t.measure == ORVANDEL_GDM && t.scale == 1 ? 2 : 3;
    for (int threads : {1, 0}) {
      const std::string shown = threads == 1 ? "1" : "all (" + std::to_string(cores) + ")";
      // Zero-filled here, so the pages are touched before timing starts. At n = 12,000 each buffer
      // takes 1.15 GB, and both stay alive through the condensed row below.
      std::vector<double> a(cells), b(cells);
      // The lambdas capture by reference, which holds because row() has finished calling them when
      // it returns.
      row(t, "square", shown, reps,
          [&] {
            return mismatch ? before.mismatch_threaded(t.x.data(), n, m, a.data(), threads)
                            : (rounded ? before.rounded_threaded : before.gdm_threaded)(
                                  t.x.data(), n, m, t.scale, t.w.data(), a.data(), threads);
          },
          [&] {
            // The new entry takes the measure and the layout as codes, and the buffer's length in
            // doubles, in place of a separate function for each.
            return now.compute(t.measure, t.x.data(), n, m, t.scale, t.w.data(),
                                    ORVANDEL_SQUARE, b.data(), cells, threads, nullptr, nullptr);
          },
          a, b);
      // The condensed layout has its own pair of buffers, one cell per pair.
      std::vector<double> pa(pairs), pb(pairs);
      row(t, "condensed", shown, reps,
          [&] {
            return mismatch ? before.mismatch_condensed(t.x.data(), n, m, pa.data(), threads)
                            : (rounded ? before.rounded_condensed : before.gdm_condensed)(
                                  t.x.data(), n, m, t.scale, t.w.data(), pa.data(), threads);
          },
          [&] {
            return now.compute(t.measure, t.x.data(), n, m, t.scale, t.w.data(),
                                    ORVANDEL_CONDENSED, pb.data(), pairs, threads, nullptr,
                                    nullptr);
          },
          pa, pb);
    }
    // A block of a quarter of the rows by a quarter of the columns, off the
    // diagonal, from the table's plan (the mismatch from the table before:
    // it had no plan), on one thread as the block entries ran.
    const int r0 = n / 8, r1 = r0 + n / 4, c0 = n / 2, c1 = c0 + n / 4, ld = r1 - r0;
    // With n = 12,000 the block is rows 1500 to 4500 by columns 6000 to 9000, 9,000,000 cells. The
    // rows end before the columns begin, so it never meets the diagonal. The leading dimension
    // equals the row count, which leaves no gaps between columns and lets row() compare the whole
    // buffer.
    const std::size_t block = static_cast<std::size_t>(ld) * (c1 - c0);
    size_t old_bytes = 0, new_bytes = 0;
    // For the mismatch table the old plan stays empty and its size 0; the lambda below then reads
    // the table itself.
    const std::vector<std::uint64_t> old_one = mismatch ? std::vector<std::uint64_t>()
                                                        : old_plan(before, t, old_bytes);
    // Both plans are built outside row(), so the block times leave out the preparation.
    const std::vector<std::uint64_t> new_one = new_plan(now, t, new_bytes);
    std::vector<double> ba(block), bb(block);
    row(t, "block (plan)", "1", reps,
        [&] {
          return mismatch ? before.mismatch_block(t.x.data(), n, m, r0, r1, c0, c1, ba.data(), ld)
                          : before.plan_block(old_one.data(), old_bytes, r0, r1, c0, c1,
                                              ba.data(), ld);
        },
        [&] {
          // The same row and column bounds as the old call, plus n, the layout code and the
          // buffer's length; the 1 keeps it to one thread like the old entries.
          return now.plan_sweep(new_one.data(), new_bytes, n, ORVANDEL_BLOCK, r0, r1, c0, c1,
                                     bb.data(), ld, block, 1, nullptr, nullptr);
        },
        ba, bb);
  }
  return 0;
}
