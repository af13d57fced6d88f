// The one walk over the pairs of a region of the distance matrix, shared by
// every method and every entry.
//
// A method is a type with
//   kRows, kCols          the shape of its tile: up to kRows rows i by up to
//                         kCols columns k;
//   Raw                   the type of what its tile kernel gives per pair
//                         (a cross-sum, a mismatch count);
//   tile(i_begin, rows, k_begin, count, raw)
//                         fills raw[r * kCols + t] for the pair (i_begin + r,
//                         k_begin + t); cells with k <= i may hold anything;
//   close(i, k_begin, count, raw, value) -> bool
//                         turns the raw values of the pairs (i, k_begin + t),
//                         t < count, into the values of their cells (value
//                         may be raw itself); returns true where fngdm's
//                         square root reports EDOM.
// The walker owns the order: tiles of rows from the top, column tiles left
// to right, each tile closed row by row, then handed to the sink pair by
// pair, column by column. A method never sees where its values go, and a
// sink never sees how they were formed, so a new method slots in by
// providing those four members (see engine/methods.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#  include <emmintrin.h>
#endif

namespace orvandel {

// Pairs (i, k), i < k, with i in [a0, a1) and k in [b0, b1), passing over
// the pairs with both i and k in [s0, s1) (an empty [s0, s1) passes none).
// transposed: a block's rectangle whose i are its columns, k its rows.
struct PairRect {
  std::ptrdiff_t a0, a1, b0, b1, s0, s1;
  bool transposed;
};

// A region of the matrix as the pairs behind its cells, each pair once.
struct Region {
  PairRect part[2];
  int parts;
};

// The pairs of rows [row_begin, row_end) of an n-object matrix: i in the
// range, every k > i. Their cells are (i, k) and (k, i).
inline Region rows_region(std::ptrdiff_t n, std::ptrdiff_t row_begin, std::ptrdiff_t row_end) {
  return Region{{PairRect{row_begin, row_end, 0, n, 0, 0, false}, PairRect{}}, 1};
}

// Rows [r0, r1) by columns [c0, c1) of a matrix held column by column with
// leading dimension ld: cell (r, c) at out[(c - c0) * ld + (r - r0)].
struct CellBlock {
  std::ptrdiff_t r0, r1, c0, c1;
  double *out;
  std::ptrdiff_t ld;

