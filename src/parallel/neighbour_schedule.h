// The order in which a team sweeps the pairs behind the neighbour lists of
// a range of rows: the range in bands, each pair of bands one tile that
// offers its pairs to both bands' lists (a band with itself one more), each
// band against the columns outside the range in tiles of its own. A tile
// runs only while no other holds one of its bands, so a list is only ever
// touched by one thread and needs no lock and no merging. A thread that
// is free takes any tile whose bands are free, from the band with the most
// tiles left and its free partner with the most, so the bands run out of
// work together and the last tiles spread over the team; no tile waits on
// another in particular, so a thread the system sets aside holds up only
// the tiles of its own two bands.
#pragma once

#include <algorithm>
#include <cfenv>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/walker.h"
#include "parallel/team.h"

namespace orvandel {

class NeighbourSchedule {
 public:
  // Rows [row_begin, row_end) of an n-object table in bands of band_rows,
  // and the columns outside them in ranges of `width`. Throws
  // std::bad_alloc when the tables cannot be had.
  NeighbourSchedule(std::ptrdiff_t n, std::ptrdiff_t row_begin, std::ptrdiff_t row_end,
                    std::ptrdiff_t band_rows, std::ptrdiff_t width);

  // Runs work(rect, flag, caller) for every tile on `threads` threads (the
  // calling thread one of them; caller is true there), each under the
  // caller's floating-point environment; work adds its cells to progress
  // (and reports, on the caller), and sets flag where a closing reported a
  // domain error. Stops handing out tiles once progress is stopped; the
  // calling thread reports between its tiles and while it waits. Returns
  // whether any call set its flag. Runs once.
  template <typename Work>
  bool run(int threads, Progress &progress, const Work &work);

 private:
  struct Tile {
    int band[2];  // band[1] < 0: a range of outside columns, the `outer`th of band[0]
    std::ptrdiff_t outer;
  };

  // The pairs of band a with band c (c = a: the band's own pairs).
  PairRect inner_rect(int a, int c) const;
  PairRect outer_rect(int a, std::ptrdiff_t range) const;
  PairRect rect(const Tile &t) const {
    return t.band[1] >= 0 ? inner_rect(t.band[0], t.band[1]) : outer_rect(t.band[0], t.outer);
  }

  bool pending(int a, int c) const {
    return (pending_[static_cast<std::size_t>(a) * words_ + static_cast<std::size_t>(c) / 64] >>
            (c % 64)) &
           1u;
  }
  void clear_pending(int a, int c) {
    pending_[static_cast<std::size_t>(a) * words_ + static_cast<std::size_t>(c) / 64] &=
        ~(std::uint64_t{1} << (c % 64));
  }
  // A free tile, its bands held, into *tile; false when every tile left
  // has a band held.
  bool take(Tile *tile);
  // held_: 1 while a thread holds the band, 2 while take() has set it aside
  // for want of a free partner.
  void release(const Tile &tile) {
    held_[static_cast<std::size_t>(tile.band[0])] = 0;
    if (tile.band[1] >= 0) held_[static_cast<std::size_t>(tile.band[1])] = 0;
  }

