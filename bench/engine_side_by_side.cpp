// Two builds of the library side by side in one run: this build's
// liborvandel.so and liborvandel_parallel.so against those of a baseline
// build (an earlier commit, built by bench/side_by_side.sh), on the same
// tables, one thread, each case timed for both. The summary gives the
// baseline's time and this build's per call (or per cell for blocks), and
// their ratio. A case the baseline lacks (plans) or would take minutes on
// (blocks of a shortcut table past n = 3000) shows this build alone. The
// rounded plan's preparation is timed per object, its matrix per pair.
//
// Usage: orvandel_side_by_side BASELINE_LIB_DIR [benchmark flags]
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using Fngdm = void (*)(const double *, const int *, const int *, const int *, const double *,
                       double *);
using Threaded = int (*)(const double *, int, int, int, const double *, double *, int);
using SelfSums = int (*)(const double *, int, int, int, const double *, double *, int);
using GdmBlock = int (*)(const double *, int, int, int, const double *, const double *, int, int,
                         int, int, double *, int);
using PlanSize = int (*)(int, int, int, int, size_t *);
// The rounded plan's entries keep the arguments of the release before.
using RoundedPlanSize = int (*)(int, int, int, size_t *);
using RoundedPlanPrepare = int (*)(const double *, int, int, int, const double *, void *, size_t,
                                   int);
using PlanPrepare = int (*)(int, const double *, int, int, int, const double *, void *, size_t,
                           int);
using PlanBlock = int (*)(const void *, size_t, int, int, int, int, double *, int);

// The entry points of one build, looked up by name at run time so that two builds of the same
// functions can live in one process. A pointer stays null where the build does not export the
// symbol, so a case that an older build may lack must test it before registering.
struct Build {
  std::string name;
  Fngdm fngdm = nullptr;
  Threaded threaded = nullptr;
  SelfSums self_sums = nullptr;
  GdmBlock block = nullptr;
  PlanSize plan_size = nullptr;
  PlanPrepare plan_prepare = nullptr;
  PlanBlock plan_block = nullptr;
  RoundedPlanSize rounded_plan_size = nullptr;
  RoundedPlanPrepare rounded_plan_prepare = nullptr;
  Threaded rounded_threaded = nullptr;
};

// Ends the process with status 2 when the library cannot be loaded. RTLD_NOW resolves the
// references at load, so an undefined function shows up here and not during a timed run;
// RTLD_LOCAL keeps the names, which both builds share, out of the global scope. The handle is not
// closed, since the function pointers taken from it are used until the end.
void *open_library(const std::string &path) {
  void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    std::fprintf(stderr, "cannot load %s: %s\n", path.c_str(), dlerror());
    std::exit(2);
  }
  return handle;
}

// Gives null for a name the library does not export, without a message. The cast is unchecked, so
// F must match the exported function's real signature.
template <typename F>
F symbol(void *handle, const char *name) {
  return reinterpret_cast<F>(dlsym(handle, name));
}

// The name given here becomes the last part of the benchmark's name and the key in g_best, so it
// must not contain a slash, and the summary finds its columns by the names "baseline" and "this".
Build load(const std::string &name, const std::string &dir) {
  void *core = open_library(dir + "/liborvandel.so");
  void *parallel = open_library(dir + "/liborvandel_parallel.so");
  Build b;
  b.name = name;
  b.fngdm = symbol<Fngdm>(core, "fngdm");
  b.threaded = symbol<Threaded>(parallel, "orvandel_gdm_threaded");
  b.self_sums = symbol<SelfSums>(parallel, "orvandel_gdm_self_sums");
  b.block = symbol<GdmBlock>(parallel, "orvandel_gdm_block");
  b.plan_size = symbol<PlanSize>(parallel, "orvandel_plan_size");
  b.plan_prepare = symbol<PlanPrepare>(parallel, "orvandel_plan_prepare");
  b.plan_block = symbol<PlanBlock>(parallel, "orvandel_plan_block");
  b.rounded_plan_size = symbol<RoundedPlanSize>(parallel, "orvandel_rounded_plan_size");
  b.rounded_plan_prepare = symbol<RoundedPlanPrepare>(parallel, "orvandel_rounded_plan_prepare");
  b.rounded_threaded = symbol<Threaded>(parallel, "orvandel_gdm_rounded_threaded");
  return b;
}

