"""Wall-clock timing shared by the Python benchmarks."""

import time


def best_seconds(call, repeats):
    """The shortest of `repeats` wall-clock times of call()."""
    best = float("inf")
    for _ in range(repeats):
        start = time.perf_counter()
        call()
        best = min(best, time.perf_counter() - start)
    return best
