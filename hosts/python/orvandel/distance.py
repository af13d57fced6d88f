"""Distance matrices of the rows of a table, and the coefficient they rest on."""

import numpy as np

from . import _calls, _degenerate
from ._labels import column_labels, labelled, row_labels
from ._validation import as_index, as_table, as_threads, as_weights, scale_code


def _distance_matrix(n):
    # Every routine writes every cell off the diagonal (n >= 2); the metric
    # and ordinal paths leave the diagonal, which is 0 here.
    d = np.empty((n, n), dtype=np.float64, order="F")
    np.fill_diagonal(d, 0.0)
    return d


def _condensed(d):
    """The pairs i < k of d in scipy's pdist order (row by row)."""
    n = d.shape[0]
    result = np.empty(n * (n - 1) // 2, dtype=np.float64)
    start = 0
    for i in range(n - 1):
        result[start:start + n - 1 - i] = d[i, i + 1:]
        start += n - 1 - i
    return result


def _result(d, labels, condensed, strict):
    if condensed:
        d = _condensed(d)
    _degenerate.check(d, condensed, strict)
    return d if condensed else labelled(d, labels)


def gdm(x, scale="metric", weights=None, threads=None, condensed=False, strict=False,
        rounded=False):
    """Generalized distance matrix (n x n) of the n rows of x.

    x: 2-D array-like or DataFrame, rows objects, columns variables, all on
    one scale: "metric", "ordinal" or "nominal". NaN (None, pd.NA) is a
    missing value. Under "nominal", text, objects and pandas categories are
    categories (equal values match); "ordinal" takes an ordered pandas
    Categorical by its codes.
    weights: one finite weight per column (default all 1; not used by
    "nominal"); a pandas Series is matched to the columns by label.
    threads: None for every core when liborvandel_parallel is there (one
    thread otherwise), 0 for every core, or a count; the bits are the same
    either way.
    condensed: return the pairs i < k as scipy's condensed vector (pdist
    order) instead of the matrix.
    strict: raise ValueError instead of the RuntimeWarning issued when
    distances are NaN, infinite or outside [0, 1].
    rounded: the exact distance of the stored numbers rounded once; last
    bits may differ from the default literal order (O(m n^2) for every
    table; needs liborvandel_parallel).

    The diagonal is 0. A DataFrame gives a DataFrame labelled by its index
    (condensed: a numpy vector).
    """
    code = scale_code(scale)
    labels = row_labels(x)
    table = as_table(x, scale)
    weights = as_weights(weights, table.shape[1], column_labels(x))
    threads = as_threads(threads)
    d = _distance_matrix(table.shape[0])
    if d.size > 0:
        _calls.gdm(table, code, weights, threads, d, rounded=bool(rounded))
    return _result(d, labels, condensed, strict)


def mismatch(x, threads=None, condensed=False, strict=False):
    """Share of the columns in which two rows of x differ, for every pair.

    Values are compared for equality: numbers, and text, objects and pandas
    categories as categories; a missing value (NaN, None, pd.NA) differs
    from everything, itself included. The diagonal is 0. threads,
    condensed and strict as for gdm.
    """
    labels = row_labels(x)
    table = as_table(x, "nominal")
    threads = as_threads(threads)
    d = _distance_matrix(table.shape[0])
    if d.size > 0:
        _calls.mismatch(table, threads, d)
    return _result(d, labels, condensed, strict)


def coefficient(x, i, l, j, scale):
    """Comparison coefficient of row i against row l in column j (all from 0).

    "metric": x[i, j] - x[l, j]; "ordinal": its sign, -1 when either is NaN;
    "nominal": +1 for equal values, -1 otherwise. x is read as by gdm.
    """
    code = scale_code(scale)
    table = as_table(x, scale)
    n, m = table.shape
    i = as_index(i, n, "i")
    l = as_index(l, n, "l")
    j = as_index(j, m, "j")
    return _calls.coefficient(table, i, l, j, code)
