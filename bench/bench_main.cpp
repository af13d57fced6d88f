// Speed of every kernel variant against the literal reference, in one run:
// each case is timed for the reference and for every variant this processor
// runs, and the summary gives each variant's rate as a multiple of the
// reference's. Threaded cases give their rate as a multiple of one thread,
// beside the same multiple for as many independent one-thread calls at once.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "dispatch/isa.h"
#include "dispatch/kernel_table.h"
#include "distance/gdm_matrix.h"
#include "distance/nominal_matrix.h"
#include "engine/gdm_rows.h"
#include "engine/shortcut.h"
#include "orvandel_compat.h"
#include "reference/reference.h"
#include "sample/dominance.h"

namespace {

using orvandel::Isa;

struct Table {
  int n, m;
  std::vector<double> x, w;
};

// Metric data are uniform reals; ordinal and nominal data a few levels, so
// ties and matches are common.
Table make_table(int n, int m, int levels, unsigned seed) {
  std::mt19937_64 rng(seed);
  Table t{n, m, std::vector<double>(static_cast<std::size_t>(n) * m), std::vector<double>(m)};
  std::uniform_real_distribution<double> real(-1.0, 1.0);
  std::uniform_int_distribution<int> level(0, levels > 0 ? levels - 1 : 0);
  for (double &v : t.x) v = levels > 0 ? level(rng) : real(rng);
  for (double &v : t.w) v = 0.5 + 0.5 * (real(rng) + 1.0);
  return t;
}

struct Variant {
  std::string name;
  bool reference;
  Isa isa;
};

std::vector<Variant> variants() {
  std::vector<Variant> list = {{"reference", true, Isa::scalar}};
  for (Isa isa : orvandel::kAllIsas)
    if (orvandel::isa_supported(isa)) list.push_back({orvandel::isa_name(isa), false, isa});
  return list;
}

// Rate of every run by case and variant, filled by the reporter.
std::map<std::string, std::map<std::string, double>> g_rates;
std::map<std::string, std::vector<std::string>> g_order;  // variants as registered
std::map<std::string, std::string> g_units;

// One-thread cases are timed in process CPU time, so that time the process
// spends waiting for a core on a shared machine does not count; threaded
// cases in wall-clock time.
void add_case(const std::string &case_name, const std::string &unit, double units_per_call,
              const Variant &v, std::function<void()> call, bool long_reference,
              bool threaded = false) {
  auto *b = benchmark::RegisterBenchmark(
      (case_name + "/" + v.name).c_str(), [=](benchmark::State &state) {
        for (auto _ : state) {
          call();
          benchmark::ClobberMemory();
        }
        state.counters[unit] =
            benchmark::Counter(units_per_call, benchmark::Counter::kIsIterationInvariantRate);
      });
  // On a shared machine a core's speed varies from moment to moment (other
  // processes, a busy sibling of a virtual core), so every case runs as many
  // short repetitions and the summary keeps each variant's best one: the
  // speed of the code itself, for the reference as for the kernels.
  b->Unit(benchmark::kMillisecond);
  if (v.reference && long_reference) b->Iterations(1)->Repetitions(2);
  else b->MinTime(0.05)->Repetitions(10);
  if (threaded) b->UseRealTime();
  g_units[case_name] = unit;
  g_order[case_name].push_back(v.name);
}

void gdm_cases(int scale, const char *label, int n, int m, bool long_reference) {
  static std::vector<Table> tables;
  tables.reserve(64);
  tables.push_back(make_table(n, m, scale == 2 ? 7 : 0, 17u + n + scale));
  const Table *t = &tables.back();
  auto *d = new std::vector<double>(static_cast<std::size_t>(n) * n);
  const std::string name = std::string("fngdm_") + label + "/n:" + std::to_string(n) + "/m:" +
                           std::to_string(m);
  const double terms = 0.5 * m * n * static_cast<double>(n - 1) * (n - 1);
  for (const Variant &v : variants()) {
    if (long_reference && !v.reference && v.isa == Isa::scalar) continue;  // as slow as the reference
    add_case(name, "terms/s", terms, v, [=] {
      if (v.reference) reference::fngdm(t->x.data(), n, m, scale, t->w.data(), d->data());
      else orvandel::gdm_matrix(orvandel::kernel_set(v.isa), t->x.data(), n, m, scale, t->w.data(), d->data());
    }, long_reference);
  }
}

void nominal_cases(int n, int m) {
  static std::vector<Table> tables;
  tables.reserve(64);
  tables.push_back(make_table(n, m, 4, 29u + n));
  const Table *t = &tables.back();
  auto *d = new std::vector<double>(static_cast<std::size_t>(n) * n);
  const std::string suffix = "/n:" + std::to_string(n) + "/m:" + std::to_string(m);
  const double cells = static_cast<double>(n) * n;
  for (const Variant &v : variants()) {
    add_case("fngdm_nominal" + suffix, "cells/s", cells, v, [=] {
      if (v.reference) reference::fngdm(t->x.data(), n, m, 3, t->w.data(), d->data());
      else orvandel::nominal_gdm_matrix(orvandel::kernel_set(v.isa), t->x.data(), n, m, d->data());
    }, false);
    add_case("fng3" + suffix, "cells/s", cells, v, [=] {
      if (v.reference) reference::fng3(t->x.data(), n, m, d->data());
      else orvandel::mismatch_matrix(orvandel::kernel_set(v.isa), t->x.data(), n, m, d->data());
    }, false);
  }
}

void dominance_cases(int nx, int ny) {
  static std::vector<double> x, y;
  std::mt19937_64 rng(5);
  std::uniform_int_distribution<int> level(0, 9999);
  x.resize(nx);
  y.resize(ny);
  for (double &v : x) v = level(rng) * 0.25;
  for (double &v : y) v = level(rng) * 0.25 + 1.0;
  const std::string name = "fng2/nx:" + std::to_string(nx) + "/ny:" + std::to_string(ny);
  for (const Variant &v : variants())
    add_case(name, "pairs/s", static_cast<double>(nx) * ny, v, [=] {
      double out;
      if (v.reference) reference::fng2(x.data(), nx, y.data(), ny, &out);
      else orvandel::dominance(orvandel::kernel_set(v.isa), x.data(), nx, y.data(), ny, &out);
      benchmark::DoNotOptimize(out);
    }, false);
}

void threaded_cases(int n, int m, const std::vector<int> &thread_counts) {
  static std::vector<Table> tables;
  tables.reserve(8);
  tables.push_back(make_table(n, m, 0, 99u));
  const Table *t = &tables.back();
  auto *d = new std::vector<double>(static_cast<std::size_t>(n) * n);
  const std::string name = "gdm_threaded/n:" + std::to_string(n) + "/m:" + std::to_string(m);
  const double terms = 0.5 * m * n * static_cast<double>(n - 1) * (n - 1);
  for (int threads : thread_counts) {
    const Variant v{"threads:" + std::to_string(threads), false, Isa::avx2};
    add_case(name, "terms/s", terms, v, [=] {
      orvandel_gdm_threaded(t->x.data(), n, m, 1, t->w.data(), d->data(), threads);
    }, false, true);
  }
}

// The machine's own scaling, as a yardstick for the threaded library: T
// threads at once, each computing a whole matrix of its own on one thread.
void independent_cases(int n, int m, const std::vector<int> &thread_counts) {
  static std::vector<Table> tables;
  tables.reserve(8);
  tables.push_back(make_table(n, m, 0, 99u));
  const Table *t = &tables.back();
  const std::string name = "gdm_independent/n:" + std::to_string(n) + "/m:" + std::to_string(m);
  const double terms = 0.5 * m * n * static_cast<double>(n - 1) * (n - 1);
  for (int threads : thread_counts) {
    auto *outputs = new std::vector<std::vector<double>>(
        threads, std::vector<double>(static_cast<std::size_t>(n) * n));
    const Variant v{"threads:" + std::to_string(threads), false, Isa::avx2};
    add_case(name, "terms/s", terms * threads, v, [=] {
      std::vector<std::thread> team;
      for (int k = 0; k < threads; ++k)
        team.emplace_back([=] {
          orvandel::gdm_matrix(orvandel::kernel_set(orvandel::best_isa()), t->x.data(), n, m, 1, t->w.data(),
                               (*outputs)[k].data());
        });
      for (std::thread &member : team) member.join();
    }, false, true);
  }
}

// The whole-table shortcut against the literal-order AVX2 kernels forced on
// the same table (ordinal unit weights on 7 levels, metric integers 1..7),
// one thread, and the threaded library on every core. Rates in the literal
// loops' terms per second, so the ratio is the speed-up. The literal run
// is skipped where it would take minutes.
void shortcut_cases(int scale, const char *label, int n, int m) {
  static std::vector<Table> tables;
  tables.reserve(16);
  Table table = make_table(n, m, 7, 41u + n + scale);
  for (double &v : table.x) v += 1.0;
  for (double &v : table.w) v = 1.0;
  tables.push_back(std::move(table));
  const Table *t = &tables.back();
  auto *d = new std::vector<double>(static_cast<std::size_t>(n) * n);
  const std::string name = std::string("shortcut_") + label + "/n:" + std::to_string(n) +
                           "/m:" + std::to_string(m);
  const double terms = 0.5 * m * n * static_cast<double>(n - 1) * (n - 1);
  if (orvandel::isa_supported(Isa::avx2) && n <= 3000) {
    const Variant literal{"literal_avx2", true, Isa::avx2};
    add_case(name, "terms/s", terms, literal, [=] {
      const orvandel::GdmInput in{t->x.data(), n, m, t->w.data(), scale};
      const orvandel::GdmKernels &kernels = orvandel::gdm_kernels_for_scale(orvandel::kernel_set(Isa::avx2), scale);
      std::vector<double> self(static_cast<std::size_t>(n));
      kernels.self_sums(in, 0, n, self.data());
      orvandel::gdm_pair_rows(kernels, in, self.data(), 0, n, d->data());
    }, n > 1000);
  }
  const Isa best = orvandel::best_isa();
  const Variant shortcut{std::string("shortcut_") + orvandel::isa_name(best), false, best};
  add_case(name, "terms/s", terms, shortcut, [=] {
    orvandel::gdm_matrix(orvandel::kernel_set(best), t->x.data(), n, m, scale, t->w.data(), d->data());
  }, false);
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  const Variant threaded{"shortcut_threads:" + std::to_string(cores), false, best};
  add_case(name, "terms/s", terms, threaded, [=] {
    orvandel_gdm_threaded(t->x.data(), n, m, scale, t->w.data(), d->data(), cores);
  }, false, true);
}

// The shortcut's closing pass alone (square roots, divisions and the mirror
// of a table whose cross-sums are all +0) beside writing the n*n cells.
void closing_cases(int n) {
  auto *d = new std::vector<double>(static_cast<std::size_t>(n) * n);
  auto *self = new std::vector<double>(static_cast<std::size_t>(n));
  for (std::size_t o = 0; o < self->size(); ++o) (*self)[o] = 1.0 + static_cast<double>(o % 7);
  const std::string name = "shortcut_closing/n:" + std::to_string(n);
  const double cells = static_cast<double>(n) * n;
  add_case(name, "cells/s", cells, {"write_cells", false, Isa::scalar}, [=] {
    std::fill(d->begin(), d->end(), 0.5);
  }, false);
  const Isa best = orvandel::best_isa();
  add_case(name, "cells/s", cells, {"closing", false, best}, [=] {
    const orvandel::GdmInput in{nullptr, n, 0, nullptr, 2};
    orvandel::close_zero_rows(orvandel::kernel_set(best).shortcut, in, self->data(), 0, n, d->data());
  }, false);
}

class RateReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run> &runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run &run : runs) {
      if (run.run_type != Run::RT_Iteration) continue;
      const std::string name = run.run_name.function_name;
      for (const auto &[case_name, unit] : g_units) {
        if (name.compare(0, case_name.size() + 1, case_name + "/") != 0) continue;
        const std::string variant = name.substr(case_name.size() + 1);
        auto counter = run.counters.find(unit);
        if (counter == run.counters.end()) continue;
        double &best = g_rates[case_name][variant];
        if (counter->second.value > best) best = counter->second.value;
      }
    }
  }
};

