"""A table and its weights as every distance call reads them: the checks,
the labels, and the warning on negative weights, in one order for all."""

import warnings

import numpy as np

from ._labels import column_labels, row_labels
from ._messages import NA_OMIT, label, number, text
from ._missing import omit_missing
from ._validation import as_table, as_weights, scale_code


def warn_negative_weights(weights, columns, stacklevel):
    """stacklevel: the user's frame, counted from this function's caller (1)."""
    below = np.flatnonzero(weights < 0.0)
    if below.size:
        j = int(below[0])
        consequence = "negative_weights_some" if np.any(weights > 0.0) else "negative_weights_all"
        words = text("negative_weights", negative=below.size, m=weights.size,
                     column=label(columns[j] if columns is not None else j), weight=number(weights[j]),
                     consequence=text(consequence))
        warnings.warn(words, UserWarning, stacklevel=stacklevel + 1)


def read_weighted(x, scale, weights, stacklevel):
    """(row labels, column labels, table, weights) of x; stacklevel as for
    warn_negative_weights, counted from this function's caller."""
    labels, columns = row_labels(x), column_labels(x)
    table = as_table(x, scale)
    if weights is not None and scale_code(scale) == scale_code("nominal"):
        raise ValueError(text("nominal_weights"))
    weights = as_weights(weights, table.shape[1], columns)
    warn_negative_weights(weights, columns, stacklevel + 1)
    return labels, columns, table, weights


def omit_rows(table, na):
    """(table, kept, omitted): the table as na says (kept and omitted None
    for "keep", else the boolean masks of the rows)."""
    if na != "omit":
        return table, None, None
    table, kept, omitted = omit_missing(table)
    if table.shape[0] == 0 and kept.size > 0:
        raise ValueError(text("omit_leaves_nothing", na_omit=NA_OMIT, n=kept.size))
    return table, kept, omitted
