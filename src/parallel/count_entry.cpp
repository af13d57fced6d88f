// orvandel_count_degenerate: the NaN, infinite and out-of-range values among
// the pairs of a result, each read once, in runs of adjacent cells shared
// out to the team. The test is on the bits, with integer compares alone,
// so that no value read raises a floating-point flag (a signalling NaN
// included).
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "orvandel_parallel.h"
#include "parallel/sweeps.h"
#include "parallel/team.h"

#if defined(__SSE2__)
#  include <emmintrin.h>
#endif

namespace orvandel {
namespace {

// About 8 MiB of cells a unit: long enough that handing it out costs
// nothing, short enough that a team shares a row band evenly.
constexpr std::ptrdiff_t kUnitCells = std::ptrdiff_t{1} << 20;
// Below this many cells a helper thread costs more than it saves.
constexpr std::ptrdiff_t kCellsPerThread = std::ptrdiff_t{1} << 18;

struct Tally {
  long long nan = 0, infinite = 0, outside = 0;
};

constexpr std::uint64_t kMagnitude = 0x7FFFFFFFFFFFFFFFull;
constexpr std::uint64_t kInfinity = 0x7FF0000000000000ull;
constexpr std::uint64_t kOne = 0x3FF0000000000000ull;
constexpr std::uint64_t kMinusZero = 0x8000000000000000ull;

void tally_each(const double *v, std::ptrdiff_t count, Tally &t) {
  for (std::ptrdiff_t i = 0; i < count; ++i) {
    std::uint64_t u;
    std::memcpy(&u, v + i, sizeof u);
    const std::uint64_t a = u & kMagnitude;
    if (a > kInfinity) {
      ++t.nan;
    } else if (a == kInfinity) {
      ++t.infinite;
    } else if (u > kOne && u != kMinusZero) {
      // Above 1, or negative but for -0 (its bits read as a large number).
      ++t.outside;
    }
  }
}

// The common case first: a group of cells all in [0, 1] is passed over
// with a few vector operations; a group with any other value is counted
// cell by cell.
void tally(const double *v, std::ptrdiff_t count, Tally &t) {
  std::ptrdiff_t i = 0;
#if defined(__SSE2__)
  constexpr std::ptrdiff_t kGroup = 16;
  // [+0, 1): a high word below 1.0's as an unsigned number; 1.0 itself:
  // both words equal to its own. Integer compares alone, which no NaN
  // signals; -0 and the rest go to the count.
  const __m128i flip = _mm_set1_epi32(static_cast<int>(0x80000000u));
  const __m128i below_one = _mm_set1_epi32(static_cast<int>(0x3FF00000u ^ 0x80000000u));
  const __m128i one = _mm_set_epi32(0x3FF00000, 0, 0x3FF00000, 0);
  for (; i + kGroup <= count; i += kGroup) {
    __m128i sound = _mm_set1_epi32(-1);
    for (std::ptrdiff_t g = 0; g < kGroup; g += 2) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(v + i + g));
      const __m128i small = _mm_cmpgt_epi32(below_one, _mm_xor_si128(x, flip));
      const __m128i same = _mm_cmpeq_epi32(x, one);
      const __m128i is_one = _mm_and_si128(same, _mm_slli_epi64(same, 32));
      sound = _mm_and_si128(sound, _mm_or_si128(small, is_one));
    }
    // The high word of each double: lanes 1 and 3.
    if ((_mm_movemask_ps(_mm_castsi128_ps(sound)) & 0xA) != 0xA) tally_each(v + i, kGroup, t);
  }
#endif
  tally_each(v + i, count - i, t);
}

// The runs of a region's pairs, by line: the columns k of the square (the
// cells (i, k) above the diagonal, i in the rows and below k), the rows i
// of the condensed layout (the pairs of row i side by side), the columns c
// of a block (its cells (r, c), r != c, less those below the diagonal
// whose mirror the block holds).
struct Runs {
  Target target;
  std::ptrdiff_t line_begin, line_end;