// x is stored column by column: object o of variable j is x[j * n + o]. w has one weight per
// variable.
struct Table {
  int n, m, scale;
  std::vector<double> x, w;
};

// levels > 0: integers 1..levels and unit weights (the shortcut's tables);
// otherwise uniform reals and real weights (the literal order's).
std::shared_ptr<Table> make_table(int n, int m, int scale, int levels, unsigned seed) {
  // Shared ownership, because the benchmarks run long after the function that registers them has
  // returned; the copies captured in their lambdas keep the table alive.
  auto t = std::make_shared<Table>();
  t->n = n, t->m = m, t->scale = scale;
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> real(-1.0, 1.0);
  t->x.resize(static_cast<std::size_t>(n) * m);
  for (double &v : t->x) v = levels > 0 ? static_cast<double>(1 + rng() % levels) : real(rng);
  t->w.resize(m);
  // The real weights lie between 0.25 and 1.25, so they are all positive until a caller flips some
  // of them.
  for (double &v : t->w) v = levels > 0 ? 1.0 : 0.75 + 0.5 * real(rng);
  return t;
}

// A value of 0 means no run has been recorded yet, which is what operator[] creates.
std::map<std::string, std::map<std::string, double>> g_best;  // case -> build -> seconds per unit
// Case names in the order they were first added, since the maps would print them alphabetically.
std::vector<std::string> g_cases;
std::map<std::string, std::string> g_unit;

// Only registers the case; the call runs later, inside RunSpecifiedBenchmarks. Whatever the call
// uses must therefore be captured by value or outlive that run. units is the number of units one
// call covers.
void add(const std::string &case_name, const std::string &build, const std::string &unit,
         double units, std::function<void()> call) {
  if (g_unit.find(case_name) == g_unit.end()) g_cases.push_back(case_name);
  g_unit[case_name] = unit;
  benchmark::RegisterBenchmark((case_name + "/" + build).c_str(),
                               [=](benchmark::State &state) {
                                 for (auto _ : state) {
                                   call();
                                   benchmark::ClobberMemory();
                                 }
                                 // A plain counter, not a rate: it carries the divisor to
                                 // BestReporter, which turns time per call into time per unit.
                                 state.counters["units"] = units;
                               })
      ->Unit(benchmark::kMillisecond)
      ->MinTime(0.2)
      ->Repetitions(5);
}

// Prints the usual console output and also keeps, for each case and build, the least CPU time per
// unit over the repetitions.
class BestReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run> &runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run &run : runs) {
      // Repetitions also produce aggregate runs such as the mean and the standard deviation, which
      // must not compete for the best time.
      if (run.run_type != Run::RT_Iteration) continue;
      const std::string name = run.run_name.function_name;
      // The build is what follows the last slash: "fngdm nominal n=3000/this" splits into "fngdm
      // nominal n=3000" and "this".
      const std::size_t slash = name.rfind('/');
      const auto units = run.counters.find("units");
      // The adjusted time is per iteration in the run's own unit, milliseconds as set in add, so
      // 1e3 turns it into seconds and must change if that unit does. For example, 40 ms for a
      // block of 1000 * 1000 cells gives 0.04 / 1e6 = 4e-8 s per cell.
      const double per_unit = run.GetAdjustedCPUTime() / 1e3 /
                              (units == run.counters.end() ? 1.0 : units->second.value);
      double &best = g_best[name.substr(0, slash)][name.substr(slash + 1)];
      if (best == 0 || per_unit < best) best = per_unit;
    }
  }
};