  bool holds(std::ptrdiff_t r, std::ptrdiff_t c) const {
    return r >= r0 && r < r1 && c >= c0 && c < c1;
  }
  // The value of pair i < k into whichever of its two cells lie in the block.
  void put(std::ptrdiff_t i, std::ptrdiff_t k, double value) const {
    if (holds(i, k)) out[(k - c0) * ld + (i - r0)] = value;
    if (holds(k, i)) out[(i - c0) * ld + (k - r0)] = value;
  }
};

// Every pair i < k with a cell of the block off the diagonal, once: the
// cells above the diagonal as pairs (row, column), then those below it whose
// mirror cell lies outside the block as pairs (column, row). A block that
// straddles the diagonal thus costs each of its pairs once.
inline Region block_region(const CellBlock &b) {
  const std::ptrdiff_t s0 = b.r0 > b.c0 ? b.r0 : b.c0;
  const std::ptrdiff_t s1 = b.r1 < b.c1 ? b.r1 : b.c1;
  return Region{{PairRect{b.r0, b.r1, b.c0, b.c1, 0, 0, false},
                 PairRect{b.c0, b.c1, b.r0, b.r1, s0, s1, true}},
                2};
}

// A sink takes a closed tile. row_target(q, i, k_begin) names where the
// values of the pairs (i, k_begin + t) of rectangle q go side by side, if
// anywhere: the walker may close that row straight into it (it does so for
// methods that close in place; others' values stay in the tile, whose
// counts are still read). put(q, i_begin,
// rows, k_begin, count, row) then writes what is left, with row[r][t] the
// value of pair (i_begin + r, k_begin + t) (row[r] the row's target or a
// row of the walker's tile), for the pairs with k > i that q does not pass
// over. Each writes in the order its cells lie in memory.

// Only the cells (k, i) below the diagonal: a pass that keeps sums there, or
// a whole matrix mirrored once all its rows are done.
struct LowerCells {
  std::ptrdiff_t n;
  double *d;
  double *row_target(const PairRect &, std::ptrdiff_t i, std::ptrdiff_t k_begin) const {
    return d + i * n + k_begin;
  }
  void put(const PairRect &, std::ptrdiff_t i_begin, std::ptrdiff_t rows, std::ptrdiff_t k_begin,
           std::ptrdiff_t count, const double *const *row) const {
    for (std::ptrdiff_t r = 0; r < rows; ++r) {
      const std::ptrdiff_t i = i_begin + r;
      double *cell = d + i * n + k_begin;
      if (row[r] == cell) continue;
      for (std::ptrdiff_t t = i + 1 > k_begin ? i + 1 - k_begin : 0; t < count; ++t)
        cell[t] = row[r][t];
    }
  }
};

// A matrix of more objects than this (64 MiB of doubles) is written with
// non-temporal stores: its cells would only push the caches' other contents
// out, and a store that misses costs a read of the line first.
inline constexpr std::ptrdiff_t kStreamingObjects = 2896;

// dst[t] = src[t] for t < count: the whole 64-byte lines of dst with
// non-temporal stores, the partial lines at its ends as usual (a partial
// line streamed out is a read-modify-write in memory).
inline void stream_copy(double *dst, const double *src, std::ptrdiff_t count) {
#if defined(__SSE2__)
  std::ptrdiff_t t = 0;
  while (t < count && (reinterpret_cast<std::uintptr_t>(dst + t) & 63) != 0) {
    dst[t] = src[t];
    ++t;
  }
  for (; t + 8 <= count; t += 8)
    for (int h = 0; h < 8; h += 2) _mm_stream_pd(dst + t + h, _mm_loadu_pd(src + t + h));
  for (; t < count; ++t) dst[t] = src[t];
#else
  for (std::ptrdiff_t t = 0; t < count; ++t) dst[t] = src[t];
#endif
}

// Makes the non-temporal stores of this thread visible before whatever it
// does next (another thread's read after a join, a return to the caller).
inline void stream_fence() {
#if defined(__SSE2__)
  _mm_sfence();
#endif
}

// Both cells of each pair of an n x n matrix d, but the cells (i, k) above
// the diagonal of the rows i < upper_begin (where the shortcut keeps its
// records until the last pass has read them). A small matrix's tiles are
// closed straight into the cells (k, i) and their columns then copied into
// the cells (i, k). A large one's are closed in the walker's buffer and
// written with non-temporal stores as they come: each row into the cells
// (k, i) once it is closed, each band of 8 rows, transposed, into whole
// lines of the cells (i, k), so that the stores overlap the closing.
struct MatrixCells {
  std::ptrdiff_t n;
  double *d;
  std::ptrdiff_t upper_begin = 0;
  // Streamed past this many objects (the tests lower it to reach the
  // streaming writes on small matrices).
  std::ptrdiff_t stream_above = kStreamingObjects;

  static constexpr std::ptrdiff_t kBand = 8;

  bool streaming() const { return n > stream_above; }
  // Rows i (and columns k) with i = line_phase() modulo 8 start a cache line
  // of the cells (i, k) (and (k, i), where n is a multiple of 8).
  std::ptrdiff_t line_phase() const {
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(d);
    return (at & 7) != 0 ? 0 : static_cast<std::ptrdiff_t>(((64 - (at & 63)) & 63) / 8);
  }
  // Cells (k, i) lie along row i of the lower triangle.
  double *row_target(const PairRect &, std::ptrdiff_t i, std::ptrdiff_t k_begin) const {
    return streaming() ? nullptr : d + i * n + k_begin;
  }
  // A tile closed in the walker's buffer (counts closed into values): both
  // cells.
  void put_tile(const PairRect &, std::ptrdiff_t i_begin, std::ptrdiff_t rows,
                std::ptrdiff_t k_begin, std::ptrdiff_t count, const double *value,
                std::ptrdiff_t stride) const {
    const double *row[kBand];
    const std::ptrdiff_t phase = line_phase();
    for (std::ptrdiff_t r0 = 0, part; r0 < rows; r0 += part) {
      // Bands end where the next row starts a line.
      part = kBand - ((i_begin + r0 - phase) & 7);
      if (part > rows - r0) part = rows - r0;
      for (std::ptrdiff_t r = 0; r < part; ++r) {
        row[r] = value + (r0 + r) * stride;
        lower(i_begin + r0 + r, k_begin, count, row[r]);
      }
      upper(i_begin + r0, part, k_begin, count, row);
    }
  }
  // A large matrix's row of cells (k, i), k from k_begin, once it is closed.
  void put_row(const PairRect &, std::ptrdiff_t i, std::ptrdiff_t k_begin, std::ptrdiff_t count,
               const double *values) const {
    if (streaming()) stream_copy(d + i * n + k_begin, values, count);
  }
  // A large matrix's cells (i, k) of a band of rows, once they are closed.
  void put_band(const PairRect &, std::ptrdiff_t i_begin, std::ptrdiff_t rows,
                std::ptrdiff_t k_begin, std::ptrdiff_t count, const double *const *row) const {
    if (streaming()) upper(i_begin, rows, k_begin, count, row);
  }
  // What the walker has not put yet: for a small matrix, the cells (k, i)
  // of rows not closed into them, then the cells (i, k).
  void put(const PairRect &, std::ptrdiff_t i_begin, std::ptrdiff_t rows,
           std::ptrdiff_t k_begin, std::ptrdiff_t count, const double *const *row) const {
    if (streaming()) return;
    for (std::ptrdiff_t r0 = 0; r0 < rows; r0 += kBand) {
      const std::ptrdiff_t part = rows - r0 < kBand ? rows - r0 : kBand;
      for (std::ptrdiff_t r = r0; r < r0 + part; ++r)
        if (row[r] != d + (i_begin + r) * n + k_begin) lower(i_begin + r, k_begin, count, row[r]);
      upper(i_begin + r0, part, k_begin, count, row + r0);
    }
  }
  void finish() const {
    if (streaming()) stream_fence();
  }

