"""Missing values (NaN) of a table read for the library: where the first one
is, and the table without the rows that hold one."""

import numpy as np


def first_missing(table, labels, columns):
    """(column, row) labels of the first missing value, column by column
    (the leftmost column holding one, its first such row); None when there
    is none. Labels are the DataFrame's, or positions from 0."""
    absent = np.isnan(table)
    if not absent.any():
        return None
    j = int(np.argmax(absent.any(axis=0)))
    i = int(np.argmax(absent[:, j]))
    return (columns[j] if columns is not None else j, labels[i] if labels is not None else i)


def omit_missing(table):
    """The rows of table without a missing value (column-major, as the
    library takes it), and the boolean masks of the rows kept and omitted."""
    omitted = np.isnan(table).any(axis=1)
    kept = ~omitted
    if not omitted.any():
        return table, kept, omitted
    return np.asfortranarray(table[kept]), kept, omitted