  std::ptrdiff_t n_, row_begin_, row_end_, band_rows_, width_, low_ranges_, outer_ranges_;
  int bands_ = 0;
  std::size_t words_ = 0;
  std::ptrdiff_t left_ = 0;                  // tiles not yet handed out
  std::vector<std::uint64_t> pending_;       // band by band, a bit per partner band
  std::vector<std::ptrdiff_t> tiles_left_;   // per band: its pending tiles
  std::vector<std::ptrdiff_t> next_outer_;   // per band: its next range of outside columns
  std::vector<char> held_;
};

inline NeighbourSchedule::NeighbourSchedule(std::ptrdiff_t n, std::ptrdiff_t row_begin,
                                            std::ptrdiff_t row_end, std::ptrdiff_t band_rows,
                                            std::ptrdiff_t width)
    : n_(n), row_begin_(row_begin), row_end_(row_end), band_rows_(band_rows), width_(width) {
  const std::ptrdiff_t rows = row_end - row_begin;
  low_ranges_ = (row_begin + width - 1) / width;
  outer_ranges_ = low_ranges_ + (n - row_end + width - 1) / width;
  if (rows <= 0) return;
  bands_ = static_cast<int>((rows + band_rows - 1) / band_rows);
  const std::size_t bands = static_cast<std::size_t>(bands_);
  words_ = (bands + 63) / 64;
  pending_.assign(bands * words_, 0);
  tiles_left_.assign(bands, 0);
  next_outer_.assign(bands, 0);
  held_.assign(bands, 0);
  for (std::size_t a = 0; a < bands; ++a) {
    for (std::size_t c = 0; c < bands; ++c)
      pending_[a * words_ + c / 64] |= std::uint64_t{1} << (c % 64);
    tiles_left_[a] = bands_ + outer_ranges_;
  }
  left_ = static_cast<std::ptrdiff_t>(bands) * (bands_ + 1) / 2 +
          static_cast<std::ptrdiff_t>(bands) * outer_ranges_;
}

inline PairRect NeighbourSchedule::inner_rect(int a, int c) const {
  if (c < a) std::swap(a, c);
  const std::ptrdiff_t a0 = row_begin_ + a * band_rows_, c0 = row_begin_ + c * band_rows_;
  return PairRect{a0, std::min(row_end_, a0 + band_rows_), c0, std::min(row_end_, c0 + band_rows_),
                  0, 0, false};
}

inline PairRect NeighbourSchedule::outer_rect(int a, std::ptrdiff_t range) const {
  const std::ptrdiff_t a0 = row_begin_ + a * band_rows_;
  const std::ptrdiff_t a1 = std::min(row_end_, a0 + band_rows_);
  if (range < low_ranges_) {
    const std::ptrdiff_t c0 = range * width_;
    return PairRect{c0, std::min(row_begin_, c0 + width_), a0, a1, 0, 0, false};
  }
  const std::ptrdiff_t c0 = row_end_ + (range - low_ranges_) * width_;
  return PairRect{a0, a1, c0, std::min(n_, c0 + width_), 0, 0, false};
}

inline bool NeighbourSchedule::take(Tile *tile) {
  // Free bands with tiles left, the most first; each with its free partner
  // with the most, or else its next outside range.
  for (;;) {
    int a = -1;
    for (int b = 0; b < bands_; ++b)
      if (!held_[static_cast<std::size_t>(b)] && tiles_left_[static_cast<std::size_t>(b)] > 0 &&
          (a < 0 || tiles_left_[static_cast<std::size_t>(b)] > tiles_left_[static_cast<std::size_t>(a)]))
        a = b;
    if (a < 0) return false;
    int partner = -1;
    const std::uint64_t *row = &pending_[static_cast<std::size_t>(a) * words_];
    for (std::size_t w = 0; w < words_; ++w)
      for (std::uint64_t bits = row[w]; bits != 0; bits &= bits - 1) {
        const int c = static_cast<int>(w * 64) + __builtin_ctzll(bits);
        if (c != a && held_[static_cast<std::size_t>(c)] == 1) continue;
        if (partner < 0 ||
            tiles_left_[static_cast<std::size_t>(c)] > tiles_left_[static_cast<std::size_t>(partner)])
          partner = c;
      }
    if (partner >= 0) {
      clear_pending(a, partner);
      --tiles_left_[static_cast<std::size_t>(a)];
      if (partner != a) {
        clear_pending(partner, a);
        --tiles_left_[static_cast<std::size_t>(partner)];
      }
      held_[static_cast<std::size_t>(a)] = held_[static_cast<std::size_t>(partner)] = 1;
      *tile = Tile{{a, partner}, 0};
      --left_;
      return true;
    }
    if (next_outer_[static_cast<std::size_t>(a)] < outer_ranges_) {
      --tiles_left_[static_cast<std::size_t>(a)];
      held_[static_cast<std::size_t>(a)] = 1;
      *tile = Tile{{a, -1}, next_outer_[static_cast<std::size_t>(a)]++};
      --left_;
      return true;
    }
    // Every tile left of band a has a partner held: none of it now. It is
    // counted again once that partner is released.
    held_[static_cast<std::size_t>(a)] = 2;
  }
}

template <typename Work>
bool NeighbourSchedule::run(int threads, Progress &progress, const Work &work) {
  if (left_ == 0) return false;
  std::mutex mutex;
  std::condition_variable changed;
  std::ptrdiff_t running = 0;
  int waiting = 0;
  bool flagged = false;
  std::fenv_t caller_env;
  std::fegetenv(&caller_env);
  // Bands set aside by take() for want of a free partner, free again.
  auto unmark = [&] {
    for (char &h : held_)
      if (h == 2) h = 0;
  };
  auto take_tiles = [&](bool caller) {
    bool flag = false;
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      if (progress.stopped() || left_ == 0) break;
      Tile tile;
      const bool got = take(&tile);
      unmark();
      if (!got) {
        ++waiting;
        if (caller) {
          changed.wait_for(lock, kReportInterval);
          --waiting;
          lock.unlock();
          progress.report();
          lock.lock();
          if (progress.stopped()) changed.notify_all();
        } else {
          changed.wait(lock);
          --waiting;
        }
        continue;
      }
      lock.unlock();
      work(rect(tile), flag, caller);
      lock.lock();
      release(tile);
      if (waiting > 0 || progress.stopped() || left_ == 0) changed.notify_all();
    }
    if (flag) flagged = true;
  };
  const std::ptrdiff_t team = std::min<std::ptrdiff_t>(threads, std::max<std::ptrdiff_t>(1, bands_));
  std::vector<std::thread> helpers;
  try {
    helpers.reserve(static_cast<std::size_t>(team - 1));
    for (std::ptrdiff_t h = 1; h < team; ++h) {
      {
        std::lock_guard<std::mutex> lock(mutex);
        ++running;
      }
      try {
        helpers.emplace_back([&] {
          std::fesetenv(&caller_env);
          take_tiles(false);
          std::lock_guard<std::mutex> lock(mutex);
          --running;
          changed.notify_all();
        });
      } catch (...) {
        std::lock_guard<std::mutex> lock(mutex);
        --running;
        throw;
      }
    }
  } catch (...) {
    // Fewer threads, same tiles.
  }
  take_tiles(true);
  {
    std::unique_lock<std::mutex> lock(mutex);
    while (running > 0) {
      changed.wait_for(lock, kReportInterval);
      lock.unlock();
      progress.report();
      lock.lock();
      if (progress.stopped()) changed.notify_all();
    }
  }
  for (std::thread &helper : helpers) helper.join();
  return flagged;
}

}  // namespace orvandel
