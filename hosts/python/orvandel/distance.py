"""Distance matrices of the rows of a table, and the coefficient they rest on."""

import numpy as np

from . import _calls, _degenerate, _memory, _progress
from ._labels import column_labels, labelled
from ._table_input import omit_rows, read_weighted
from ._validation import (as_column, as_index, as_na, as_table, as_threads, check_export_rows,
                          scale_code)


def _distance_matrix(n):
    # Left to the threads that write it: its pages are first touched there.
    return np.empty((n, n), dtype=np.float64, order="F")


def _condensed(d):
    """The pairs i < k of d in scipy's pdist order (row by row)."""
    n = d.shape[0]
    result = np.empty(n * (n - 1) // 2, dtype=np.float64)
    start = 0
    for i in range(n - 1):
        result[start:start + n - 1 - i] = d[i, i + 1:]
        start += n - 1 - i
    return result


class Distances(np.ndarray):
    """A numpy array of distances that says which rows of x it covers, as
    na="omit" returns it for a numpy table or condensed=True: labels are the
    rows kept (DataFrame labels, or positions from 0), omitted the rows
    dropped for a missing value."""

    def __array_finalize__(self, obj):
        self.labels = getattr(obj, "labels", None)
        self.omitted = getattr(obj, "omitted", None)


def _with_rows(d, labels, kept, omitted, condensed):
    """The result of a call with na="omit": the kept rows' labels on it and
    the omitted ones beside them."""
    if not condensed and labels is not None:
        result = labelled(d, labels[kept])
        result.attrs["omitted"] = list(labels[omitted])
        return result
    result = d.view(Distances)
    names = labels if labels is not None else np.arange(len(kept))
    result.labels = list(names[kept])
    result.omitted = list(names[omitted])
    return result


def _run(measure, x, scale, weights, threads, condensed, strict, na, progress, rounded=False):
    """Reads x, drops rows as na says, computes the matrix ("gdm" or
    "mismatch") and reports on it."""
    code = scale_code(scale)
    na = as_na(na)
    _progress.check_argument(progress)
    # The user's frame: above _run, gdm or mismatch.
    labels, columns, table, weights = read_weighted(x, scale, weights, stacklevel=3)
    threads = as_threads(threads)
    table, kept, omitted = omit_rows(table, na)
    n = table.shape[0]
    library = _calls.threaded_library(threads, rounded)
    which = (_calls.MISMATCH if measure == "mismatch" else
             _calls.GDM_ROUNDED if rounded else _calls.GDM)
    if library is not None:
        # One call on the team: the pairs alone for a condensed result (no
        # n x n matrix), the square's diagonal set once it is written.
        layout = _calls.CONDENSED if condensed else _calls.SQUARE
        if condensed:
            _memory.check(8 * (n * (n - 1) // 2), f"the condensed result of {n} rows")
        else:
            _memory.check(8 * n * n, f"the {n} x {n} matrix", "; condensed=True needs half")
        d = (np.empty(n * (n - 1) // 2, dtype=np.float64) if condensed
             else _distance_matrix(n))
        if d.size > 0:
            _calls.compute(library, which, table, code, weights, layout, d, threads, progress)
    else:
        check_export_rows(n, "fng3" if which == _calls.MISMATCH else "fngdm")
        _memory.check(8 * n * n + (8 * (n * (n - 1) // 2) if condensed else 0), f"the {n} x {n} matrix")
        d = _distance_matrix(n)
        if d.size > 0:
            _calls.exports_matrix(which, table, code, weights, d)
    if not condensed or library is None:
        np.fill_diagonal(d, 0.0)
    if condensed and library is None:
        d = _condensed(d)
    rows = labels[kept] if labels is not None and kept is not None else labels
    if _degenerate.can_degenerate(scale):
        _degenerate.check(d, condensed, strict,
                          lambda: _degenerate.causes_of(table, scale, weights, rows, columns),
                          threads=threads)
    if kept is not None:
        return _with_rows(d, labels, kept, omitted, condensed)
    return d if condensed else labelled(d, labels)


def gdm(x, scale="metric", weights=None, threads=None, condensed=False, strict=False, na="keep",
        progress=None, rounded=False):
    """Generalized distance matrix (n x n) of the n rows of x.

    x: 2-D array-like or DataFrame, rows objects, at least one column of
    variables, all on one scale: "metric", "ordinal" or "nominal". NaN
    (None, pd.NA) is a missing value. Under "nominal", text, objects and
    pandas categories are categories (equal values match); "ordinal" takes
    an ordered pandas Categorical by its codes.
    weights: one finite weight per column (default all 1); a pandas Series
    is matched to the columns by label. "nominal" is unweighted and refuses
    weights. A negative weight gives a UserWarning: the distances can then
    fall outside [0, 1], and weights all negative give 1 - d.
    threads: None for every core when liborvandel_parallel is there (one
    thread otherwise), 0 for every core, or a count; the bits are the same
    either way.
    condensed: return the pairs i < k as scipy's condensed vector (pdist
    order) instead of the matrix.
    strict: raise ValueError instead of the RuntimeWarning issued when
    distances are NaN, infinite or outside [0, 1].
    na: "keep" (the default) computes with the missing values, which under
    "metric" make every distance NaN (the warning names the first column
    holding one, and its first row); "omit" first drops every row holding a
    missing value. The result then says which rows it covers: a DataFrame
    is labelled by the rows kept and lists the dropped labels in
    .attrs["omitted"]; an array result is an orvandel.Distances with
    .labels and .omitted (positions from 0 for an array x).
    progress: None shows a text bar with the time left on standard error
    for a long call (about n * n * m >= 4e9) when it is a terminal; True
    always, False never; or a function f(done, total), called on the
    calling thread about every 0.1 s of work with the cells written so far
    and their total, which stops the call by raising an exception: the
    call raises it within about that time, with no result. Ctrl-C stops a
    call the same way, with or without a bar: KeyboardInterrupt. Needs
    liborvandel_parallel (without it, no bar and no stop).
    rounded: the exact distance of the stored numbers rounded once; last
    bits may differ from the default literal order (O(m n^2) for every
    table; needs liborvandel_parallel).

    The diagonal is 0. A DataFrame gives a DataFrame labelled by its index
    (condensed: a numpy vector).
    """
    return _run("gdm", x, scale, weights, threads, condensed, strict, na, progress, bool(rounded))


def mismatch(x, threads=None, condensed=False, strict=False, na="keep", progress=None):
    """Share of the columns in which two rows of x differ, for every pair.

    Values are compared for equality: numbers, and text, objects and pandas
    categories as categories; a missing value (NaN, None, pd.NA) differs
    from everything, itself included. x needs at least one column. The
    diagonal is 0. threads, condensed, strict, na and progress as for gdm.
    """
    return _run("mismatch", x, "nominal", None, threads, condensed, strict, na, progress)


def coefficient(x, i, l, j, scale):
    """Comparison coefficient of row i against row l in column j.

    i, l and j count from 0; j may also be a column label of a DataFrame x
    (a str, or any label that is not an integer). "metric": x[i, j] -
    x[l, j]; "ordinal": its sign, -1 when either is NaN; "nominal": +1 for
    equal values, -1 otherwise. x is read as by gdm.
    """
    code = scale_code(scale)
    table = as_table(x, scale)
    n, m = table.shape
    i = as_index(i, n, "i")
    l = as_index(l, n, "l")
    j = as_column(j, m, column_labels(x))
    return _calls.coefficient(table, i, l, j, code)
