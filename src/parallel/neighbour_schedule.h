// The order in which a team sweeps the pairs behind the neighbour lists of
// a range of rows: the range in bands, each pair of bands one tile that
// offers its pairs to both bands' lists, each band against the columns
// outside the range in tiles of its own. A tile may run only while no
// other holds one of its bands, so a list is only ever touched by one
// thread and needs no lock and no merging. The tiles follow a round-robin
// tournament of the bands (in each round every band meets one other, or
// itself), each band's tiles in order of their rounds; a tile is handed out
// once every earlier tile of its bands is done. The one with the earliest
// round among those not done always has its bands free, so the team never
// waits on itself.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <queue>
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

  std::ptrdiff_t tiles() const { return static_cast<std::ptrdiff_t>(tile_.size()); }
  // The pairs of tile t.
  PairRect rect(std::ptrdiff_t t) const;

  // Runs work(rect, flag, caller) for every tile on `threads` threads (the
  // calling thread one of them; caller is true there), each under the
  // caller's floating-point environment; work adds its cells to progress
  // (and reports, on the caller), and sets flag where a closing reported a
  // domain error. Stops handing out tiles once progress is stopped; the
  // calling thread reports between its tiles and while it waits. Returns
  // whether any call set its flag.
  template <typename Work>
  bool run(int threads, Progress &progress, const Work &work);

 private:
  struct Tile {
    int band[2];  // band[1] < 0: the tile holds one band
    int outer;    // >= 0: the range of outside columns, else a tile of two bands
  };
  bool ready(int t) const {
    const Tile &tile = tile_[static_cast<std::size_t>(t)];
    for (int b : tile.band)
      if (b >= 0 && sequence_[b][head_[b]] != t) return false;
    return true;
  }
  // Tile t done: its bands' next tiles that are now ready, into ready_.
  void advance(int t) {
    for (int b : tile_[static_cast<std::size_t>(t)].band) {
      if (b < 0) continue;
      if (++head_[b] < sequence_[b].size() && ready(sequence_[b][head_[b]]))
        ready_.push(sequence_[b][head_[b]]);
    }
  }

  std::ptrdiff_t n_, row_begin_, row_end_, band_rows_, width_, low_ranges_;
  std::vector<Tile> tile_;                    // in the order of their rounds
  std::vector<std::vector<int>> sequence_;    // each band's tiles, in order
  std::vector<std::size_t> head_;             // each band's next tile
  std::priority_queue<int, std::vector<int>, std::greater<int>> ready_;
};

inline NeighbourSchedule::NeighbourSchedule(std::ptrdiff_t n, std::ptrdiff_t row_begin,
                                     std::ptrdiff_t row_end, std::ptrdiff_t band_rows,
                                     std::ptrdiff_t width)
    : n_(n), row_begin_(row_begin), row_end_(row_end), band_rows_(band_rows), width_(width) {
  const std::ptrdiff_t rows = row_end - row_begin;
  if (rows <= 0) {
    low_ranges_ = 0;
    return;
  }
  const int bands = static_cast<int>((rows + band_rows - 1) / band_rows);
  low_ranges_ = (row_begin + width - 1) / width;
  const std::ptrdiff_t outer = low_ranges_ + (n - row_end + width - 1) / width;
  // The circle method on an even number of places; with an odd number of
  // bands the last place is a rest, and the band that meets it takes its
  // own pairs in that round. With an even number they come first, all at
  // once.
  const int places = bands % 2 == 0 ? bands : bands + 1;
  const bool diagonal_first = bands % 2 == 0;
  const int rounds = places - 1 + (diagonal_first ? 1 : 0);
  tile_.reserve(static_cast<std::size_t>(bands) * (bands + 1) / 2 +
                static_cast<std::size_t>(bands) * static_cast<std::size_t>(outer));
  sequence_.resize(static_cast<std::size_t>(bands));
  head_.assign(static_cast<std::size_t>(bands), 0);
  auto add = [&](int a, int c, int range) {
    const int t = static_cast<int>(tile_.size());
    tile_.push_back(Tile{{a, c}, range});
    sequence_[static_cast<std::size_t>(a)].push_back(t);
    if (c >= 0) sequence_[static_cast<std::size_t>(c)].push_back(t);
  };
  for (int round = 0; round < rounds; ++round) {
    if (diagonal_first && round == 0) {
      for (int a = 0; a < bands; ++a) add(a, -1, -1);
    } else {
      const int r = round - (diagonal_first ? 1 : 0);
      const int ring = places - 1;
      for (int s = 0; s < places / 2; ++s) {
        int x = s == 0 ? places - 1 : (r + s) % ring;
        int y = s == 0 ? r : (r - s + ring) % ring;
        if (x >= bands) x = y;  // the rest
        if (y >= bands) y = x;
        if (x == y) add(x, -1, -1);
        else add(std::min(x, y), std::max(x, y), -1);
      }
    }
    // Each band's share of its outside columns, spread over the rounds.
    const std::ptrdiff_t first = outer * round / rounds, last = outer * (round + 1) / rounds;
    for (int a = 0; a < bands; ++a)
      for (std::ptrdiff_t o = first; o < last; ++o) add(a, -1, static_cast<int>(o));
  }
}

