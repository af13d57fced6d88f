"""A long matrix in bands of rows, with a text bar on a terminal and Ctrl-C
that stops it.

The threaded library's row-range entries give every band the bits of the
whole call, so the matrix is the same however it is cut. The bands run on a
pool of threads (ctypes lets the others run during each call) while the
calling thread draws the bar and waits; Ctrl-C there lets the running bands
finish, starts no more, and raises KeyboardInterrupt: the matrix, half
computed, is dropped and never returned.
"""

import concurrent.futures
import math
import os
import sys
import threading
import time

# A call is long enough for a bar past about this many coefficient
# products (n * n * m), a few seconds of one core.
LONG_CALL = 4e9
# Bands per thread: enough for a smooth bar and an even spread.
_BANDS_PER_THREAD = 16
_REDRAW_SECONDS = 0.2


def wanted(progress, n, m):
    """Whether a call shows a bar: progress True always, False never, None
    when standard error is a terminal and the call is long."""
    if progress is None:
        return n * n * max(m, 1) >= LONG_CALL and sys.stderr is not None and sys.stderr.isatty()
    return bool(progress)


def team(threads):
    if threads:
        return threads
    try:
        return len(os.sched_getaffinity(0))
    except AttributeError:
        return os.cpu_count() or 1


def bands(n, count):
    """Row ranges [begin, end) over 0..n-1 with about the same number of
    pairs i < k each (row i has n - 1 - i of them)."""
    total = n * (n - 1) / 2
    edges = [0]
    for b in range(1, count):
        # Rows before r hold r*n - r*(r+1)/2 pairs: the r where that reaches b/count.
        target = total * b / count
        r = int(n - 0.5 - math.sqrt(max((n - 0.5) ** 2 - 2 * target, 0.0)))
        if r > edges[-1]:
            edges.append(min(r, n))
    if edges[-1] != n:
        edges.append(n)
    return list(zip(edges[:-1], edges[1:]))


class _Bar:
    def __init__(self, what, total):
        self.what, self.total, self.started, self.drawn = what, total, time.monotonic(), 0.0

    def draw(self, done, force=False):
        now = time.monotonic()
        if not force and now - self.drawn < _REDRAW_SECONDS:
            return
        self.drawn = now
        share = done / self.total if self.total else 1.0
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


def run_in_bands(what, n, threads, compute_rows):
    """compute_rows(begin, end) for bands covering rows 0..n-1 on a pool of
    threads, with the bar on standard error. compute_rows returns 0 or an
    errno code; the first code other than 0 is returned."""
    workers = team(threads)
    pending = bands(n, workers * _BANDS_PER_THREAD)
    weights = {band: (band[1] - band[0]) * (2 * n - band[0] - band[1] - 1) / 2 for band in pending}
    stop = threading.Event()
    bar = _Bar(what, sum(weights.values()))

    def task(band):
        return 0 if stop.is_set() else compute_rows(*band)

    done = 0.0
    status = 0
    pool = concurrent.futures.ThreadPoolExecutor(max_workers=workers)
    try:
        futures = {pool.submit(task, band): band for band in pending}
        bar.draw(0.0, force=True)
        remaining = set(futures)
        while remaining:
            finished, remaining = concurrent.futures.wait(
                remaining, timeout=_REDRAW_SECONDS, return_when=concurrent.futures.FIRST_COMPLETED)
            for future in finished:
                status = status or future.result()
                done += weights[futures[future]]
            bar.draw(done)
        bar.draw(done, force=True)
    except BaseException:
        stop.set()
        raise
    finally:
        pool.shutdown(wait=True, cancel_futures=True)
        bar.close()
    return status
