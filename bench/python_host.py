"""orvandel.gdm against the bare C entry it calls, in one process: the
same table, threads and layout, orvandel_compute straight into np.empty
(the pages first touched by the library's threads) against the whole
Python call (checks, the call, the diagonal, the degenerate count).

    PYTHONPATH=hosts/python ORVANDEL_LIBRARY=build/release/src/liborvandel.so \\
        /usr/bin/python3 bench/python_host.py [--n 20000] [--threads 1] [--repeats 3]

Prints one LIMIT line a case for bench/limits.py (tab-separated: section,
case, the Python call's seconds, the C entry's seconds, their ratio, the
target), each the best of `repeats` runs taken in turn.
"""

import argparse
import ctypes
import gc
import time

import numpy as np

import orvandel
from orvandel import _calls, _library

M = 8
TARGET = "<= 1.1"


def tables(n):
    rng = np.random.default_rng(2026)
    integers = np.asfortranarray(rng.integers(1, 8, size=(n, M)).astype(np.float64))
    real = np.asfortranarray(rng.normal(size=(n, M)))
    # name: (x, scale, rounded)
    return {"ordinal integers (the shortcut)": (integers, "ordinal", False),
            "rounded, real metric": (real, "metric", True)}


def bare(library, x, scale, rounded, layout, threads):
    n = x.shape[0]
    out = np.empty(n * n if layout == _calls.SQUARE else n * (n - 1) // 2)
    w = np.ones(M)
    measure = _calls.GDM_ROUNDED if rounded else _calls.GDM
    code = orvandel._validation.SCALE_CODES[scale]
    start = time.perf_counter()
    status = library.orvandel_compute(measure, _calls.pointer(x), n, M, code, _calls.pointer(w),
                                      layout, _calls.pointer(out), out.size, threads,
                                      ctypes.cast(None, _library.progress_function), None)
    seconds = time.perf_counter() - start
    assert status == 0
    return seconds


def hosted(x, scale, rounded, layout, threads):
    start = time.perf_counter()
    d = orvandel.gdm(x, scale, threads=threads, rounded=rounded,
                     condensed=layout == _calls.CONDENSED, progress=False)
    seconds = time.perf_counter() - start
    del d
    return seconds


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--n", type=int, default=20000)
    parser.add_argument("--threads", type=int, default=1)
    parser.add_argument("--repeats", type=int, default=3)
    options = parser.parse_args()
    library = _library.parallel_library()
    for name, (x, scale, rounded) in tables(options.n).items():
        for layout, shape in ((_calls.SQUARE, "square"), (_calls.CONDENSED, "condensed")):
            c_best = python_best = float("inf")
            for _ in range(options.repeats):
                gc.collect()
                c_best = min(c_best, bare(library, x, scale, rounded, layout, options.threads))
                gc.collect()
                python_best = min(python_best, hosted(x, scale, rounded, layout, options.threads))
            threads = f"{options.threads} thread" + ("s" if options.threads != 1 else "")
            case = f"orvandel.gdm, {name}, {shape}, n={options.n}, {threads}"
            print("\t".join(["LIMIT", "python host", case, f"{python_best:.6g}", "s",
                             f"{c_best:.6g}", "s (orvandel_compute into np.empty)",
                             f"{python_best / c_best:.6g}", TARGET]), flush=True)


if __name__ == "__main__":
    main()
