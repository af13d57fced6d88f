"""The calls themselves: pointers to arrays that the caller keeps alive for
the whole call, counts passed by address where the routine wants them."""

import ctypes
import errno
import os

import numpy as np

from . import _library, _progress
from ._layout import is_column_major_doubles

# The library reads nothing through an empty array's address, but it is
# handed a real one all the same.
_ONE_DOUBLE = np.zeros(1, dtype=np.float64)


def pointer(array):
    if array.size == 0:
        array = _ONE_DOUBLE
    assert is_column_major_doubles(array)
    return array.ctypes.data_as(_library.double_p)


def _by_address(value):
    return ctypes.byref(ctypes.c_int(value))


def _threads_library(threads):
    """The threaded library when it is wanted and there; None for one thread.
    threads None: every core when the threaded library is there; 0: every
    core."""
    if threads == 1:
        return None
    library = _library.parallel_library()
    if library is None and threads is not None:
        raise RuntimeError(
            "threads other than 1 need liborvandel_parallel: set ORVANDEL_PARALLEL_LIBRARY "
            "or place it beside liborvandel"
        )
    return library


def _check_status(status):
    if status == errno.ENOMEM:
        raise MemoryError("orvandel: out of memory")
    if status != 0:
        raise OSError(status, os.strerror(status))


def _with_bar(parallel, n, m, progress):
    """Whether the call runs in bands with a bar: wanted, and the threaded
    library's row entries there."""
    if not _progress.wanted(progress, n, m):
        return False
    return parallel is not None or _library.parallel_library() is not None


def gdm(table, code, weights, threads, d, progress=False, rounded=False):
    n, m = table.shape
    if rounded:
        # The rounded mode lives in the threaded library only; it is one
        # O(m n^2) call, without a bar.
        parallel = _library.parallel_library()
        if parallel is None:
            raise RuntimeError(
                "rounded=True needs liborvandel_parallel: set ORVANDEL_PARALLEL_LIBRARY "
                "or place it beside liborvandel"
            )
        _check_status(parallel.orvandel_gdm_rounded_threaded(
            pointer(table), n, m, code, pointer(weights), pointer(d),
            0 if threads is None else threads))
        return
    parallel = _threads_library(threads)
    if _with_bar(parallel, n, m, progress):
        library = _library.parallel_library()
        x, w, out = pointer(table), pointer(weights), pointer(d)
        _check_status(_progress.run_in_bands("gdm", n, threads, lambda begin, end: library.orvandel_gdm_rows(
            x, n, m, code, w, begin, end, out)))
    elif parallel is None:
        # ENOMEM is fngdm's one way to say that it could not allocate.
        ctypes.set_errno(0)
        _library.main_library().fngdm(
            pointer(table), _by_address(n), _by_address(m), _by_address(code),
            pointer(weights), pointer(d))
        _check_status(ctypes.get_errno() if ctypes.get_errno() == errno.ENOMEM else 0)
    else:
        _check_status(parallel.orvandel_gdm_threaded(
            pointer(table), n, m, code, pointer(weights), pointer(d), threads or 0))


def mismatch(table, threads, d, progress=False):
    n, m = table.shape
    parallel = _threads_library(threads)
    if _with_bar(parallel, n, m, progress):
        library = _library.parallel_library()
        x, out = pointer(table), pointer(d)
        _check_status(_progress.run_in_bands("mismatch", n, threads, lambda begin, end: (
            library.orvandel_mismatch_rows(x, n, m, begin, end, out))))
    elif parallel is None:
        _library.main_library().fng3(pointer(table), _by_address(n), _by_address(m), pointer(d))
    else:
        _check_status(parallel.orvandel_mismatch_threaded(
            pointer(table), n, m, pointer(d), threads or 0))


def condensed_library(n, threads, rounded=False):
    """The threaded library when a condensed result of n rows is computed
    by its condensed entries (n(n-1)/2 doubles, no n x n matrix, the same
    bits and speed), None when through the matrix: without the threaded
    library, or below CONDENSED_FROM bytes of matrix."""
    if n * n * 8 < CONDENSED_FROM:
        return None
    if rounded or threads == 1:
        return _library.parallel_library()
    return _threads_library(threads)


# Every size: the entries are as fast as the matrix.
CONDENSED_FROM = 0


def gdm_condensed(library, table, code, weights, threads, out, rounded=False):
    n, m = table.shape
    entry = library.orvandel_gdm_rounded_condensed if rounded else library.orvandel_gdm_condensed
    _check_status(entry(
        pointer(table), n, m, code, pointer(weights), pointer(out), 1 if threads == 1 else threads or 0))


def prepare_plan(library, table, weights, code, rounded=False, threads=1):
    """The table's plan (the rounded mode's where rounded) in 8-byte words,
    and the plan's own size in bytes (from its header, bytes 16 to 24; the
    rest of the words was working space)."""
    n, m = table.shape
    measure = 2 if rounded else 1  # ORVANDEL_GDM_ROUNDED, ORVANDEL_GDM
    size = ctypes.c_size_t(0)
    _check_status(library.orvandel_plan_size(measure, n, m, code, ctypes.byref(size)))
    words = np.zeros((size.value + 7) // 8, dtype=np.uint64)
    _check_status(library.orvandel_plan_prepare(measure, pointer(table), n, m, code,
                                                pointer(weights), words.ctypes.data, size.value,
                                                threads))
    return words, int(words[2])


def condensed_in_bands(measure, table, code, weights, threads, out):
    """The pairs into out a band of rows at a time, with the bar: from the
    table's plan (gdm) or the table (mismatch), never the n x n matrix."""
    library = _library.parallel_library()
    n, m = table.shape
    into = pointer(out)
    if measure == "gdm":
        words, size = prepare_plan(library, table, weights, code, threads=threads or 0)
        rows = lambda begin, end: library.orvandel_plan_sweep(  # noqa: E731
            words.ctypes.data, size, n, 2, begin, end, 0, 0, into, 0, out.size, 1, None, None)
    else:
        x = pointer(table)
        rows = lambda begin, end: library.orvandel_mismatch_condensed_rows(  # noqa: E731
            x, n, m, begin, end, into)
    _check_status(_progress.run_in_bands(measure, n, threads, rows))


def mismatch_condensed(library, table, threads, out):
    n, m = table.shape
    _check_status(library.orvandel_mismatch_condensed(
        pointer(table), n, m, pointer(out), 1 if threads == 1 else threads or 0))


def dominance(x, y):
    result = np.zeros(1, dtype=np.float64)
    _library.main_library().fng2(
        pointer(x), _by_address(x.shape[0]), pointer(y), _by_address(y.shape[0]), pointer(result))
    return float(result[0])


def coefficient(table, i, l, j, code):
    n = table.shape[0]
    return float(_library.main_library().gdm_a(i + 1, l + 1, j + 1, pointer(table), code, n))
