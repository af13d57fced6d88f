"""Memory layout decided from shape, strides and address alone.

numpy's contiguity flags can be wrong: numpy 1.24's loadtxt hands back
row-major tables (3 rows by 2000 columns, say) flagged column-major as well,
and numpy functions that trust the flags, such as asfortranarray, then pass
such a table on unchanged. Nothing here reads the flags: an array is handed
to the library in place only when its strides show the layout the library
reads, and copied otherwise.
"""

import numpy as np

_DOUBLE = np.dtype(np.float64)


def is_column_major_doubles(array):
    """Native, aligned float64 whose strides are those of column-major order
    (a 1-D array: contiguous). Axes of length 0 or 1 have no say."""
    if array.dtype != _DOUBLE:  # a swapped byte order is another dtype
        return False
    if array.size > 0 and array.ctypes.data % _DOUBLE.alignment != 0:
        return False
    step = _DOUBLE.itemsize
    for length, stride in zip(array.shape, array.strides):
        if length > 1 and stride != step:
            return False
        step *= length
    return True


def column_major_doubles(array):
    """array (real numbers of any dtype, any strides) as float64 in
    column-major order: itself when its strides already show that layout,
    else a copy."""
    if is_column_major_doubles(array):
        return array
    result = np.empty(array.shape, dtype=np.float64, order="F")
    # A view's flags are computed afresh from its strides, so the copy does
    # not rest on whatever flags the array came with.
    np.copyto(result, array.view(), casting="unsafe")
    return result
