"""Progress and stopping of a long call, through the threaded library's one
callback: a text bar on a terminal, or a function of the caller's, and
Ctrl-C.

The library calls the callback on the calling thread at least every 100 ms
or so of work, with the cells done and their total; ctypes lets go of the
GIL for the call and takes it only while the callback runs. While a call
runs on the main thread, SIGINT only sets a flag here: Python's own handler
would raise KeyboardInterrupt wherever the callback happens to be, out of
it even, and an exception must never leave a ctypes callback. The next
callback asks the library to stop, the call returns within about that time,
and KeyboardInterrupt is raised then: the matrix, part computed, is
dropped and never returned. An exception raised by the caller's function
stops the call the same way, and is raised from it.
"""

import math
import signal
import sys
import threading
import time

from . import _library

# A call is long enough for a bar past about this many coefficient
# products (n * n * m), a few seconds of one core.
LONG_CALL = 4e9
_REDRAW_SECONDS = 0.2


def check_argument(progress):
    if progress not in (None, True, False) and not callable(progress):
        raise ValueError(f"progress must be None, True, False or a function of (done, total), "
                         f"not {progress!r}")


def wanted(progress, n, m):
    """Whether a call shows a bar: progress True always, False (or a
    function of the caller's) never, None when standard error is a terminal
    and the call is long."""
    if progress is None:
        return n * n * max(m, 1) >= LONG_CALL and sys.stderr is not None and sys.stderr.isatty()
    return not callable(progress) and bool(progress)


class _Bar:
    def __init__(self, what):
        self.what, self.started, self.drawn = what, time.monotonic(), 0.0

    def draw(self, done, total, force=False):
        now = time.monotonic()
        if not force and done != total and now - self.drawn < _REDRAW_SECONDS:
            return
        self.drawn = now
        share = done / total if total else 1.0
        filled = int(30 * share)
        left = ""
        if 0 < share < 1:
            left = f", about {math.ceil((now - self.started) * (1 - share) / share)} s left"
        sys.stderr.write(f"\rorvandel {self.what}: [{'#' * filled}{' ' * (30 - filled)}] "
                         f"{100 * share:3.0f}%{left}   ")
        sys.stderr.flush()

    def close(self):
        sys.stderr.write("\r" + " " * 79 + "\r")
        sys.stderr.flush()


class _Watch:
    """What the callback reports to and what stops the call."""

    def __init__(self, bar, report):
        self.bar, self.report = bar, report
        self.interrupted = False
        self.error = None

    def interrupt(self, signum, frame):
        self.interrupted = True

    def called(self, context, done, total):
        # Nothing may leave a ctypes callback: what goes wrong is kept and
        # raised once the call has returned.
        try:
            if self.error is None and not self.interrupted:
                if self.report is not None:
                    self.report(done, total)
                if self.bar is not None:
                    self.bar.draw(done, total)
        except BaseException as error:
            self.error = error
        return 1 if self.interrupted or self.error is not None else 0


def run(call, what, progress, n, m):
    """call(callback) -> the library's status, with the callback that draws
    the bar (progress as for gdm), calls the caller's function and stops the
    call on Ctrl-C; returns the status, or raises what stopped the call."""
    watch = _Watch(_Bar(what) if wanted(progress, n, m) else None,
                   progress if callable(progress) else None)
    callback = _library.progress_function(watch.called)
    previous = None
    if (threading.current_thread() is threading.main_thread()
            and signal.getsignal(signal.SIGINT) is signal.default_int_handler):
        previous = signal.signal(signal.SIGINT, watch.interrupt)
    try:
        if watch.bar is not None:
            watch.bar.draw(0, 1, force=True)
        status = call(callback)
    finally:
        if previous is not None:
            signal.signal(signal.SIGINT, previous)
        if watch.bar is not None:
            watch.bar.close()
    if watch.error is not None:
        raise watch.error
    if watch.interrupted:
        raise KeyboardInterrupt
    return status
