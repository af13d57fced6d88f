"""Columns of numbers from arrays, DataFrames and Series.

Numbers stay as they are (converted to float64 later); pandas nullable
columns (Int64, Float64, boolean) give NaN for pd.NA. Where the scale only
compares values for equality ("nominal", and mismatch), text, objects and
pandas categories are categories; "ordinal" takes an ordered Categorical
by its codes; everything else that is not a number is refused with the
column it is in.

Integers past 2^53 do not all have a double of their own. The metric scale
takes the nearest double, as any arithmetic in double would; "ordinal" and
"nominal" take the column's dense ranks, which keep every order and every
equality; a sample (compared with another one) refuses them.
"""

import numbers

import numpy as np

from . import _categories

# The scales under which a column of categories makes sense.
EQUALITY_ONLY = "nominal"
# How a sample is read: by order, as "ordinal", but against another sample.
SAMPLE = "sample"
# Every integer up to 2^53 in magnitude is a double.
_EXACT_LIMIT = 2**53


def _pandas():
    try:
        import pandas
    except ImportError:
        return None
    return pandas


def _where(name, label):
    return f"{name}: column {label!r}" if label is not None else name


def _not_numbers(name, label, example):
    if label is None:
        return ValueError(f"{name} must hold numbers, not strings: it holds {example!r}")
    return ValueError(
        f"{name} must hold numbers, not strings: column {label!r} holds {example!r}, which is no "
        f"number; text is a category only under scale 'nominal' and in mismatch")


def _no_numbers(name, label, dtype):
    where = f": column {label!r} has dtype {dtype}" if label is not None else f", not {dtype}"
    return ValueError(f"{name} must hold numbers{where}")


def _is_number(value):
    return isinstance(value, (numbers.Real, np.bool_))


def _past_doubles(values):
    """Whether an array of integers (or of Python numbers) holds integers
    past 2^53."""
    if values.dtype.kind == "O":
        return any(isinstance(v, numbers.Integral) and abs(int(v)) > _EXACT_LIMIT for v in values)
    # As Python integers: numpy compares uint64 with a Python int in float64,
    # where 2^53 + 1 is 2^53.
    return values.size > 0 and (int(values.max()) > _EXACT_LIMIT or int(values.min()) < -_EXACT_LIMIT)


def _exact_numbers(values, absent, label, scale, name):
    """Integers (or Python numbers) as numbers that the scale reads as it
    would read the values themselves; absent (None: nowhere) marks missing
    values."""
    if absent is None:
        if scale == "metric" or not _past_doubles(values):
            return values
        absent = np.zeros(len(values), dtype=bool)
    present = values[~absent]
    result = np.full(len(values), np.nan)
    if scale == "metric" or not _past_doubles(present):
        try:
            result[~absent] = present.astype(np.float64)
        except OverflowError as error:
            raise ValueError(f"{_where(name, label)}: {error}") from None
        return result
    if scale == SAMPLE:
        big = next(int(v) for v in present if abs(int(v)) > _EXACT_LIMIT)
        where = f"column {label!r}" if label is not None else "it"
        raise ValueError(f"{name}: {where} holds the integer {big}, past 2^53, where doubles no "
                         f"longer hold every integer; dominance compares doubles")
    result[~absent] = np.unique(present, return_inverse=True)[1]
    return result


def _objects(values, label, scale, name):
    """A 1-D object array: numbers and missing values as floats, anything
    else as categories where the scale allows them."""
    absent = _categories.missing(values)
    present = values[~absent]
    example = next((v for v in present if not _is_number(v)), None)
    if example is None:
        return _exact_numbers(values, absent, label, scale, name)
    if scale != EQUALITY_ONLY:
        raise _not_numbers(name, label, example)
    try:
        return _categories.codes(values, absent)
    except ValueError as error:
        raise ValueError(f"{_where(name, label)}: {error}") from None


def array_column(values, label, scale, name):
    """A 1-D numpy array as numbers (any real dtype, or float64 codes)."""
    kind = values.dtype.kind
    if kind in "iu":
        return _exact_numbers(values, None, label, scale, name)
    if kind in "bf":
        return values
    if kind == "c":
        raise ValueError(f"{name} must hold real numbers, not complex ones")
    if kind in "US":
        if scale != EQUALITY_ONLY:
            raise _not_numbers(name, label, values[0] if len(values) else "")
        return _categories.codes(values, np.zeros(len(values), dtype=bool))
    if kind == "O":
        return _objects(values, label, scale, name)
    raise _no_numbers(name, label, values.dtype)


