#!/usr/bin/python3
"""Times orvandel.mismatch against scipy's pdist(..., "hamming") + squareform
on the same random categorical table (m = 32, n = 1500 and 4000) and prints
the ratio of the times (> 1: orvandel is faster).

  ORVANDEL_LIBRARY=build/release/src/liborvandel.so \
  PYTHONPATH=hosts/python /usr/bin/python3 bench/mismatch_vs_scipy.py
"""

import os
import sys
from pathlib import Path

import numpy as np
from scipy.spatial.distance import pdist, squareform

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "hosts" / "python"))
import orvandel  # noqa: E402
from timing import best_seconds  # noqa: E402

M = 32
SIZES = (1500, 4000)
REPEATS = 5


def main():
    rng = np.random.default_rng(2026)
    threaded = orvandel._library.parallel_library() is not None
    print(f"mismatch vs scipy pdist(hamming) + squareform, m = {M}, best of {REPEATS}; "
          f"{os.cpu_count()} cores")
    print(f"{'n':>6} {'scipy s':>9} {'1 thread s':>11} {'ratio':>7} {'all cores s':>12} {'ratio':>7}")
    for n in SIZES:
        x = rng.integers(0, 4, size=(n, M)).astype(np.float64)
        x[rng.random((n, M)) < 0.05] = np.nan
        assert np.array_equal(orvandel.mismatch(x, threads=1), squareform(pdist(x, "hamming")))
        scipy_time = best_seconds(lambda: squareform(pdist(x, "hamming")), REPEATS)
        one = best_seconds(lambda: orvandel.mismatch(x, threads=1), REPEATS)
        line = f"{n:>6} {scipy_time:>9.4f} {one:>11.4f} {scipy_time / one:>6.2f}x"
        if threaded:
            every = best_seconds(lambda: orvandel.mismatch(x), REPEATS)
            line += f" {every:>12.4f} {scipy_time / every:>6.2f}x"
        print(line)


if __name__ == "__main__":
    main()