void print_summary() {
  std::printf("\nBest repetition of each variant; ratio to the reference (threaded: to one thread;"
              " shortcut: to the literal AVX2 kernels; closing: to writing the cells)\n");
  std::printf("%-34s %-12s %14s %10s\n", "case", "variant", "rate", "ratio");
  for (const auto &[case_name, rates] : g_rates) {
    const bool threaded = case_name.rfind("gdm_threaded", 0) == 0 ||
                          case_name.rfind("gdm_independent", 0) == 0;
    const char *base_name = threaded ? "threads:1" : "reference";
    if (case_name.rfind("shortcut_closing", 0) == 0) base_name = "write_cells";
    else if (case_name.rfind("shortcut_", 0) == 0) base_name = "literal_avx2";
    const auto base = rates.find(base_name);
    for (const std::string &variant : g_order[case_name]) {
      const auto found = rates.find(variant);
      if (found == rates.end()) continue;
      const double rate = found->second;
      const double ratio = base != rates.end() && base->second > 0 ? rate / base->second : 0.0;
      std::printf("%-34s %-12s %10.3f G%-4s %9.2fx\n", case_name.c_str(), variant.c_str(),
                  rate * 1e-9, g_units[case_name].substr(0, g_units[case_name].find('/')).c_str(),
                  ratio);
    }
  }
}

}  // namespace

int main(int argc, char **argv) {
  gdm_cases(1, "metric", 300, 8, false);
  gdm_cases(2, "ordinal", 300, 8, false);
  gdm_cases(1, "metric", 1000, 8, true);
  gdm_cases(2, "ordinal", 1000, 8, true);
  nominal_cases(1500, 32);
  nominal_cases(4000, 32);
  dominance_cases(15000, 15000);
  std::vector<int> thread_counts;
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  for (int threads = 1; threads <= cores; threads *= 2) thread_counts.push_back(threads);
  if (cores > 12 && thread_counts.back() < 12) thread_counts.push_back(12);
  if (thread_counts.back() != cores) thread_counts.push_back(cores);
  threaded_cases(1000, 8, thread_counts);
  independent_cases(1000, 8, thread_counts);
  for (int n : {300, 1000, 3000, 10000}) {
    shortcut_cases(2, "ordinal", n, 8);
    shortcut_cases(1, "metric", n, 8);
    closing_cases(n);
  }

  benchmark::Initialize(&argc, argv);
  RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  print_summary();
  return 0;
}
