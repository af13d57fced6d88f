"""Rows of a table read for the library that hold a missing value (NaN)."""

import numpy as np


def omit_missing(table):
    """The rows of table without a missing value (column-major, as the
    library takes it), and the boolean masks of the rows kept and omitted."""
    omitted = np.isnan(table).any(axis=1)
    kept = ~omitted
    if not omitted.any():
        return table, kept, omitted
    return np.asfortranarray(table[kept]), kept, omitted
