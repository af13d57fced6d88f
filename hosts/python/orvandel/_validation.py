"""Checks and conversions done before any call into the library.

The library validates nothing, so everything it is handed is checked here:
shapes, sizes within its 32-bit limit, dtypes, weights, scale names,
indices and thread counts. Failures are ValueErrors (TypeErrors for
arguments of the wrong kind) that say what to change.
"""

import numbers

import numpy as np

# Positions in the library's arrays are formed from 32-bit counts.
INT_MAX = 2**31 - 1
MAX_THREADS = 4096

SCALE_CODES = {"metric": 1, "ordinal": 2, "nominal": 3}


def _as_float64(values, name):
    array = np.asarray(values)
    if array.dtype.kind in "US":
        raise ValueError(f"{name} must hold numbers, not strings")
    if array.dtype.kind == "c":
        raise ValueError(f"{name} must hold real numbers, not complex ones")
    if array.dtype.kind not in "biuf":
        try:
            array = array.astype(np.float64)
        except (TypeError, ValueError) as error:
            raise ValueError(f"{name} must hold numbers: {error}") from None
    return array


def aligned(array):
    """array itself, or a copy in the same order where its doubles do not
    start on 8-byte boundaries (a view into a byte buffer): the library reads
    them as doubles."""
    return array if array.flags.aligned else array.copy(order="K")


def check_product(a, b, what):
    if a * b > INT_MAX:
        raise ValueError(f"{what}: {a} x {b} = {a * b} is past the library's limit of {INT_MAX}")


def as_table(x, name="x"):
    """x as an n x m float64 array in Fortran order (objects by variables)."""
    array = _as_float64(x, name)
    if array.ndim != 2:
        raise ValueError(
            f"{name} must be 2-D (rows objects, columns variables), not {array.ndim}-D"
        )
    n, m = array.shape
    check_product(n, m, f"{name} has too many cells")
    check_product(n, n, f"{name} has too many rows for an n x n matrix")
    return aligned(np.asfortranarray(array, dtype=np.float64))


def as_sample(values, name):
    """A sample as a contiguous 1-D float64 array."""
    array = _as_float64(values, name)
    if array.ndim != 1:
        raise ValueError(f"{name} must be 1-D, not {array.ndim}-D (use .ravel() for a column)")
    return aligned(np.ascontiguousarray(array, dtype=np.float64))


def scale_code(scale):
    if not isinstance(scale, str) or scale not in SCALE_CODES:
        names = ", ".join(repr(s) for s in SCALE_CODES)
        raise ValueError(f"scale must be one of {names}, not {scale!r}")
    return SCALE_CODES[scale]


def as_weights(weights, m):
    """m finite float64 weights, all 1 when none are given."""
    if weights is None:
        return np.ones(m, dtype=np.float64)
    array = _as_float64(weights, "weights")
    if array.ndim != 1:
        raise ValueError(f"weights must be 1-D, not {array.ndim}-D")
    if array.shape[0] != m:
        raise ValueError(f"weights has {array.shape[0]} entries for {m} variables (columns of x)")
    array = aligned(np.ascontiguousarray(array, dtype=np.float64))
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


def as_threads(threads):
    """None (every core when threads are available), or a count from 1."""
    if threads is None:
        return None
    if isinstance(threads, (bool, np.bool_)) or not isinstance(threads, numbers.Integral):
        raise TypeError(f"threads must be an integer or None, not {type(threads).__name__}")
    threads = int(threads)
    if not 1 <= threads <= MAX_THREADS:
        raise ValueError(f"threads = {threads} is outside 1..{MAX_THREADS}")
    return threads
