"""Checks and conversions done before any call into the library.

The library validates nothing, so everything it is handed is checked here:
shapes, sizes within its 32-bit limit, dtypes, weights, scale names,
indices and thread counts. Failures are ValueErrors (TypeErrors for
arguments of the wrong kind) that say what to change.
"""

import numbers

import numpy as np

from . import _columns
from ._layout import column_major_doubles
from ._messages import text

# Positions in the library's arrays are formed from 32-bit counts.
INT_MAX = 2**31 - 1
MAX_THREADS = 4096

# The library's scale codes (ORVANDEL_METRIC, _ORDINAL, _NOMINAL in orvandel.h).
SCALE_CODES = {"metric": 1, "ordinal": 2, "nominal": 3}


def check_product(a, b, what):
    if a * b > INT_MAX:
        raise ValueError(f"{what}: {a} x {b} = {a * b} is past the library's limit of {INT_MAX}")


def as_table(x, scale="metric", name="x"):
    """x as an n x m float64 array in column-major order (objects by
    variables), read under the scale (see _columns). Only n x m is bounded:
    the threaded library's entries take any n within it, and the results
    are sized in 64 bits (check_export_rows bounds the one-thread routines)."""
    array = _columns.table(x, scale, name)
    n, m = array.shape
    if m == 0:
        raise ValueError(f"{name} has {text('no_columns')}: every distance needs at least one variable")
    check_product(n, m, f"{name} has too many cells")
    return column_major_doubles(array)


def check_export_rows(n, routine, name="x"):
    """fngdm and fng3 form positions in their n x n matrix from 32-bit
    counts: without the threaded library, n x n is bounded too."""
    if n * n > INT_MAX:
        raise ValueError(
            f"{name} has too many rows for {routine}, the one-thread routine used without "
            f"liborvandel_parallel: {n} x {n} = {n * n} is past that routine's limit of {INT_MAX} "
            f"on n x n (liborvandel_parallel takes any n)")


def as_sample(values, name):
    """A sample as a contiguous 1-D float64 array."""
    array = _columns.sample(values, name)
    if array.shape[0] > INT_MAX:
        raise ValueError(
            f"{name} has {array.shape[0]} values, past the library's limit of {INT_MAX}")
    return column_major_doubles(array)


def scale_code(scale):
    if not isinstance(scale, str) or scale not in SCALE_CODES:
        names = ", ".join(repr(s) for s in SCALE_CODES)
        raise ValueError(f"scale must be one of {names}, not {scale!r}")
    return SCALE_CODES[scale]


def _by_label(weights, columns):
    """A Series of weights in the order of the columns it names."""
    for what, labels in (("weights", weights.index), ("the columns of x", columns)):
        if labels.has_duplicates:
            repeated = list(labels[labels.duplicated()].unique())
            raise ValueError(f"{what} repeat the labels {repeated}: weights by label need unique labels")
    missing = list(columns[~columns.isin(weights.index)])
    extra = list(weights.index[~weights.index.isin(columns)])
    if missing or extra:
        parts = ([f"no weight for the columns {missing}"] if missing else []) + \
                ([f"weights for no column: {extra}"] if extra else [])
        raise ValueError("weights do not match the columns of x by label: " + "; ".join(parts))
    return weights.reindex(columns)


def as_weights(weights, m, columns=None):
    """m finite float64 weights, all 1 when none are given. A pandas Series
    is matched by label to the columns (a pandas Index; None: 0..m-1, the
    labels of a numpy table's columns); anything else is taken in order."""
    if weights is None:
        return np.ones(m, dtype=np.float64)
    pandas = _columns._pandas()
    if pandas is not None and isinstance(weights, pandas.Series):
        columns = pandas.RangeIndex(m) if columns is None else columns
        array = _columns.series_column(_by_label(weights, columns), None, "metric", "weights")
    else:
        array = _columns.values_of(weights)
        if array.ndim != 1:
            raise ValueError(f"weights must be 1-D, not {array.ndim}-D")
        array = _columns.array_column(array, None, "metric", "weights")
    if array.shape[0] != m:
        raise ValueError(f"weights has {array.shape[0]} entries for {m} variables (columns of x)")
    array = column_major_doubles(array)
    if not np.all(np.isfinite(array)):
        raise ValueError("weights must be finite numbers")
    return array


def as_index(value, bound, name):
    """An index counted from 0, below bound."""
    if isinstance(value, (bool, np.bool_)) or not isinstance(value, numbers.Integral):
        raise TypeError(f"{name} must be an integer, not {type(value).__name__}")
    value = int(value)
    if not 0 <= value < bound:
        raise ValueError(f"{name} = {value} is outside 0..{bound - 1}")
    return value


def as_optional_count(value, name, low, high):
    """None, or an integer from low to high."""
    if value is None:
        return None
    if isinstance(value, (bool, np.bool_)) or not isinstance(value, numbers.Integral):
        raise TypeError(f"{name} must be an integer or None, not {type(value).__name__}")
    value = int(value)
    if not low <= value <= high:
        raise ValueError(f"{name} = {value} is outside {low}..{high}")
    return value


def as_threads(threads):
    """None (every core when threads are available), 0 (every core), or a
    count from 1."""
    return as_optional_count(threads, "threads", 0, MAX_THREADS)


NA_RULES = ("keep", "omit")


def as_na(na):
    if not isinstance(na, str) or na not in NA_RULES:
        raise ValueError(f"na must be 'keep' or 'omit', not {na!r}")
    return na


def as_column(j, m, columns):
    """A column position from 0: an integer, or a label of the DataFrame's
    columns (columns None: a numpy table, positions only)."""
    if isinstance(j, (bool, np.bool_)) or isinstance(j, numbers.Integral) or columns is None:
        return as_index(j, m, "j")
    matches = np.flatnonzero(columns == j) if not isinstance(j, (list, tuple)) else []
    if len(matches) == 0:
        raise ValueError(f"j = {j!r} is no column label of x")
    if len(matches) > 1:
        raise ValueError(f"j = {j!r} names {len(matches)} columns of x: give its position instead")
    return int(matches[0])