// Both builds get the same table and write to the same output matrix, so neither gains from a
// different memory placement. levels = 0 gives real data and a positive value integer levels with
// unit weights.
void gdm_call_cases(const std::vector<Build> &builds, const std::string &label, int n, int m,
                    int scale, int levels) {
  auto t = make_table(n, m, scale, levels, 7u + n + scale);
  auto d = std::make_shared<std::vector<double>>(static_cast<std::size_t>(n) * n);
  const std::string name = label + " n=" + std::to_string(n);
  for (const Build &b : builds) {
    const Fngdm fngdm = b.fngdm;
    // fngdm takes n, m and scale by address. The addresses point into the shared table, which the
    // captured pointer keeps alive, and not at this function's parameters.
    add(name, b.name, "call", 1, [=] { fngdm(t->x.data(), &t->n, &t->m, &t->scale, t->w.data(), d->data()); });
  }
}

void threaded_cases(const std::vector<Build> &builds, int n, int m) {
  auto t = make_table(n, m, 2, 7, 31u);
  auto d = std::make_shared<std::vector<double>>(static_cast<std::size_t>(n) * n);
  const std::string name = "threaded, 1 thread, ordinal shortcut n=" + std::to_string(n);
  for (const Build &b : builds) {
    const Threaded threaded = b.threaded;
    add(name, b.name, "call", 1, [=] { threaded(t->x.data(), n, m, 2, t->w.data(), d->data(), 1); });
  }
}

// A block off the diagonal through orvandel_gdm_block (both builds) and
// through a plan (this build), per cell; the whole matrix on one thread
// through the threaded entry (this build) as the yardstick, per cell.
void block_cases(const std::vector<Build> &builds, int n, int m, int block, bool baseline,
                 bool yardstick) {
  auto t = make_table(n, m, 2, 7, 53u + n);
  const double cells = static_cast<double>(block) * block;
  // With n = 3000 and block = 100 these are rows 750 to 849 against columns 1500 to 1599. block
  // may be at most n / 2, or the columns would run past the table.
  const int r0 = n / 4, c0 = n / 2;
  auto out = std::make_shared<std::vector<double>>(static_cast<std::size_t>(block) * block);
  auto s = std::make_shared<std::vector<double>>(static_cast<std::size_t>(n));
  // This build must be the last element of builds; the loop below recognises it by its address.
  const Build &now = builds.back();
  // The self-sums are formed once, outside the timing, and both builds' block calls read the same
  // ones.
  now.self_sums(t->x.data(), n, m, 2, t->w.data(), s->data(), 0);
  const std::string name = "block " + std::to_string(block) + "^2 of ordinal shortcut n=" + std::to_string(n);
  for (const Build &b : builds) {
    if (&b != &now && !baseline) continue;
    const GdmBlock gdm_block = b.block;
    add(name + ", gdm_block", b.name, "cell", cells, [=] {
      gdm_block(t->x.data(), n, m, 2, t->w.data(), s->data(), r0, r0 + block, c0, c0 + block,
                out->data(), block);
    });
  }
  size_t bytes = 0;
  now.plan_size(1, n, m, 2, &bytes);
  // Doubles give the plan 8-byte alignment, and the extra one covers a size that is not a multiple
  // of 8: 100 bytes need 13 doubles, while 100 / 8 gives 12. The library is still told the exact
  // size in bytes.
  auto plan = std::make_shared<std::vector<double>>(bytes / 8 + 1);
  // Prepared at registration, so the plan case times reading a block from the plan and not
  // building it.
  now.plan_prepare(1, t->x.data(), n, m, 2, t->w.data(), plan->data(), bytes, 1);
  const PlanBlock plan_block = now.plan_block;
  add(name + ", plan", now.name, "cell", cells, [=] {
    plan_block(plan->data(), bytes, r0, r0 + block, c0, c0 + block, out->data(), block);
  });
  if (!yardstick) return;
  // For n = 20000 this matrix takes 3.2 GB, and it is allocated at registration, whichever cases
  // the benchmark flags then select. The case name holds only n, so ask for the yardstick once per
  // n.
  auto d = std::make_shared<std::vector<double>>(static_cast<std::size_t>(n) * n);
  const Threaded threaded = now.threaded;
  add("whole matrix of ordinal shortcut n=" + std::to_string(n) + ", threaded, 1 thread", now.name, "cell", static_cast<double>(n) * n, [=] {
    threaded(t->x.data(), n, m, 2, t->w.data(), d->data(), 1);
  });
}

