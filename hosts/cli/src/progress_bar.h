// A one-line progress bar on standard error with an estimate of the time
// left (the time so far, scaled by the share still to do), redrawn at most
// ten times a second and erased when the work is done. Drawn only when standard error is
// a terminal, the user has not asked for quiet, and the work is long.
#pragma once

#include <chrono>
#include <string>

namespace orvandel_cli {

class ProgressBar {
 public:
  ProgressBar(std::string title, bool enabled);
  ~ProgressBar();
  ProgressBar(const ProgressBar &) = delete;
  ProgressBar &operator=(const ProgressBar &) = delete;

  bool enabled() const { return enabled_; }
  // fraction in [0, 1]
  void update(double fraction);

 private:
  std::string title_;
  bool enabled_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_draw_{};
};

// "45s", "3m05s", "2h07m": a time left, rounded up to the second.
std::string time_left_text(double seconds);

// Standard error is a terminal and quiet is off.
bool progress_wanted(bool quiet);

}  // namespace orvandel_cli
