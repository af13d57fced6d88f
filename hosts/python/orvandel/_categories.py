"""Text and other non-numbers as categories: each distinct value of a column
becomes a number of its own, so that two cells compare equal exactly when
their values do. Missing values (None, NaN, pd.NA, NaT) become NaN, which
equals nothing."""

import numbers

import numpy as np


def _pandas():
    try:
        import pandas
    except ImportError:
        return None
    return pandas


def missing(values):
    """Where a 1-D object array holds a missing value."""
    pandas = _pandas()
    if pandas is not None:
        return np.asarray(pandas.isna(values), dtype=bool)
    return np.fromiter(
        (v is None or (isinstance(v, numbers.Number) and v != v) for v in values),
        dtype=bool, count=len(values))


def codes(values, absent):
    """One float per cell of the 1-D array values: the same number for equal
    values, NaN where absent is True."""
    result = np.full(len(values), np.nan)
    present = values[~absent]
    if values.dtype.kind in "US":
        _, numbers_of = np.unique(present, return_inverse=True)
    else:
        pandas = _pandas()
        try:
            if pandas is not None:
                numbers_of, _ = pandas.factorize(present)
            else:
                seen = {}
                numbers_of = [seen.setdefault(v, len(seen)) for v in present]
        except TypeError as error:
            raise ValueError(f"values that cannot be compared: {error}") from None
    result[~absent] = numbers_of
    return result