  // Up to two runs of line j: start[q], length[q]; returns how many.
  int of(std::ptrdiff_t j, const double *start[2], std::ptrdiff_t length[2]) const {
    const std::ptrdiff_t n = target.n;
    switch (target.layout) {
      case Layout::square:
        start[0] = target.out + j * n + target.row_begin;
        length[0] = std::min(j, target.row_end) - target.row_begin;
        return 1;
      case Layout::condensed:
        start[0] = target.out + (j * n - j * (j + 1) / 2);
        length[0] = n - 1 - j;
        return 1;
      case Layout::block: {
        const CellBlock &b = target.block;
        const double *column = b.out + (j - b.c0) * b.ld;
        start[0] = column;
        if (j < b.r0 || j >= b.r1) {
          length[0] = b.r1 - b.r0;
          return 1;
        }
        // Rows above the diagonal cell, then those below it whose mirror
        // (j, r) lies outside the block's columns.
        length[0] = j - b.r0;
        const std::ptrdiff_t below = std::max(j + 1, b.c1);
        if (below >= b.r1) return 1;
        start[1] = column + (below - b.r0);
        length[1] = b.r1 - below;
        return 2;
      }
    }
    return 0;
  }

  std::ptrdiff_t cells(std::ptrdiff_t j) const {
    const double *start[2];
    std::ptrdiff_t length[2];
    const int runs = of(j, start, length);
    std::ptrdiff_t total = 0;
    for (int q = 0; q < runs; ++q) total += length[q];
    return total;
  }
};

}  // namespace
}  // namespace orvandel

extern "C" {

int orvandel_count_degenerate(int n, int layout, int row_begin, int row_end, int col_begin,
                              int col_end, const double *out, long long ld, size_t out_count,
                              int threads, orvandel_degenerate *counts) {
  using namespace orvandel;
  if (threads < 0 || counts == nullptr) return EINVAL;
  Target target;
  // The checks of a sweep into the same region; nothing is written to out.
  if (const int error = check_target(n, layout, row_begin, row_end, col_begin, col_end,
                                     const_cast<double *>(out), ld, out_count, target))
    return error;
  Runs runs{target, row_begin, row_end};
  if (target.layout == Layout::square) runs = Runs{target, row_begin + 1, n};
  if (target.layout == Layout::block) runs = Runs{target, col_begin, col_end};
  // Lines in units of about kUnitCells cells, each unit's first line kept.
  std::vector<std::ptrdiff_t> first;
  std::ptrdiff_t cells = 0, in_unit = 0;
  try {
    if (row_begin < row_end) {
      for (std::ptrdiff_t j = runs.line_begin; j < runs.line_end; ++j) {
        const std::ptrdiff_t here = runs.cells(j);
        if (here == 0) continue;
        if (first.empty() || in_unit >= kUnitCells) {
          first.push_back(j);
          in_unit = 0;
        }
        in_unit += here;
        cells += here;
      }
    }
    first.push_back(runs.line_end);
  } catch (...) {
    return ENOMEM;
  }
  const std::ptrdiff_t units = static_cast<std::ptrdiff_t>(first.size()) - 1;
  const int team = static_cast<int>(std::max<std::ptrdiff_t>(
      1, std::min<std::ptrdiff_t>(team_size(threads), cells / kCellsPerThread)));
  std::atomic<long long> nan{0}, infinite{0}, outside{0};
  Progress none(nullptr, nullptr, 0);
  run_units(team, units, none, [&](std::ptrdiff_t u, bool &) {
    Tally t;
    for (std::ptrdiff_t j = first[u]; j < first[u + 1]; ++j) {
      const double *start[2];
      std::ptrdiff_t length[2];
      const int count = runs.of(j, start, length);
      for (int q = 0; q < count; ++q) tally(start[q], length[q], t);
    }
    nan.fetch_add(t.nan, std::memory_order_relaxed);
    infinite.fetch_add(t.infinite, std::memory_order_relaxed);
    outside.fetch_add(t.outside, std::memory_order_relaxed);
    return 0LL;
  });
  counts->nan = nan.load();
  counts->infinite = infinite.load();
  counts->outside = outside.load();
  return 0;
}

}  // extern "C"
