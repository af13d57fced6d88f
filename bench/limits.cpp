// How far each kernel path is from the limit of the machine it runs on,
// every ratio measured in one run beside the ceiling it is taken against:
// the multiply-add probe at every register width, the divider, a streaming
// write of the matrix. Prints one line per figure,
//   LIMIT <tab> section <tab> case <tab> measured <tab> unit <tab> ceiling
//   <tab> ceiling's unit <tab> ratio <tab> target
// which bench/limits.py gathers into its table (run alone, it is readable
// as it is). --threads=N measures the threaded entries on N threads against
// ceilings measured on N threads at once; without it, everything runs on
// the calling thread (pin it with taskset).
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <sys/mman.h>

#include "dispatch/isa.h"
#include "dispatch/kernel_table.h"
#include "distance/gdm_matrix.h"
#include "engine/gdm_rows.h"
#include "engine/rounded.h"
#include "engine/shortcut.h"
#include "orvandel_compat.h"
#include "probes.h"

namespace {

using orvandel::Isa;

struct Options {
  int threads = 0;  // 0: the calling thread alone
  int literal_n = 1000;
  int threaded_literal_n = 4000;  // enough rows to keep every thread busy
  int large_n = 20000;
  std::vector<std::string> sections;
  std::string only_set;  // the literal section on this instruction set alone
  int offset = 0;         // doubles between the matrix and a page boundary
  bool huge_pages = true;  // the matrix in huge pages, as the hosts ask for them
  bool wants(const char *name) const {
    return sections.empty() || std::find(sections.begin(), sections.end(), name) != sections.end();
  }
};

void row(const char *section, const std::string &name, double value, const char *unit,
         double ceiling, const char *ceiling_unit, double ratio, const char *target) {
  std::printf("LIMIT\t%s\t%s\t%.4g\t%s\t%.4g\t%s\t%.3f\t%s\n", section, name.c_str(), value, unit,
              ceiling, ceiling_unit, ratio, target);
  std::fflush(stdout);
}

struct MatrixView {
  double *cells;
  std::size_t count;
  std::size_t size() const { return count; }
  double *data() const { return cells; }
  double *begin() const { return cells; }
  double *end() const { return cells + count; }
};

struct Table {
  int n, m;
  std::vector<double> x, w;
};

// levels 0: uniform reals with real weights (the literal order); else
// integers 1..levels with unit weights (the shortcut's tables).
Table make_table(int n, int m, int levels, unsigned seed) {
  std::mt19937_64 rng(seed);
  Table t{n, m, std::vector<double>(static_cast<std::size_t>(n) * m), std::vector<double>(m)};
  std::uniform_real_distribution<double> real(-1.0, 1.0);
  for (double &v : t.x) v = levels > 0 ? static_cast<double>(1 + rng() % levels) : real(rng);
  for (double &v : t.w) v = levels > 0 ? 1.0 : 0.5 + 0.25 * (real(rng) + 1.0);
  return t;
}

// Runs fn on `threads` threads at once (each its own copy of the work) and
// returns the least wall time of a round.
double best_parallel_seconds(int threads, const std::function<void(int)> &fn, int repeats) {
  return probes::best_seconds(
      [&] {
        std::vector<std::thread> team;
        for (int t = 0; t < threads; ++t) team.emplace_back(fn, t);
        for (std::thread &member : team) member.join();
      },
      repeats);
}

struct Ceilings {
  int widest_bits = 0;
  double madd_widest = 0.0;  // terms/s at the widest width
  double madd_at[3] = {0, 0, 0};
  double write_bytes = 0.0;  // streaming write, bytes/s, the better of the two kinds
};

double madd_at(const Ceilings &c, int bits) { return c.madd_at[bits == 128 ? 0 : bits == 256 ? 1 : 2]; }

Ceilings probe_section(const Options &o, MatrixView &matrix) {
  Ceilings c;
  const int threads = o.threads > 0 ? o.threads : 1;
  for (int bits : probes::widths()) {
    double rate;
    if (threads == 1) {
      rate = probes::multiply_add_rate(bits);
    } else {
      std::vector<double> rates(threads);
      std::vector<std::thread> team;
      for (int t = 0; t < threads; ++t)
        team.emplace_back([&, t] { rates[t] = probes::multiply_add_rate(bits); });
      for (std::thread &member : team) member.join();
      rate = 0.0;
      for (double r : rates) rate += r;
    }
    c.madd_at[bits == 128 ? 0 : bits == 256 ? 1 : 2] = rate;
    if (rate > c.madd_widest) c.madd_widest = rate;
    c.widest_bits = bits;
    row("probe", "multiply-add, " + std::to_string(bits) + "-bit", rate * 1e-9, "Gterm/s",
        0, "", 0, "");
    if (threads == 1) {
      const double divide = probes::sqrt_divide_rate(bits);
      row("probe", "sqrt and divide, " + std::to_string(bits) + "-bit", divide * 1e-9,
          "Gpair/s", 0, "", 0, "");
    }
  }
  // The matrix of the large cases, written whole: plain stores and
  // non-temporal ones, on the threads of the section.
  const std::size_t count = matrix.size();
  if (threads == 1) {
    const probes::WriteRates rates = probes::write_rate(matrix.data(), count);
    row("probe", "write " + std::to_string(count * 8 >> 20) + " MiB, plain stores",
        rates.plain * 1e-9, "GB/s", 0, "", 0, "");
    row("probe", "write " + std::to_string(count * 8 >> 20) + " MiB, non-temporal",
        rates.streaming * 1e-9, "GB/s", 0, "", 0, "");
    c.write_bytes = std::max(rates.plain, rates.streaming);
  } else {
    // The team writing its parts at once, timed as one.
    const std::size_t share = count / threads;
    const double bytes = static_cast<double>(share) * threads * sizeof(double);
    const double plain = bytes / best_parallel_seconds(threads, [&](int t) {
      probes::fill_plain(matrix.data() + t * share, share, 0.5);
    }, 3);
    const double streaming = bytes / best_parallel_seconds(threads, [&](int t) {
      probes::fill_streaming(matrix.data() + t * share, share, 0.25);
    }, 3);
    row("probe", "write " + std::to_string(count * 8 >> 20) + " MiB, plain stores", plain * 1e-9,
        "GB/s", 0, "", 0, "");
    row("probe", "write " + std::to_string(count * 8 >> 20) + " MiB, non-temporal",
        streaming * 1e-9, "GB/s", 0, "", 0, "");
    c.write_bytes = std::max(plain, streaming);
  }
  return c;
}

int isa_bits(Isa isa) {
  const std::string name = orvandel::isa_name(isa);
  if (name == "sse2") return 128;
  if (name == "avx2" || name == "fma") return 256;
  if (name.rfind("avx512", 0) == 0) return 512;
  return 64;
}

std::vector<Isa> vector_sets() {
  std::vector<Isa> list;
  for (Isa isa : orvandel::kAllIsas)
    if (isa != Isa::scalar && orvandel::isa_supported(isa)) list.push_back(isa);
  return list;
}

void literal_section(const Options &o, const Ceilings &c) {
  const int n = o.threads > 0 ? o.threaded_literal_n : o.literal_n, m = 8;
  const double terms = 0.5 * m * n * static_cast<double>(n - 1) * (n - 1);
  for (int scale : {1, 2}) {
    const char *label = scale == 1 ? "metric" : "ordinal";
    Table t = make_table(n, m, 0, 17u + scale);
    if (scale == 2)
      for (double &v : t.x) v = std::floor(v * 3.5);  // 7 levels, real weights: literal
    std::vector<double> d(static_cast<std::size_t>(n) * n);
    if (o.threads > 0) {
      const double s = probes::best_seconds([&] {
        orvandel_gdm_threaded(t.x.data(), n, m, scale, t.w.data(), d.data(), o.threads);
      }, 3);
      row("literal", std::string(label) + " n=" + std::to_string(n) + ", " +
                         std::to_string(o.threads) + " threads",
          terms / s * 1e-9, "Gterm/s", c.madd_widest * 1e-9, "Gterm/s", terms / s / c.madd_widest,
          ">= 0.80");
      continue;
    }
    for (Isa isa : vector_sets()) {
      if (!o.only_set.empty() && o.only_set != orvandel::isa_name(isa)) continue;
      const orvandel::GdmInput in{t.x.data(), n, m, t.w.data(), scale};
      const orvandel::GdmKernels &kernels = orvandel::gdm_kernels_for_scale(orvandel::kernel_set(isa), scale);
      std::vector<double> self(n);
      const double s = probes::best_seconds([&] {
        kernels.self_sums(in, 0, n, self.data());
        orvandel::gdm_pair_rows(kernels, in, self.data(), 0, n, d.data());
      }, 3);
      const int bits = isa_bits(isa);
      const bool widest = bits == c.widest_bits;
      row("literal", std::string(label) + " n=" + std::to_string(n) + ", " +
                         orvandel::isa_name(isa) + " vs widest probe",
          terms / s * 1e-9, "Gterm/s", c.madd_widest * 1e-9, "Gterm/s", terms / s / c.madd_widest,
          widest ? ">= 0.80" : "");
      if (!widest && madd_at(c, bits) > 0)
        row("literal", std::string(label) + " n=" + std::to_string(n) + ", " +
                           orvandel::isa_name(isa) + " vs its own width",
            terms / s * 1e-9, "Gterm/s", madd_at(c, bits) * 1e-9, "Gterm/s",
            terms / s / madd_at(c, bits), "");
    }
  }
}

void shortcut_section(const Options &o, const Ceilings &c, MatrixView &d) {
  const int n = o.large_n;
  const double bytes = static_cast<double>(n) * n * sizeof(double);
  const double write_seconds = bytes / c.write_bytes;
  const Isa best = orvandel::best_isa();
  const std::string where =
      o.threads > 0 ? std::to_string(o.threads) + " threads" : orvandel::isa_name(best);
  // The closing pass alone: cross-sums of +0 for every pair, closed with
  // the self-sums and written to both cells.
  if (o.threads == 0) {
    std::vector<double> self(n);
    for (int k = 0; k < n; ++k) self[k] = 1.0 + k % 7;
    const orvandel::GdmInput in{nullptr, n, 0, nullptr, 2};
    const double s = probes::best_seconds([&] {
      orvandel::close_zero_rows(orvandel::kernel_set(best).shortcut, in, self.data(), 0, n, d.data());
    }, 3);
    row("closing", "closing pass n=" + std::to_string(n) + ", " + where, s, "s", write_seconds,
        "s (write)", s / write_seconds, "<= 2");
  }
  // The whole shortcut: ordinal Likert items and metric integers, m = 8.
  for (int scale : {2, 1}) {
    const Table t = make_table(n, 8, scale == 2 ? 5 : 7, 41u + scale);
    const double s = probes::best_seconds([&] {
      if (o.threads > 0)
        orvandel_gdm_threaded(t.x.data(), n, t.m, scale, t.w.data(), d.data(), o.threads);
      else
        orvandel::gdm_matrix(orvandel::kernel_set(best), t.x.data(), n, t.m, scale, t.w.data(), d.data());
    }, 3);
    row("shortcut", std::string(scale == 2 ? "ordinal" : "metric") + " n=" + std::to_string(n) +
                        " m=8, " + where,
        s, "s", write_seconds, "s (write)", s / write_seconds, "<= 3");
  }
}

// Double operations of the correctly rounded kernels (simd/rounded_lanes.h),
// lane by lane, a fused multiply-add counting once: per pair and variable,
// and per pair for the rest (the sum's start and end, the closing and its
// test), with fused products and with split ones (docs/performance.md
// derives them).
struct RoundedOps {
  double per_variable, per_pair;
};
RoundedOps rounded_ops(bool ordinal, bool fused) {
  if (ordinal) return {fused ? 11.0 : 18.0, fused ? 39.0 : 61.0};
  return {fused ? 11.0 : 18.0, fused ? 46.0 : 68.0};
}

void rounded_section(const Options &o, const Ceilings &c, MatrixView &d) {
  const int n = o.large_n, m = 8;
  const Isa best = orvandel::best_isa();
  const bool fused = std::string(orvandel::isa_name(best)) != "sse2" &&
                     std::string(orvandel::isa_name(best)) != "avx2";
  const double pairs = 0.5 * n * static_cast<double>(n - 1);
  for (int scale : {1, 2}) {
    std::mt19937_64 rng(7u + scale);
    std::uniform_real_distribution<double> real(0.0, 10.0);
    Table t{n, m, std::vector<double>(static_cast<std::size_t>(n) * m), std::vector<double>(m)};
    for (double &v : t.x) v = scale == 1 ? real(rng) : static_cast<double>(1 + rng() % 5);
    static const double weights[] = {0.3, 1.7, 0.7, 1.0 / 6.0, 2.3};
    for (int j = 0; j < m; ++j) t.w[j] = weights[j % 5];
    const RoundedOps ops = rounded_ops(scale == 2, fused);
    const double total_ops = pairs * (ops.per_variable * m + ops.per_pair);
    // Every double operation at the rate of a probe's multiply or add (on
    // all the threads of the section at once).
    const double floor_seconds = total_ops / (2.0 * c.madd_widest);
    const double s = probes::best_seconds([&] {
      if (o.threads > 0) {
        orvandel_gdm_rounded_threaded(t.x.data(), n, m, scale, t.w.data(), d.data(), o.threads);
      } else {
        const orvandel::GdmInput in{t.x.data(), n, m, t.w.data(), scale};
        bool domain_error = false;
        orvandel::gdm_rounded_matrix(orvandel::kernel_set(best).rounded, in, d.data(), domain_error);
      }
    }, 2);
    const std::string where =
        o.threads > 0 ? std::to_string(o.threads) + " threads" : orvandel::isa_name(best);
    row("rounded", std::string(scale == 1 ? "metric" : "ordinal") + " n=" + std::to_string(n) +
                       " m=8, " + where,
        s, "s", floor_seconds, "s (op floor)", s / floor_seconds, "<= 2.5");
  }
}

}  // namespace