 private:
  // Cells (k, i) for k > i of one row.
  void lower(std::ptrdiff_t i, std::ptrdiff_t k_begin, std::ptrdiff_t count,
             const double *values) const {
    const std::ptrdiff_t t0 = i + 1 > k_begin ? i + 1 - k_begin : 0;
    if (t0 >= count) return;
    double *cell = d + i * n + k_begin;
    if (streaming()) stream_copy(cell + t0, values + t0, count - t0);
    else
      for (std::ptrdiff_t t = t0; t < count; ++t) cell[t] = values[t];
  }
  // Cells (i, k) for k > i of up to kBand rows from i_begin, a column at a
  // time.
  void upper(std::ptrdiff_t i_begin, std::ptrdiff_t rows, std::ptrdiff_t k_begin,
             std::ptrdiff_t count, const double *const *row) const {
    const std::ptrdiff_t r0 = upper_begin > i_begin ? upper_begin - i_begin : 0;
    const bool stream = streaming();
    std::ptrdiff_t t = 0;
#if defined(__SSE2__)
    // A whole band whose columns start on cache lines: two columns at a
    // time from 2 x 2 transposes, each column one line.
    if (stream && rows == kBand && r0 == 0 && n % 8 == 0 &&
        (reinterpret_cast<std::uintptr_t>(d + i_begin) & 63) == 0) {
      const std::ptrdiff_t t_full = i_begin + kBand - k_begin;  // k - i_begin >= 8 from here
      for (; t < t_full && t < count; ++t) upper_column(i_begin, rows, r0, k_begin + t, t, row);
      for (; t + 2 <= count; t += 2) {
        double *c0 = d + (k_begin + t) * n + i_begin, *c1 = c0 + n;
        for (int h = 0; h < kBand; h += 2) {
          const __m128d a = _mm_loadu_pd(row[h] + t), b = _mm_loadu_pd(row[h + 1] + t);
          _mm_stream_pd(c0 + h, _mm_unpacklo_pd(a, b));
          _mm_stream_pd(c1 + h, _mm_unpackhi_pd(a, b));
        }
      }
    }
#endif
    for (; t < count; ++t) upper_column(i_begin, rows, r0, k_begin + t, t, row);
  }
  void upper_column(std::ptrdiff_t i_begin, std::ptrdiff_t rows, std::ptrdiff_t r0,
                    std::ptrdiff_t k, std::ptrdiff_t t, const double *const *row) const {
    const std::ptrdiff_t r_end = k - i_begin < rows ? k - i_begin : rows;
    if (r_end <= r0) return;
    double *cell = d + k * n + i_begin;
    if (streaming()) {
      double column[kBand];
      for (std::ptrdiff_t r = r0; r < r_end; ++r) column[r] = row[r][t];
      stream_copy(cell + r0, column + r0, r_end - r0);
    } else {
      for (std::ptrdiff_t r = r0; r < r_end; ++r) cell[r] = row[r][t];
    }
  }
};

// The pairs alone, row by row: pair (i, k), i < k, at out[start(i) + k - i -
// 1] with start(i) = i n - i (i + 1) / 2, the order of scipy's condensed
// vectors and of R's "dist". A row's pairs lie side by side, so a tile's
// rows are closed straight into them, but for the tile that holds the
// row's diagonal.
struct CondensedCells {
  std::ptrdiff_t n;
  double *out;
  double *pair(std::ptrdiff_t i, std::ptrdiff_t k) const {
    return out + (i * n - i * (i + 1) / 2) + (k - i - 1);
  }
  double *row_target(const PairRect &, std::ptrdiff_t i, std::ptrdiff_t k_begin) const {
    return k_begin > i ? pair(i, k_begin) : nullptr;
  }
  void put(const PairRect &, std::ptrdiff_t i_begin, std::ptrdiff_t rows, std::ptrdiff_t k_begin,
           std::ptrdiff_t count, const double *const *row) const {
    for (std::ptrdiff_t r = 0; r < rows; ++r) {
      const std::ptrdiff_t i = i_begin + r;
      const std::ptrdiff_t t0 = i + 1 > k_begin ? i + 1 - k_begin : 0;
      if (t0 >= count || row[r] == row_target(PairRect{}, i, k_begin)) continue;
      double *cell = pair(i, k_begin + t0);
      for (std::ptrdiff_t t = t0; t < count; ++t) cell[t - t0] = row[r][t];
    }
  }
};

// The block's cells of each pair: in the first rectangle of block_region
// (i among the rows, k among the columns) cell (i, k), and (k, i) too where
// both objects lie in rows and columns; in the second (i among the columns,
// k among the rows) cell (k, i), along column i of the block.
struct BlockCells {
  const CellBlock &block;
  double *row_target(const PairRect &q, std::ptrdiff_t i, std::ptrdiff_t k_begin) const {
    if (!q.transposed || (i >= q.s0 && i < q.s1)) return nullptr;
    return block.out + (i - block.c0) * block.ld + (k_begin - block.r0);
  }
  void put(const PairRect &q, std::ptrdiff_t i_begin, std::ptrdiff_t rows, std::ptrdiff_t k_begin,
           std::ptrdiff_t count, const double *const *row) const {
    const CellBlock &b = block;
    if (!q.transposed) {
      for (std::ptrdiff_t t = 0; t < count; ++t) {
        const std::ptrdiff_t k = k_begin + t;
        const std::ptrdiff_t r_end = k - i_begin < rows ? k - i_begin : rows;
        double *cell = b.out + (k - b.c0) * b.ld + (i_begin - b.r0);
        for (std::ptrdiff_t r = 0; r < r_end; ++r) cell[r] = row[r][t];
      }
      // The mirror cells (k, i) where i lies among the columns and k among the rows.
      for (std::ptrdiff_t r = 0; r < rows; ++r) {
        const std::ptrdiff_t i = i_begin + r;
        if (i < b.c0 || i >= b.c1) continue;
        std::ptrdiff_t t0 = i + 1 > k_begin ? i + 1 - k_begin : 0;
        std::ptrdiff_t t1 = count;
        if (b.r0 - k_begin > t0) t0 = b.r0 - k_begin;
        if (b.r1 - k_begin < t1) t1 = b.r1 - k_begin;
        double *cell = b.out + (i - b.c0) * b.ld + (k_begin - b.r0);
        for (std::ptrdiff_t t = t0; t < t1; ++t) cell[t] = row[r][t];
      }
      return;
    }
    // Rows whose values did not go to their target; for i in the overlap,
    // the pairs with k in it too are the first rectangle's.
    for (std::ptrdiff_t r = 0; r < rows; ++r) {
      const std::ptrdiff_t i = i_begin + r;
      double *cell = b.out + (i - b.c0) * b.ld + (k_begin - b.r0);
      if (row[r] == cell) continue;
      const std::ptrdiff_t t0 = i + 1 > k_begin ? i + 1 - k_begin : 0;
      if (i < q.s0 || i >= q.s1) {
        for (std::ptrdiff_t t = t0; t < count; ++t) cell[t] = row[r][t];
      } else {
        for (std::ptrdiff_t t = t0; t < count; ++t)
          if (k_begin + t < q.s0 || k_begin + t >= q.s1) cell[t] = row[r][t];
      }
    }
  }
};

template <class Sink, class = void>
struct has_finish : std::false_type {};
template <class Sink>
struct has_finish<Sink, std::void_t<decltype(&Sink::finish)>> : std::true_type {};

template <class Sink, class = void>
struct has_put_row : std::false_type {};
template <class Sink>
struct has_put_row<Sink, std::void_t<decltype(&Sink::put_row)>> : std::true_type {};

template <class Sink, class = void>
struct has_put_tile : std::false_type {};
template <class Sink>
struct has_put_tile<Sink, std::void_t<decltype(&Sink::put_tile)>> : std::true_type {};

// Walks the region with the method's tile kernel and closing, handing each
// closed tile to the sink. Returns true when a closing reported a domain
// error.
template <class Method, class Sink>
bool sweep(const Method &method, const Region &region, const Sink &sink) {
  constexpr std::ptrdiff_t kRows = Method::kRows, kCols = Method::kCols;
  using Raw = typename Method::Raw;
  // Double raw values are closed in place, so that one tile stays in the
  // first-level cache with the method's own working space.
  constexpr bool in_place = std::is_same_v<Raw, double>;
  alignas(64) Raw raw[kRows * kCols];
  alignas(64) double own_values[in_place ? 1 : kRows * kCols];
  double *value;
  if constexpr (in_place) value = raw;
  else value = own_values;
  bool domain_error = false;
  for (int p = 0; p < region.parts; ++p) {
    const PairRect &q = region.part[p];
    // A sink that streams its cells has its tiles of rows start on a cache
    // line of the cells (i, k) (the first tile shorter), its column tiles
    // on one of the cells (k, i) (where n is a multiple of 8), and its
    // bands of rows end at one.
    std::ptrdiff_t phase = 0;
    if constexpr (has_put_row<Sink>::value) phase = sink.line_phase();
    for (std::ptrdiff_t i_begin = q.a0, rows; i_begin < q.a1; i_begin += rows) {
      rows = kRows;
      if constexpr (has_put_row<Sink>::value && kRows % 8 == 0)
        if (i_begin == q.a0) rows = kRows - ((q.a0 - phase) & 7);
      if (rows > q.a1 - i_begin) rows = q.a1 - i_begin;
      const bool rows_passed = i_begin >= q.s0 && i_begin + rows <= q.s1;
      const std::ptrdiff_t k_first =
          ((i_begin + 1 - phase) & ~static_cast<std::ptrdiff_t>(7)) + phase;
      for (std::ptrdiff_t k_begin = q.b0 > k_first ? q.b0 : k_first; k_begin < q.b1;
           k_begin += kCols) {
        const std::ptrdiff_t count = q.b1 - k_begin < kCols ? q.b1 - k_begin : kCols;
        if (rows_passed && k_begin >= q.s0 && k_begin + count <= q.s1) continue;
        method.tile(i_begin, rows, k_begin, count, raw);
        // Rows with a pair in this tile: i < k_begin + count - 1.
        const std::ptrdiff_t last = k_begin + count - 1 - i_begin;
        const std::ptrdiff_t live = last < rows ? last : rows;
        const double *row[kRows];
        std::ptrdiff_t band_begin = i_begin;
        (void)band_begin;
        for (std::ptrdiff_t r = 0; r < live; ++r) {
          const std::ptrdiff_t i = i_begin + r;
          const std::ptrdiff_t t0 = i + 1 > k_begin ? i + 1 - k_begin : 0;
          double *target = in_place ? sink.row_target(q, i, k_begin) : nullptr;
          if (target == nullptr) target = value + r * kCols;
          domain_error |=
              method.close(i, k_begin + t0, count - t0, raw + r * kCols + t0, target + t0);
          row[r] = target;
          // Each row, and each band of rows, leaves as it is closed, so that
          // its stores overlap the closing of the next.
          if constexpr (in_place && has_put_row<Sink>::value) {
            sink.put_row(q, i, k_begin + t0, count - t0, target + t0);
            if (((i + 1 - phase) & 7) == 0 || r + 1 == live) {
              sink.put_band(q, band_begin, i + 1 - band_begin, k_begin, count,
                            row + (band_begin - i_begin));
              band_begin = i + 1;
            }
          }
        }
        if constexpr (!in_place && has_put_tile<Sink>::value)
          sink.put_tile(q, i_begin, live, k_begin, count, value, kCols);
        else
          sink.put(q, i_begin, live, k_begin, count, row);
      }
    }
  }
  if constexpr (has_finish<Sink>::value) sink.finish();
  return domain_error;
}

}  // namespace orvandel
