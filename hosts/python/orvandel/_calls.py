"""The calls themselves: pointers to arrays that the caller keeps alive for
the whole call, counts passed by address where the routine wants them.

A matrix is one call of the threaded library's orvandel_compute, the
measure and the layout its arguments, with the progress callback; without
the threaded library, the exports fngdm / fng3 on one thread."""

import ctypes
import errno
import os

import numpy as np

from . import _library, _progress
from ._layout import is_column_major_doubles

# The library reads nothing through an empty array's address, but it is
# handed a real one all the same.
_ONE_DOUBLE = np.zeros(1, dtype=np.float64)

# Measures and layouts of orvandel_parallel.h.
GDM, GDM_ROUNDED, MISMATCH = 1, 2, 3
SQUARE, CONDENSED, BLOCK = 1, 2, 3
# Its methods (ORVANDEL_METHOD_* from 0) by name: all but "rounded" are
# fngdm's bits.
METHODS = ("literal", "ordinal shortcut", "metric shortcut", "nominal", "rounded")
METHOD_LITERAL, METHOD_NOMINAL = METHODS.index("literal"), METHODS.index("nominal")


def pointer(array):
    if array.size == 0:
        array = _ONE_DOUBLE
    assert is_column_major_doubles(array)
    return array.ctypes.data_as(_library.double_p)


def _by_address(value):
    return ctypes.byref(ctypes.c_int(value))


def threaded_library(threads, rounded=False):
    """The threaded library, or None when it is not there and the call can
    do without it (one thread, the default)."""
    # liborvandel first: the package's one library, named when it is missing.
    _library.main_library()
    library = _library.parallel_library()
    if library is None and rounded:
        raise RuntimeError(
            "rounded=True needs liborvandel_parallel: set ORVANDEL_PARALLEL_LIBRARY "
            "or place it beside liborvandel")
    if library is None and threads not in (None, 1):
        raise RuntimeError(
            "threads other than 1 need liborvandel_parallel: set ORVANDEL_PARALLEL_LIBRARY "
            "or place it beside liborvandel"
        )
    return library


def team(threads):
    """The library's thread count: None and 0 for every core."""
    return 0 if threads is None else threads


def check_status(status):
    if status == errno.ENOMEM:
        raise MemoryError("orvandel: out of memory")
    if status != 0:
        raise OSError(status, os.strerror(status))


def compute(library, measure, table, code, weights, layout, out, threads, progress):
    """The whole matrix of the measure into out (n x n column by column, or
    the n(n-1)/2 pairs), on the team, with the progress callback."""
    n, m = table.shape
    x, w, into = pointer(table), pointer(weights), pointer(out)
    what = "mismatch" if measure == MISMATCH else "gdm"
    status = _progress.run(lambda callback: library.orvandel_compute(
        measure, x, n, m, code, w, layout, into, out.size, team(threads), callback, None),
        what, progress, n, m)
    check_status(status)


def exports_matrix(measure, table, code, weights, d):
    """The n x n matrix by fngdm / fng3, on the calling thread (the metric
    and ordinal scales leave the diagonal as it is)."""
    n, m = table.shape
    if measure == MISMATCH:
        _library.main_library().fng3(pointer(table), _by_address(n), _by_address(m), pointer(d))
        return
    # ENOMEM is fngdm's one way to say that it could not allocate.
    ctypes.set_errno(0)
    _library.main_library().fngdm(
        pointer(table), _by_address(n), _by_address(m), _by_address(code),
        pointer(weights), pointer(d))
    check_status(ctypes.get_errno() if ctypes.get_errno() == errno.ENOMEM else 0)


def count_degenerate(library, d, n, layout, threads):
    """(NaN, infinite, finite outside [0, 1]) among the pairs i < k of the
    n x n matrix d (cells (i, k)) or of its condensed vector, one pass on
    the team."""
    counts = _library.Degenerate()
    check_status(library.orvandel_count_degenerate(
        n, layout, 0, n, 0, 0, pointer(d), 0, d.size, team(threads), ctypes.byref(counts)))
    return counts.nan, counts.infinite, counts.outside


def prepare_plan(library, measure, table, weights, code, threads=1):
    """The table's plan of the measure in 8-byte words, and the plan's own
    size in bytes (from its header, bytes 16 to 24; the rest of the words
    was room for the largest plan of its kind)."""
    n, m = table.shape
    size = ctypes.c_size_t(0)
    check_status(library.orvandel_plan_size(measure, n, m, code, ctypes.byref(size)))
    words = np.zeros((size.value + 7) // 8, dtype=np.uint64)
    check_status(library.orvandel_plan_prepare(measure, pointer(table), n, m, code,
                                               pointer(weights), words.ctypes.data, size.value,
                                               threads))
    return words, int(words[2])


def plan_facts(library, words, size):
    """What the plan of `size` bytes in words is: its measure, method,
    scale, n and m."""
    facts = _library.PlanFacts()
    check_status(library.orvandel_plan_info(words.ctypes.data, size, ctypes.byref(facts)))
    return facts


def dominance(x, y):
    result = np.zeros(1, dtype=np.float64)
    _library.main_library().fng2(
        pointer(x), _by_address(x.shape[0]), pointer(y), _by_address(y.shape[0]), pointer(result))
    return float(result[0])


def coefficient(table, i, l, j, code):
    n = table.shape[0]
    return float(_library.main_library().gdm_a(i + 1, l + 1, j + 1, pointer(table), code, n))
