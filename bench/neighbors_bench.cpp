// The nearest-neighbour entry on large tables: time and peak memory of
// orvandel_plan_neighbors, and its time against the condensed matrix of the
// same plan on the same threads (orvandel_plan_sweep), each case in a
// process of its own so that its peak memory is its own. Tables of Likert
// answers (levels 1..5, seeded), ordinal, m = 8 by default.
//
//   orvandel_bench_neighbors                       # the standard cases
//   orvandel_bench_neighbors --n 200000 --weights 0.3 [--threads T] [--k K]
//                            [--scale 2] [--m 8] [--measure gdm|rounded]
//                            [--matrix] [--repeat R] # one case; --matrix: the ratio
//
// With --repeat, the best of R runs of each entry, taking turns.
//
// Prints one line per case: n, m, weights, method, k, threads, the plan's
// time, the neighbours' time, the peak memory beyond the table, and with
// --matrix the condensed sweep's time and the ratio.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "orvandel.h"
#include "orvandel_parallel.h"

namespace {

struct Case {
  long long n = 200000;
  int m = 8, k = 10, scale = ORVANDEL_ORDINAL, threads = 0, levels = 5;
  double weight = 0.3;
  int measure = 0;  // 0: as the hosts choose (the exact shortcut, else rounded)
  bool matrix = false;
  int repeat = 1;
};

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The process's peak resident memory so far, in bytes.
double peak_bytes() {
  FILE *status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return 0.0;
  char line[256];
  double kib = 0.0;
  while (std::fgets(line, sizeof line, status) != nullptr)
    if (std::strncmp(line, "VmHWM:", 6) == 0) kib = std::atof(line + 6);
  std::fclose(status);
  return kib * 1024.0;
}

const char *method_name(int method) {
  switch (method) {
    case ORVANDEL_METHOD_LITERAL: return "literal";
    case ORVANDEL_METHOD_ORDINAL_SHORTCUT: return "ordinal shortcut";
    case ORVANDEL_METHOD_METRIC_SHORTCUT: return "metric shortcut";
    case ORVANDEL_METHOD_NOMINAL: return "nominal";
    case ORVANDEL_METHOD_ROUNDED: return "rounded";
  }
  return "?";
}

int run(const Case &c) {
  const int n = static_cast<int>(c.n);
  std::vector<double> x(static_cast<std::size_t>(c.n) * c.m);
  std::uint64_t state = 12345;
  for (double &v : x) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    v = 1.0 + static_cast<double>((state >> 33) % static_cast<std::uint64_t>(c.levels));
  }
  const std::vector<double> w(static_cast<std::size_t>(c.m), c.weight);
  const double base = peak_bytes();
  int measure = c.measure;
  if (measure == 0) {
    int method = 0;
    orvandel_gdm_method(x.data(), n, c.m, c.scale, w.data(), &method);
    measure = method == ORVANDEL_METHOD_LITERAL ? ORVANDEL_GDM_ROUNDED : ORVANDEL_GDM;
  }
  size_t bytes = 0;
  if (orvandel_plan_size(measure, n, c.m, c.scale, &bytes) != 0) return 1;
  std::vector<double> plan(bytes / 8 + 1);
  auto start = std::chrono::steady_clock::now();
  if (orvandel_plan_prepare(measure, x.data(), n, c.m, c.scale, w.data(), plan.data(), bytes,
                            c.threads) != 0)
    return 1;
  const double prepare = seconds_since(start);
  orvandel_plan_facts facts;
  orvandel_plan_info(plan.data(), bytes, &facts);
  std::vector<long long> index(static_cast<std::size_t>(c.n) * c.k);
  std::vector<double> distance(index.size());
  std::vector<double> pairs;
  // The best of the repetitions, the two entries taking turns, so that both
  // see the same moments of a shared machine.
  double listed = 1e300, swept = 1e300, peak = 0.0;
  for (int r = 0; r < c.repeat; ++r) {
    start = std::chrono::steady_clock::now();
    const int status = orvandel_plan_neighbors(plan.data(), bytes, n, 0, n, c.k, index.data(),
                                               distance.data(), c.threads, nullptr, nullptr);
    listed = std::min(listed, seconds_since(start));
    if (status != 0) {
      std::printf("status %d\n", status);
      return 1;
    }
    if (r == 0) peak = peak_bytes() - base;
    if (!c.matrix) continue;
    if (pairs.empty()) pairs.resize(static_cast<std::size_t>(c.n) * (c.n - 1) / 2);
    start = std::chrono::steady_clock::now();
    if (orvandel_plan_sweep(plan.data(), bytes, n, ORVANDEL_CONDENSED, 0, n, 0, 0, pairs.data(), 0,
                            pairs.size(), c.threads, nullptr, nullptr) != 0)
      return 1;
    swept = std::min(swept, seconds_since(start));
  }
  std::printf("n %lld  m %d  w %g  %s  k %d  threads %d  plan %.3f s  neighbours %.3f s  "
              "peak %.0f MB beyond the table",
              c.n, c.m, c.weight, method_name(facts.method), c.k, c.threads, prepare, listed,
              peak / 1e6);
  if (c.matrix) std::printf("  condensed %.3f s  ratio %.2f", swept, listed / swept);
  std::printf("\n");
  std::fflush(stdout);
  return 0;
}

// Each case in a child process: its peak memory is its own.
int run_apart(const Case &c) {
  const pid_t child = fork();
  if (child == 0) std::_Exit(run(c));
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace

int main(int argc, char **argv) {
  Case one;
  bool single = false;
  for (int a = 1; a < argc; ++a) {
    const std::string arg = argv[a];
    auto value = [&] { return a + 1 < argc ? argv[++a] : "0"; };
    if (arg == "--matrix") one.matrix = true, single = true;
    else if (arg == "--n") one.n = std::atoll(value()), single = true;
    else if (arg == "--m") one.m = std::atoi(value()), single = true;
    else if (arg == "--k") one.k = std::atoi(value()), single = true;
    else if (arg == "--scale") one.scale = std::atoi(value()), single = true;
    else if (arg == "--threads") one.threads = std::atoi(value());
    else if (arg == "--levels") one.levels = std::atoi(value()), single = true;
    else if (arg == "--repeat") one.repeat = std::atoi(value());
    else if (arg == "--weights") {
      const std::string w = value();
      one.weight = w == "ones" ? 1.0 : std::atof(w.c_str());
      single = true;
    } else if (arg == "--measure") {
      const std::string m = value();
      one.measure = m == "rounded" ? ORVANDEL_GDM_ROUNDED : m == "gdm" ? ORVANDEL_GDM : 0;
      single = true;
    } else {
      std::fprintf(stderr, "unknown argument %s\n", argv[a]);
      return 2;
    }
  }
  if (single) return run_apart(one);
  int failed = 0;
  for (double weight : {0.3, 1.0}) {
    Case c = one;
    c.weight = weight;
    for (long long n : {200000LL, 1000000LL}) {
      c.n = n;
      failed |= run_apart(c);
    }
    c.n = 20000;
    c.matrix = true;
    c.repeat = std::max(c.repeat, 7);
    failed |= run_apart(c);
  }
  return failed;
}