int main(int argc, char **argv) {
  Options o;
  for (int a = 1; a < argc; ++a) {
    const char *arg = argv[a];
    if (std::strncmp(arg, "--threads=", 10) == 0) {
      o.threads = std::atoi(arg + 10);
      if (o.threads <= 0) o.threads = static_cast<int>(std::thread::hardware_concurrency());
    } else if (std::strncmp(arg, "--n=", 4) == 0) {
      o.large_n = std::atoi(arg + 4);
    } else if (std::strncmp(arg, "--literal-n=", 12) == 0) {
      o.literal_n = std::atoi(arg + 12);
    } else if (std::strncmp(arg, "--threaded-literal-n=", 21) == 0) {
      o.threaded_literal_n = std::atoi(arg + 21);
    } else if (std::strcmp(arg, "--small-pages") == 0) {
      o.huge_pages = false;
    } else if (std::strncmp(arg, "--offset=", 9) == 0) {
      o.offset = std::atoi(arg + 9) & 7;
    } else if (std::strncmp(arg, "--set=", 6) == 0) {
      o.only_set = arg + 6;
    } else if (std::strncmp(arg, "--sections=", 11) == 0) {
      std::string list = arg + 11;
      for (std::size_t at = 0; at <= list.size();) {
        const std::size_t comma = std::min(list.find(',', at), list.size());
        o.sections.push_back(list.substr(at, comma - at));
        at = comma + 1;
      }
    } else {
      std::fprintf(stderr,
                   "usage: %s [--threads=N|0] [--n=N] [--literal-n=N] [--threaded-literal-n=N] [--set=NAME] [--offset=0..7] [--small-pages] "
                   "[--sections=literal,closing,shortcut,rounded]\n",
                   argv[0]);
      return 2;
    }
  }
  // The large matrix in huge pages where the kernel gives them on request,
  // as the hosts allocate theirs (numpy and the tool ask for them).
  const std::size_t cells = static_cast<std::size_t>(o.large_n) * o.large_n;
  void *block = mmap(nullptr, (cells + 8) * sizeof(double), PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) {
    std::perror("mmap");
    return 1;
  }
  madvise(block, (cells + 8) * sizeof(double), o.huge_pages ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);
  MatrixView matrix{static_cast<double *>(block) + o.offset, cells};
  std::fill(matrix.begin(), matrix.end(), 0.0);
  const Ceilings c = probe_section(o, matrix);
  if (o.wants("literal")) literal_section(o, c);
  if (o.wants("closing") || o.wants("shortcut")) shortcut_section(o, c, matrix);
  if (o.wants("rounded")) rounded_section(o, c, matrix);
  return 0;
}
