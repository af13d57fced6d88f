// A region cut into pieces of bounded cost, so that a sweep on any number
// of threads can report its progress and stop at short intervals: the rows
// of each part in bands of the method's tile rows (or a multiple of them),
// each band's pairs in ranges of columns (a multiple of the tile's columns
// where a tile costs less than a piece), each piece about kPieceNanoseconds
// of one core's work by the method's estimate. Every piece gives the bits
// of the whole region; only the order of the work changes.
#pragma once

#include <cstddef>

#include "engine/plan.h"
#include "engine/sweep.h"
#include "engine/walker.h"

namespace orvandel {

inline constexpr double kPieceNanoseconds = 10e6;
// The least a piece is made of where a short region is shared by a team.
inline constexpr double kLeastPieceNanoseconds = 0.25e6;

// One core's time for a pair, in nanoseconds, by the method's estimate.
double pair_nanoseconds(const Plan &plan);

// One core's time for the pairs of a region, by the method's estimate.
double region_nanoseconds(const Plan &plan, const Region &region);

// The pairs (i, k), i < k, with i in [a0, a1) and k in [b0, b1).
long long count_pairs(std::ptrdiff_t a0, std::ptrdiff_t a1, std::ptrdiff_t b0, std::ptrdiff_t b1);

struct Piece {
  PairRect rect;     // empty where its band has fewer pieces than the widest
  bool band_start;   // the first piece of its band
};

// The pieces of a region, found by number without a table: each part's
// rows in bands, each band given as many numbers as the part's widest band
// has pieces (those past a band's last pair stand empty), so the cutting
// takes no storage.
class Pieces {
 public:
  // The target's region in pieces for a team of `workers`: each worker
  // gets a few at least, if they are not made smaller than
  // kLeastPieceNanoseconds. Their rows and columns begin where the walker
  // begins its tiles for the target's sink (on the lines of the cells it
  // streams), so that a piece's tiles are those of the whole region.
  Pieces(const Plan &plan, const Target &target, int workers);

  std::ptrdiff_t count() const { return first_[region_.parts]; }
  Piece piece(std::ptrdiff_t p) const;

 private:
  std::ptrdiff_t band_begin(int part, std::ptrdiff_t band) const;

  Region region_;
  std::ptrdiff_t rows_ = 1, width_ = 1;
  std::ptrdiff_t phase_ = 0;     // the sink's line phase (walker.h)
  bool align_rows_ = false;      // bands start on its lines too (MatrixCells)
  std::ptrdiff_t first_band_[2] = {0, 0};  // the rows of each part's first band
  std::ptrdiff_t slots_[2] = {1, 1};   // numbers per band, by part
  std::ptrdiff_t first_[3] = {0, 0, 0};  // the first number of each part
};

// The cells of the target that a piece writes off the diagonal: both of
// each pair's in the square, one in the condensed layout, those in the
// block.
long long piece_cells(const Target &target, const PairRect &piece);

// The objects whose literal self-sums the region reads, as up to two
// ranges [range[r][0], range[r][1]); returns how many.
int self_sum_ranges(const Target &target, std::ptrdiff_t range[2][2]);

// Objects whose literal self-sums make one piece of work.
std::ptrdiff_t self_sum_chunk(const Plan &plan);

}  // namespace orvandel