def _categorical(series, label, scale, name):
    ordered = bool(series.cat.ordered)
    if scale == "metric" or (scale != EQUALITY_ONLY and not ordered):
        usable = ("with scale 'ordinal' or 'nominal' and in mismatch" if ordered
                  else "only with scale 'nominal' and in mismatch")
        kind = "an ordered" if ordered else "an unordered"
        raise ValueError(
            f"{_where(name, label)} is {kind} pandas Categorical, usable {usable}; "
            f"convert it with .astype(float) if its categories are numbers")
    result = series.cat.codes.to_numpy().astype(np.float64)
    result[result < 0] = np.nan
    return result


def series_column(series, label, scale, name):
    """A pandas Series as numbers."""
    pandas = _pandas()
    dtype = series.dtype
    if isinstance(dtype, pandas.CategoricalDtype):
        return _categorical(series, label, scale, name)
    if isinstance(dtype, np.dtype):
        return array_column(series.to_numpy(), label, scale, name)
    types = pandas.api.types
    if types.is_integer_dtype(dtype):
        absent = series.isna().to_numpy()
        values = series.to_numpy(dtype=dtype.numpy_dtype, na_value=0)
        return _exact_numbers(values, absent, label, scale, name)
    if types.is_bool_dtype(dtype) or types.is_numeric_dtype(dtype):
        return series.to_numpy(dtype=np.float64, na_value=np.nan)
    if isinstance(dtype, pandas.StringDtype):
        return array_column(series.to_numpy(dtype=object), label, scale, name)
    raise _no_numbers(name, label, dtype)


def _masked(array):
    """A numpy masked array with its masked cells missing: integers past
    2^53 as Python integers among None, the scale to read them as it reads
    an integer dtype."""
    data = np.ma.getdata(array)
    mask = np.ma.getmaskarray(array)
    if data.dtype.kind in "iu" and _past_doubles(data[~mask]):
        filled = data.astype(object)
        filled[mask] = None
    elif data.dtype.kind in "biuf":
        filled = data.astype(np.float64)
        filled[mask] = np.nan
    else:
        filled = data.astype(object)
        filled[mask] = None
    return filled


def values_of(x):
    """x as a numpy array; a masked array's masked cells missing."""
    return _masked(x) if isinstance(x, np.ma.MaskedArray) else np.asarray(x)


def _as_they_are(array, scale):
    """Whether a whole table of numbers is read as it is."""
    kind = array.dtype.kind
    return kind in "bf" or (kind in "iu" and (scale == "metric" or not _past_doubles(array)))


def table(x, scale, name="x"):
    """x as a 2-D numpy array of numbers (rows objects)."""
    pandas = _pandas()
    if pandas is not None and isinstance(x, pandas.DataFrame):
        n, m = x.shape
        if m > 0 and all(isinstance(t, np.dtype) and t.kind in "biuf" for t in x.dtypes) \
                and len(set(x.dtypes)) == 1:
            array = x.to_numpy()
            if _as_they_are(array, scale):
                return array
        result = np.empty((n, m), dtype=np.float64, order="F")
        for j in range(m):
            result[:, j] = series_column(x.iloc[:, j], x.columns[j], scale, name)
        return result
    array = values_of(x)
    if array.ndim != 2:
        raise ValueError(
            f"{name} must be 2-D (rows objects, columns variables), not {array.ndim}-D")
    if _as_they_are(array, scale):
        return array
    if array.dtype.kind == "c":
        raise ValueError(f"{name} must hold real numbers, not complex ones")
    result = np.empty(array.shape, dtype=np.float64, order="F")
    for j in range(array.shape[1]):
        result[:, j] = array_column(array[:, j], j, scale, name)
    return result


def sample(values, name):
    """A sample as a 1-D numpy array of numbers, compared by order."""
    pandas = _pandas()
    if pandas is not None and isinstance(values, pandas.Series):
        return series_column(values, None, SAMPLE, name)
    array = values_of(values)
    if array.ndim != 1:
        raise ValueError(f"{name} must be 1-D, not {array.ndim}-D (use .ravel() for a column)")
    return array_column(array, None, SAMPLE, name)
