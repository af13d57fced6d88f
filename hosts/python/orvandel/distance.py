"""Distance matrices of the rows of a table, and the coefficient they rest on."""

import numpy as np

from . import _calls
from ._labels import labelled, row_labels
from ._validation import as_index, as_table, as_threads, as_weights, scale_code


def _distance_matrix(n):
    # Every routine writes every cell off the diagonal (n >= 2); the metric
    # and ordinal paths leave the diagonal, which is 0 here.
    d = np.empty((n, n), dtype=np.float64, order="F")
    np.fill_diagonal(d, 0.0)
    return d


def gdm(x, scale="metric", weights=None, threads=None):
    """Generalized distance matrix (n x n) of the n rows of x.

    x: 2-D array-like or DataFrame, rows objects, columns variables, all on
    one scale: "metric", "ordinal" or "nominal". NaN is a missing value.
    weights: one finite weight per column (default all 1; not used by
    "nominal"). threads: None for every core when liborvandel_parallel is
    there (one thread otherwise), or a count; the bits are the same either
    way. The diagonal is 0. A DataFrame gives a DataFrame labelled by its
    index.
    """
    code = scale_code(scale)
    labels = row_labels(x)
    table = as_table(x)
    weights = as_weights(weights, table.shape[1])
    threads = as_threads(threads)
    d = _distance_matrix(table.shape[0])
    if d.size > 0:
        _calls.gdm(table, code, weights, threads, d)
    return labelled(d, labels)


def mismatch(x, threads=None):
    """Share of the columns in which two rows of x differ, for every pair.

    Values are compared for equality; NaN differs from everything, itself
    included. The diagonal is 0. threads as for gdm.
    """
    labels = row_labels(x)
    table = as_table(x)
    threads = as_threads(threads)
    d = _distance_matrix(table.shape[0])
    if d.size > 0:
        _calls.mismatch(table, threads, d)
    return labelled(d, labels)


def coefficient(x, i, l, j, scale):
    """Comparison coefficient of row i against row l in column j (all from 0).

    "metric": x[i, j] - x[l, j]; "ordinal": its sign, -1 when either is NaN;
    "nominal": +1 for equal values, -1 otherwise.
    """
    code = scale_code(scale)
    table = as_table(x)
    n, m = table.shape
    i = as_index(i, n, "i")
    l = as_index(l, n, "l")
    j = as_index(j, m, "j")
    return _calls.coefficient(table, i, l, j, code)