// The rounded plan's preparation, per object: tables whose self-sums the
// bound settles (reals under weights of one sign and of both, ordinal
// levels, small integers under integer weights of both signs), and tables
// where every self-sum is zero and formed exactly: each column's copy under
// the opposite weight, of small integers, reals, ordinal levels, and of
// reals from 1e-300 to 1e300 (the widest integers a double makes).
struct RoundedKind {
  std::string label;
  int scale;
  std::shared_ptr<Table> table;
};

std::vector<RoundedKind> rounded_kinds(int n, int m) {
  // Overwrites columns 1, 3, 5 and so on with the column before them under the negated weight, so
  // the two contributions cancel. m must be even: with m = 5 column 4 would have no partner and
  // the sums would not vanish. The table is changed in place.
  auto with_copies = [&](std::shared_ptr<Table> t) {
    for (int j = 1; j < m; j += 2) {
      for (int o = 0; o < n; ++o)
        t->x[static_cast<std::size_t>(j) * n + o] = t->x[static_cast<std::size_t>(j - 1) * n + o];
      t->w[j] = -t->w[j - 1];
    }
    return t;
  };
  auto both_signs = [&](std::shared_ptr<Table> t) {
    // For m = 8 the weights are 1, -1, 2, -2, 3, -3, 4, -4. The columns stay independent draws, so
    // their contributions do not cancel by construction.
    for (int j = 0; j < m; ++j) t->w[j] = (j % 2 == 0 ? 1.0 : -1.0) * (1 + j / 2);
    return t;
  };
  auto widest = make_table(n, m, 1, 0, 97u);
  // Spreads the values evenly over the exponents: -1 becomes 1e-300, 0 becomes 1 and 1 would
  // become 1e300. This comes before with_copies, so the copies repeat the widened values.
  for (double &v : widest->x) v = std::pow(10.0, 600.0 * (v + 1.0) / 2.0 - 300.0);
  return {
      {"reals, weights of one sign", 1, make_table(n, m, 1, 0, 91u)},
      {"reals, weights of both signs", 1, [&] {
         auto t = make_table(n, m, 1, 0, 92u);
         for (int j = 1; j < m; j += 2) t->w[j] = -t->w[j];
         return t;
       }()},
      {"ordinal levels", 2, make_table(n, m, 2, 5, 93u)},
      {"small integers, weights of both signs", 1, both_signs(make_table(n, m, 1, 3, 94u))},
      {"small integers, copies, all zero", 1, with_copies(make_table(n, m, 1, 3, 95u))},
      {"reals, copies, all zero", 1, with_copies(make_table(n, m, 1, 0, 96u))},
      {"ordinal levels, copies, all zero", 2, with_copies(make_table(n, m, 2, 5, 98u))},
      {"reals 1e-300..1e300, copies, all zero", 1, with_copies(widest)},
  };
}

void rounded_prepare_cases(const std::vector<Build> &builds, int n, int m) {
  for (const RoundedKind &k : rounded_kinds(n, m)) {
    const std::string name = std::string("rounded plan, ") + k.label + " n=" + std::to_string(n) +
                             " m=" + std::to_string(m);
    for (const Build &b : builds) {
      if (b.rounded_plan_size == nullptr || b.rounded_plan_prepare == nullptr) continue;
      size_t bytes = 0;
      // Each build is asked for its own plan size and gets its own buffer, since the layout may
      // differ between builds.
      b.rounded_plan_size(n, m, k.scale, &bytes);
      auto plan = std::make_shared<std::vector<double>>(bytes / 8 + 1);
      const RoundedPlanPrepare prepare = b.rounded_plan_prepare;
      const std::shared_ptr<Table> t = k.table;
      const int scale = k.scale;
      add(name, b.name, "object", n, [=] {
        prepare(t->x.data(), n, m, scale, t->w.data(), plan->data(), bytes, 1);
      });
    }
  }
}

