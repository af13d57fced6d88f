// The signals that end a run early: SIGINT (Ctrl-C), SIGTERM, SIGHUP and
// SIGQUIT. While the distances are computed they are noted, not acted on at
// once, so that the library's progress report can stop its sweep and the
// tool can say so; the tool then ends by the same signal, as it would have
// without the handler.
#pragma once

#include <csignal>

namespace orvandel_cli {

inline constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// For its lifetime, each stop signal that is not ignored is noted instead
// of ending the process; the handlers before it come back at its end. One
// at a time.
class SignalWatch {
 public:
  SignalWatch();
  ~SignalWatch();
  SignalWatch(const SignalWatch &) = delete;
  SignalWatch &operator=(const SignalWatch &) = delete;

  // The first signal noted, or 0.
  static int caught();

 private:
  struct sigaction old_[sizeof kStopSignals / sizeof kStopSignals[0]];
  bool installed_[sizeof kStopSignals / sizeof kStopSignals[0]] = {};
};

// "SIGINT", "SIGTERM", ...
const char *signal_name(int signal_number);

// Ends the process by the signal, in its default disposition (the exit
// status a shell reads as killed by it).
[[noreturn]] void end_by_signal(int signal_number);

}  // namespace orvandel_cli
