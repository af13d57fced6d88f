#include "stop_signals.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace orvandel_cli {
namespace {

// Written by the handler on whichever thread takes the signal (one of the
// library's team, maybe) and read by the progress report on the calling
// thread: a lock-free atomic, which a handler may touch.
std::atomic<int> noted{0};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler's flag must be lock-free");

extern "C" void note_signal(int signal_number) {
  int none = 0;
  noted.compare_exchange_strong(none, signal_number);
}

}  // namespace

SignalWatch::SignalWatch() {
  noted.store(0);
  for (std::size_t k = 0; k < sizeof kStopSignals / sizeof kStopSignals[0]; ++k) {
    // A signal the caller ignores (a shell's background job and SIGINT)
    // stays ignored.
    if (::sigaction(kStopSignals[k], nullptr, &old_[k]) != 0 || old_[k].sa_handler == SIG_IGN)
      continue;
    struct sigaction action {};
    action.sa_handler = note_signal;
    ::sigemptyset(&action.sa_mask);
    installed_[k] = ::sigaction(kStopSignals[k], &action, nullptr) == 0;
  }
}

SignalWatch::~SignalWatch() {
  for (std::size_t k = 0; k < sizeof kStopSignals / sizeof kStopSignals[0]; ++k)
    if (installed_[k]) ::sigaction(kStopSignals[k], &old_[k], nullptr);
}

int SignalWatch::caught() { return noted.load(std::memory_order_relaxed); }

const char *signal_name(int signal_number) {
  switch (signal_number) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    case SIGQUIT: return "SIGQUIT";
  }
  return "a signal";
}

void end_by_signal(int signal_number) {
  std::fflush(stderr);
  ::signal(signal_number, SIG_DFL);
  sigset_t set;
  ::sigemptyset(&set);
  ::sigaddset(&set, signal_number);
  ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(signal_number);
  std::_Exit(128 + signal_number);  // a signal whose default is to go on
}

}  // namespace orvandel_cli
