// Speed of the correctly rounded distance on one thread, beside the literal
// order's kernels in the same run: metric (uniform reals) and ordinal (five
// levels) tables with weights such as 0.3, m = 8 and 50, n from 2000 to
// 20,000. The literal order costs m n^3 and runs at n <= 3000 only (pass
// --literal-up-to=N to change that); the summary gives each rounded time,
// the literal time measured or extrapolated as m n^3 from the largest
// measured n, and the ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <tuple>
#include <random>
#include <string>
#include <vector>

#include "dispatch/isa.h"
#include "dispatch/kernel_table.h"
#include "distance/gdm_matrix.h"
#include "engine/rounded.h"

namespace {

// One case's input: n objects by m variables in x (n * m values) and one weight per variable in w.
// Scale 1 is metric; the other code used here, 2, is ordinal.
struct Table {
  int n, m, scale;
  std::vector<double> x, w;
};

// The seed comes from the shape and scale alone, so the rounded and the literal run of one case
// get the same table: n = 2000, m = 8, scale = 1 seeds with 262057.
Table make_table(int n, int m, int scale) {
  std::mt19937_64 rng(static_cast<unsigned>(n * 131 + m * 7 + scale));
  std::uniform_real_distribution<double> real(0.0, 10.0);
  Table t{n, m, scale, std::vector<double>(static_cast<std::size_t>(n) * m),
          std::vector<double>(static_cast<std::size_t>(m))};
  // The remainder plus one gives the whole levels 1 to 5, so ordinal tables are full of ties.
  for (double &v : t.x) v = scale == 1 ? real(rng) : static_cast<double>(1 + rng() % 5);
  // The five weights repeat over the columns: with m = 8, columns 5 to 7 take 0.3, 1.7 and 0.7
  // again.
  static const double weights[] = {0.3, 1.7, 0.7, 1.0 / 6.0, 2.3};
  for (int j = 0; j < m; ++j) t.w[j] = weights[j % 5];
  return t;
}

struct Key {
  int scale, m, n;
  // This order is also the row order of the summary: metric first, then by m, then by n.
  bool operator<(const Key &o) const {
    return std::tie(scale, m, n) < std::tie(o.scale, o.m, o.n);
  }
};

// Best seconds per case, filled by the two run functions and read by summary() once all runs are
// over. A case that was not run has no entry.
std::map<Key, double> rounded_seconds, literal_seconds;

double seconds_of(const std::chrono::steady_clock::time_point &t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The table and the output are built before the loop, so only the kernel call is timed. The output
// takes n * n doubles, 3.2 GB at n = 20,000.
void run_rounded(benchmark::State &state, int scale, int m, int n) {
  const Table t = make_table(n, m, scale);
  // The vector zero-fills its memory, so the pages are touched before the first timed pass.
  std::vector<double> d(static_cast<std::size_t>(n) * n);
  const orvandel::RoundedKernels &kernels =
      orvandel::kernel_set(orvandel::best_isa()).rounded;
  const orvandel::GdmInput in{t.x.data(), n, m, t.w.data(), scale};
  double best = 1e300;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    bool domain_error = false;
    orvandel::gdm_rounded_matrix(kernels, in, d.data(), domain_error);
    benchmark::DoNotOptimize(d.data());
    const double s = seconds_of(t0);
    if (s < best) best = s;
    // Registration asks for manual time, so each iteration must report its own seconds here.
    state.SetIterationTime(s);
  }
  rounded_seconds[{scale, m, n}] = best;
}

// Same table, output size and timing as run_rounded, so the two times can be divided by each
// other.
void run_literal(benchmark::State &state, int scale, int m, int n) {
  const Table t = make_table(n, m, scale);
  std::vector<double> d(static_cast<std::size_t>(n) * n);
  const orvandel::Isa isa = orvandel::best_isa();
  double best = 1e300;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    orvandel::gdm_matrix(orvandel::kernel_set(isa), t.x.data(), n, m, scale, t.w.data(), d.data());
    benchmark::DoNotOptimize(d.data());
    const double s = seconds_of(t0);
    if (s < best) best = s;
    state.SetIterationTime(s);
  }
  literal_seconds[{scale, m, n}] = best;
}

void summary() {
  std::printf("\nrounded (%s) against the literal order (%s), one thread, best of the runs:\n",
              orvandel::isa_name(orvandel::best_isa()),
              orvandel::isa_name(orvandel::best_isa()));
  std::printf("%-8s %3s %6s %12s %14s %10s\n", "scale", "m", "n", "rounded s", "literal s",
              "ratio");
  // Rows follow the rounded results; a literal time with no rounded partner is not printed.
  for (const auto &[key, rounded] : rounded_seconds) {
    double literal = 0.0;
    bool measured = false;
    int base_n = 0;
    // Looks for the largest measured n not above this row's, with the same scale and m. base_n
    // stays 0 when there is none.
    for (const auto &[lkey, l] : literal_seconds)
      if (lkey.scale == key.scale && lkey.m == key.m && lkey.n <= key.n && lkey.n > base_n) {
        base_n = lkey.n;
        literal = l;
      }
    if (base_n == key.n) measured = true;
    if (base_n > 0 && !measured) {
      // m is equal on both sides, so only n is scaled: from 3000 to 10,000 the ratio is 3.33 and
      // the time grows about 37-fold.
      const double ratio = static_cast<double>(key.n) / base_n;
      literal *= ratio * ratio * ratio;
    }
    if (base_n == 0) {
      std::printf("%-8s %3d %6d %12.3f %14s %10s\n", key.scale == 1 ? "metric" : "ordinal",
                  key.m, key.n, rounded, "-", "-");
      continue;
    }
    std::printf("%-8s %3d %6d %12.3f %13.1f%s %9.0fx\n", key.scale == 1 ? "metric" : "ordinal",
                key.m, key.n, rounded, literal, measured ? " " : "*", literal / rounded);
  }
  std::printf("* extrapolated as m n^3 from the largest n measured\n");
}

}  // namespace

int main(int argc, char **argv) {
  int literal_up_to = 3000;
  std::vector<char *> args;
  for (int a = 0; a < argc; ++a) {
    // The option is 16 characters long and is kept from the benchmark library's own arguments.
    // Text that is not a number reads as 0, which registers no literal runs.
    if (std::strncmp(argv[a], "--literal-up-to=", 16) == 0) {
      literal_up_to = std::atoi(argv[a] + 16);
      continue;
    }
    args.push_back(argv[a]);
  }
  int count = static_cast<int>(args.size());
  for (int scale : {1, 2})
    for (int m : {8, 50})
      for (int n : {2000, 3000, 10000, 20000}) {
        const std::string label = std::string(scale == 1 ? "metric" : "ordinal") + "/m" +
                                  std::to_string(m) + "/n" + std::to_string(n);
        // Fixed iteration counts keep the library from choosing its own: three passes below n =
        // 10,000, two from there on.
        benchmark::RegisterBenchmark(("rounded/" + label).c_str(), run_rounded, scale, m, n)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(n >= 10000 ? 2 : 3);
        if (n <= literal_up_to)
          benchmark::RegisterBenchmark(("literal/" + label).c_str(), run_literal, scale, m, n)
              ->UseManualTime()
              ->Unit(benchmark::kSecond)
              ->Iterations(1);
      }
  benchmark::Initialize(&count, args.data());
  benchmark::RunSpecifiedBenchmarks();
  // Must follow the runs, which fill the maps it reads.
  summary();
  benchmark::Shutdown();
  return 0;
}