inline PairRect NeighbourSchedule::rect(std::ptrdiff_t t) const {
  const Tile &tile = tile_[static_cast<std::size_t>(t)];
  const std::ptrdiff_t a0 = row_begin_ + tile.band[0] * band_rows_;
  const std::ptrdiff_t a1 = std::min(row_end_, a0 + band_rows_);
  if (tile.outer >= 0) {
    if (tile.outer < low_ranges_) {
      const std::ptrdiff_t c0 = tile.outer * width_;
      return PairRect{c0, std::min(row_begin_, c0 + width_), a0, a1, 0, 0, false};
    }
    const std::ptrdiff_t c0 = row_end_ + (tile.outer - low_ranges_) * width_;
    return PairRect{a0, a1, c0, std::min(n_, c0 + width_), 0, 0, false};
  }
  if (tile.band[1] < 0) return PairRect{a0, a1, a0, a1, 0, 0, false};
  const std::ptrdiff_t c0 = row_begin_ + tile.band[1] * band_rows_;
  return PairRect{a0, a1, c0, std::min(row_end_, c0 + band_rows_), 0, 0, false};
}


template <typename Work>
bool NeighbourSchedule::run(int threads, Progress &progress, const Work &work) {
  const std::ptrdiff_t count = tiles();
  if (count == 0) return false;
  for (std::size_t b = 0; b < sequence_.size(); ++b) {
    head_[b] = 0;
  }
  for (std::size_t b = 0; b < sequence_.size(); ++b) {
    // A tile of two bands heads both of their sequences: pushed once.
    const int t = sequence_[b].empty() ? -1 : sequence_[b][0];
    if (t >= 0 && tile_[static_cast<std::size_t>(t)].band[0] == static_cast<int>(b) && ready(t))
      ready_.push(t);
  }
  std::mutex mutex;
  std::condition_variable changed;
  std::ptrdiff_t unhanded = count, running = 0;
  bool flagged = false;
  std::fenv_t caller_env;
  std::fegetenv(&caller_env);
  auto take_tiles = [&](bool caller) {
    bool flag = false;
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      if (progress.stopped() || unhanded == 0) break;
      if (ready_.empty()) {
        if (caller) {
          changed.wait_for(lock, kReportInterval);
          lock.unlock();
          progress.report();
          lock.lock();
          if (progress.stopped()) changed.notify_all();
        } else {
          changed.wait(lock);
        }
        continue;
      }
      const int t = ready_.top();
      ready_.pop();
      --unhanded;
      lock.unlock();
      work(rect(t), flag, caller);
      lock.lock();
      advance(t);
      changed.notify_all();
      if (caller) {
        lock.unlock();
        progress.report();
        lock.lock();
        // A stop wakes the others, who wait for tiles no one will hand out.
        if (progress.stopped()) changed.notify_all();
      }
    }
    if (flag) flagged = true;
  };
  const std::ptrdiff_t team = std::min<std::ptrdiff_t>(threads, count);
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
