#include "engine/pieces.h"

#include <algorithm>

#include "engine/methods.h"

namespace orvandel {
namespace {

// The literal order's indirect sum, for a pair as for an object's
// self-sum, runs over every object of every variable.
double literal_nanoseconds(const Plan &plan) {
  return 2.0 + 0.15 * static_cast<double>(plan.m) * static_cast<double>(plan.n);
}

void tile_of(GdmPath method, std::ptrdiff_t &rows, std::ptrdiff_t &cols) {
  switch (method) {
    case GdmPath::literal:
      rows = LiteralTiles::kRows, cols = LiteralTiles::kCols;
      return;
    case GdmPath::ordinal_shortcut:
    case GdmPath::metric_shortcut:
      rows = ShortcutTiles::kRows, cols = ShortcutTiles::kCols;
      return;
    case GdmPath::rounded:
      rows = RoundedTiles::kRows, cols = RoundedTiles::kCols;
      return;
    case GdmPath::nominal:
      rows = NominalTiles::kRows, cols = NominalTiles::kCols;
      return;
  }
  rows = 1, cols = 1;
}

// The narrowest literal piece: a tile's rows by this many columns; it is
// made narrower than a whole tile only where a whole tile would take longer
// than this.
constexpr std::ptrdiff_t kLiteralNarrowest = 16;
constexpr double kLongestPieceNanoseconds = 40e6;

}  // namespace

// Roughly the figures of a machine with AVX2, rounded up; the methods but
// the literal order sum over the variables alone.
double pair_nanoseconds(const Plan &plan) {
  switch (plan.method) {
    case GdmPath::literal:
      return literal_nanoseconds(plan);
    case GdmPath::ordinal_shortcut:
    case GdmPath::metric_shortcut:
      return 1.0 + 0.5 * static_cast<double>(plan.groups) * kShortcutGroup;
    case GdmPath::rounded:
      return 4.0 + 1.5 * static_cast<double>(plan.rounded.active);
    case GdmPath::nominal:
      return 0.5 + 0.15 * static_cast<double>(plan.m);
  }
  return 1.0;
}

long long count_pairs(std::ptrdiff_t a0, std::ptrdiff_t a1, std::ptrdiff_t b0, std::ptrdiff_t b1) {
  if (a0 >= a1 || b0 >= b1) return 0;
  long long total = 0;
  // Rows below every column: all of their columns.
  const std::ptrdiff_t below = std::min(a1, b0);
  if (below > a0) total += static_cast<long long>(below - a0) * (b1 - b0);
  // Rows i among the columns: the columns past i, b1 - 1 - i of them.
  const std::ptrdiff_t lo = std::max(a0, b0), hi = std::min(a1, b1 - 1);
  if (hi > lo) {
    const long long ends = static_cast<long long>(b1 - 1 - lo) + (b1 - hi);
    const long long rows = hi - lo;
    // One of the two is even.
    total += ends % 2 == 0 ? ends / 2 * rows : rows / 2 * ends;
  }
  return total;
}

double region_nanoseconds(const Plan &plan, const Region &region) {
  double pairs = 0.0;
  for (int p = 0; p < region.parts; ++p) {
    const PairRect &q = region.part[p];
    pairs += static_cast<double>(count_pairs(q.a0, q.a1, q.b0, q.b1));
  }
  return pairs * pair_nanoseconds(plan);
}

Pieces::Pieces(const Plan &plan, const Target &target, int workers)
    : region_(target_region(target)) {
  const Region &region = region_;
  if (target.layout == Layout::square) {
    phase_ = MatrixCells{target.n, target.out}.line_phase();
    align_rows_ = true;
  }
  std::ptrdiff_t cols;
  tile_of(plan.method, rows_, cols);
  std::ptrdiff_t widest = 1;
  for (int p = 0; p < region.parts; ++p)
    widest = std::max(widest, region.part[p].b1 - region.part[p].b0);
  // Four pieces a worker at least, where that keeps them worth handing out.
  const double share = region_nanoseconds(plan, region) / (4.0 * std::max(1, workers));
  const double piece_ns = std::min(kPieceNanoseconds, std::max(kLeastPieceNanoseconds, share));
  const double budget = std::max(1.0, piece_ns / pair_nanoseconds(plan));  // pairs
  const double per_row = budget / static_cast<double>(rows_);
  if (per_row >= static_cast<double>(widest)) {
    // Whole bands: as many tile rows as the budget holds.
    width_ = widest;
    const double tiles = budget / (static_cast<double>(rows_) * static_cast<double>(widest));
    rows_ *= static_cast<std::ptrdiff_t>(std::min(tiles, 1e6));
  } else if (per_row >= static_cast<double>(cols) ||
             plan.method != GdmPath::literal ||
             static_cast<double>(cols) * static_cast<double>(rows_) * pair_nanoseconds(plan) <=
                 kLongestPieceNanoseconds) {
    // Whole tiles: a tile cut short costs its kernel a tile's set-up for
    // fewer columns.
    width_ = std::max(cols, static_cast<std::ptrdiff_t>(per_row) / cols * cols);
  } else {
    // A literal tile past the longest a piece may take (a wide table of
    // many objects): fewer columns, a multiple of the vectors' lanes.
    width_ = std::max(kLiteralNarrowest,
                      static_cast<std::ptrdiff_t>(per_row) / kLiteralNarrowest * kLiteralNarrowest);
  }
  for (int p = 0; p < region.parts; ++p) {
    const PairRect &q = region.part[p];
    // The first band ends where the walker's first tile of rows would.
    first_band_[p] = rows_;
    if (align_rows_ && rows_ % 8 == 0) first_band_[p] = rows_ - ((q.a0 - phase_) & 7);
    std::ptrdiff_t bands = 0;
    if (q.a1 > q.a0)
      bands = q.a1 - q.a0 <= first_band_[p]
                  ? 1
                  : 1 + (q.a1 - q.a0 - first_band_[p] + rows_ - 1) / rows_;
    slots_[p] = q.b1 > q.b0 ? (q.b1 - q.b0 + width_ - 1) / width_ : 1;
    first_[p + 1] = first_[p] + bands * slots_[p];
  }
}

std::ptrdiff_t Pieces::band_begin(int part, std::ptrdiff_t band) const {
  const std::ptrdiff_t a0 = region_.part[part].a0;
  return band == 0 ? a0 : a0 + first_band_[part] + (band - 1) * rows_;
}

Piece Pieces::piece(std::ptrdiff_t p) const {
  const int part = p < first_[1] ? 0 : 1;
  const PairRect &q = region_.part[part];
  const std::ptrdiff_t local = p - first_[part];
  const std::ptrdiff_t band = local / slots_[part], slot = local % slots_[part];
  const std::ptrdiff_t i0 = band_begin(part, band);
  const std::ptrdiff_t i1 = std::min(q.a1, band_begin(part, band + 1));
  // A band's pairs begin past its first row's diagonal, its tiles on the
  // line at or below it, as the walker's do.
  const std::ptrdiff_t line = ((i0 + 1 - phase_) & ~static_cast<std::ptrdiff_t>(7)) + phase_;
  const std::ptrdiff_t k0 = std::min(q.b1, std::max(q.b0, line));
  const std::ptrdiff_t k_begin = std::min(q.b1, k0 + slot * width_);
  const std::ptrdiff_t k_end = std::min(q.b1, k_begin + width_);
  return Piece{PairRect{i0, i1, k_begin, k_end, q.s0, q.s1, q.transposed}, slot == 0};
}

long long piece_cells(const Target &target, const PairRect &piece) {
  const long long pairs = count_pairs(piece.a0, piece.a1, piece.b0, piece.b1);
  switch (target.layout) {
    case Layout::square:
      return 2 * pairs;
    case Layout::condensed:
      return pairs;
    case Layout::block: {
      const CellBlock &b = target.block;
      const std::ptrdiff_t s0 = std::max(b.r0, b.c0), s1 = std::min(b.r1, b.c1);
      // Pairs with both objects among the rows and the columns: two cells
      // each, both written from the first part, none from the second.
      const long long both =
          s0 < s1 ? count_pairs(std::max(piece.a0, s0), std::min(piece.a1, s1),
                                std::max(piece.b0, s0), std::min(piece.b1, s1))
                  : 0;
      return piece.transposed ? pairs - both : pairs + both;
    }
  }
  return 0;
}

int self_sum_ranges(const Target &target, std::ptrdiff_t range[2][2]) {
  if (target.layout != Layout::block) {
    // Rows up to n - 2 have pairs, each with objects up to n - 1.
    if (target.row_begin >= target.row_end || target.row_begin >= target.n - 1) return 0;
    range[0][0] = target.row_begin, range[0][1] = target.n;
    return 1;
  }
  const CellBlock &b = target.block;
  if (b.r0 >= b.r1 || b.c0 >= b.c1) return 0;
  std::ptrdiff_t lo[2] = {b.r0, b.c0}, hi[2] = {b.r1, b.c1};
  if (lo[1] < lo[0]) std::swap(lo[0], lo[1]), std::swap(hi[0], hi[1]);
  if (lo[1] <= hi[0]) {
    range[0][0] = lo[0], range[0][1] = std::max(hi[0], hi[1]);
    return 1;
  }
  range[0][0] = lo[0], range[0][1] = hi[0];
  range[1][0] = lo[1], range[1][1] = hi[1];
  return 2;
}

std::ptrdiff_t self_sum_chunk(const Plan &plan) {
  return static_cast<std::ptrdiff_t>(
      std::max(1.0, std::min(kPieceNanoseconds / literal_nanoseconds(plan), 1e9)));
}

}  // namespace orvandel