// The same tables' whole rounded matrices on one thread, per pair: beside
// a zero self-sum each pair's cross-sum sign is formed exactly.
void rounded_sweep_cases(const std::vector<Build> &builds, int n, int m) {
  for (const RoundedKind &k : rounded_kinds(n, m)) {
    const std::string name = "rounded matrix, " + k.label + " n=" + std::to_string(n) +
                             " m=" + std::to_string(m);
    auto d = std::make_shared<std::vector<double>>(static_cast<std::size_t>(n) * n);
    for (const Build &b : builds) {
      if (b.rounded_threaded == nullptr) continue;
      const Threaded threaded = b.rounded_threaded;
      const std::shared_ptr<Table> t = k.table;
      const int scale = k.scale;
      // The number of unordered pairs: 1,999,000 for n = 2000.
      add(name, b.name, "pair", 0.5 * n * (n - 1.0), [=] {
        threaded(t->x.data(), n, m, scale, t->w.data(), d->data(), 1);
      });
    }
  }
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s BASELINE_LIB_DIR [benchmark flags]\n", argv[0]);
    return 2;
  }
  const std::string baseline_dir = argv[1];
  const std::string self_dir = ORVANDEL_LIB_DIR;
  // The order matters: block_cases takes the last element as this build.
  std::vector<Build> builds = {load("baseline", baseline_dir), load("this", self_dir)};
  --argc, ++argv;
  // Drops the directory from the arguments: {program, dir, flag} becomes {program, flag}, the form
  // benchmark::Initialize expects.
  argv[0] = argv[-1];

  gdm_call_cases(builds, "fngdm metric literal", 300, 8, 1, 0);
  gdm_call_cases(builds, "fngdm ordinal literal", 300, 8, 2, 0);
  gdm_call_cases(builds, "fngdm metric literal", 1000, 8, 1, 0);
  gdm_call_cases(builds, "fngdm ordinal literal", 1000, 8, 2, 0);
  gdm_call_cases(builds, "fngdm ordinal shortcut", 3000, 8, 2, 7);
  gdm_call_cases(builds, "fngdm metric shortcut", 3000, 8, 1, 7);
  gdm_call_cases(builds, "fngdm nominal", 3000, 32, 3, 5);
  threaded_cases(builds, 3000, 8);
  block_cases(builds, 3000, 8, 100, true, true);
  block_cases(builds, 3000, 8, 1000, false, false);
  block_cases(builds, 20000, 8, 2000, false, true);
  // Both shapes have an even m, as the tables with copied columns require.
  rounded_prepare_cases(builds, 20000, 8);
  rounded_prepare_cases(builds, 2000, 50);
  rounded_sweep_cases(builds, 2000, 8);

  benchmark::Initialize(&argc, argv);
  BestReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  // The 5 repeats the Repetitions(5) in add; change them together.
  std::printf("\nBest of 5 repetitions, CPU time per unit\n");
  std::printf("%-62s %-5s %12s %12s %7s\n", "case", "unit", "baseline", "this", "ratio");
  for (const std::string &c : g_cases) {
    // A case that the flags filtered out gets an empty entry here, and its times print as "-".
    const auto &by = g_best[c];
    const auto base = by.find("baseline"), self = by.find("this");
    // The printf below calls this twice before reading either text, so the results rotate through
    // four static buffers instead of overwriting one. A time of 4e-8 s prints as "40.00 ns".
    auto show = [](double s) {
      static char text[4][32];
      static int slot = 0;
      char *out = text[slot++ % 4];
      if (s <= 0) std::snprintf(out, 32, "-");
      else if (s < 1e-6) std::snprintf(out, 32, "%.2f ns", s * 1e9);
      else if (s < 1e-3) std::snprintf(out, 32, "%.2f us", s * 1e6);
      else std::snprintf(out, 32, "%.2f ms", s * 1e3);
      return out;
    };
    const double b = base != by.end() ? base->second : 0, t = self != by.end() ? self->second : 0;
    char ratio[16] = "-";
    // This build's time over the baseline's, so below 1 means this build is faster: 1 ms against 2
    // ms prints 0.50x. Without both times the ratio stays "-".
    if (b > 0 && t > 0) std::snprintf(ratio, sizeof ratio, "%.2fx", t / b);
    std::printf("%-62s %-5s %12s %12s %7s\n", c.c_str(), g_unit[c].c_str(), show(b), show(t), ratio);
  }
  return 0;
}
