/*
 * Draws and redraws one terminal line as update is called, and wipes it in the destructor. The
 * clock starts at construction, so the estimate counts all time since then.
 */
#include "progress_bar.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>

namespace orvandel_cli {

bool progress_wanted(bool quiet) { return !quiet && ::isatty(STDERR_FILENO) == 1; }

ProgressBar::ProgressBar(std::string title, bool enabled)
    : title_(std::move(title)), enabled_(enabled), start_(std::chrono::steady_clock::now()) {}

std::string time_left_text(double seconds) {
  const long long total = static_cast<long long>(std::ceil(seconds));
  char text[32];
  // Past an hour the seconds are dropped: 185 gives "3m05s", 7620 gives "2h07m".
  if (total < 60) std::snprintf(text, sizeof text, "%llds", total);
  else if (total < 3600) std::snprintf(text, sizeof text, "%lldm%02llds", total / 60, total % 60);
  else std::snprintf(text, sizeof text, "%lldh%02lldm", total / 3600, (total % 3600) / 60);
  return text;
}

ProgressBar::~ProgressBar() {
  if (drawn_) std::fprintf(stderr, "\r\033[K");
}

void ProgressBar::update(double fraction) {
  if (!enabled_) return;
  const auto now = std::chrono::steady_clock::now();
  // The first draw and a finished bar skip the 100 ms limit, so the end is always shown.
  if (drawn_ && now - last_draw_ < std::chrono::milliseconds(100) && fraction < 1.0) return;
  last_draw_ = now;
  drawn_ = true;
  constexpr int kWidth = 40;
  const int filled = static_cast<int>(fraction * kWidth + 0.5);
  std::string bar(static_cast<std::size_t>(filled), '#');
  bar.resize(kWidth, '.');
  // Nothing to go by before the first work is done.
  std::string left;
  if (fraction > 0.0 && fraction < 1.0) {
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    // Assumes a steady pace: 10 s spent at fraction 0.25 leave 10 * 0.75 / 0.25 = 30 s. The bounds
    // above also prevent a division by zero.
    left = "  " + time_left_text(elapsed * (1.0 - fraction) / fraction) + " left";
  }
  std::fprintf(stderr, "\r%s [%s] %3d%%%s\033[K", title_.c_str(), bar.c_str(),
               static_cast<int>(fraction * 100.0), left.c_str());
  std::fflush(stderr);
}

}  // namespace orvandel_cli
