"""Saying when a distance matrix is degenerate: NaN, infinite, or outside
[0, 1], with the causes that can apply to the call at hand. The numbers are
never changed; the command-line tool and the R package say the same."""

import warnings
from typing import NamedTuple, Optional

import numpy as np

from ._messages import column_name, row_name, text


class Causes(NamedTuple):
    """What the call holds that can make a distance degenerate.

    missing: (column label, row label) of the first missing value under the
    metric scale (the leftmost column holding one, its first row), None
    when there is none or the scale is not metric. negative_weights: any
    weight below 0."""

    missing: Optional[tuple] = None
    negative_weights: bool = False


def _nan_causes(causes):
    found = []
    if causes.missing is not None:
        column, row = causes.missing
        found.append(text("cause_missing", column=column_name(column), row=row_name(row)))
    else:
        if causes.negative_weights:
            found.append(text("cause_negative_product"))
        found.append(text("cause_no_variation"))
    return text("causes_joined_by").join(found)


def _outside_causes(causes):
    return text("cause_negative_weights") if causes.negative_weights else text("cause_rounding")


def classify(distances):
    """Counts of NaN, infinite, and finite values outside [0, 1] in an array
    of distances."""
    nan = int(np.count_nonzero(np.isnan(distances)))
    infinite = int(np.count_nonzero(np.isinf(distances)))
    beyond = int(np.count_nonzero((distances < 0.0) | (distances > 1.0)))
    return nan, infinite, beyond - infinite


def message(counts, pairs, causes=Causes()):
    """The one-line account of the counts, None when all are 0."""
    nan, infinite, outside = counts
    total = nan + infinite + outside
    if total == 0:
        return None
    parts = []
    if nan:
        parts.append(text("degenerate_nan", count=nan, causes=_nan_causes(causes)))
    if infinite:
        parts.append(text("degenerate_infinite", count=infinite))
    if outside:
        parts.append(text("degenerate_outside", count=outside, causes=_outside_causes(causes)))
    return text("degenerate", total=total, pairs=pairs, parts=text("parts_joined_by").join(parts))


def _pair_counts(d):
    """classify over the pairs i < k of a square matrix, one column at a time
    (d[:k, k]), so that no copy of the matrix is made."""
    counts = [0, 0, 0]
    for k in range(1, d.shape[0]):
        for kind, count in enumerate(classify(d[:k, k])):
            counts[kind] += count
    return counts


def _all_sound(d):
    # NaN makes both comparisons false; min and max take no temporaries.
    return d.size == 0 or (0.0 <= np.min(d) and np.max(d) <= 1.0)


def check(d, condensed, strict, causes=Causes(), stacklevel=4):
    """RuntimeWarning (ValueError when strict) for a degenerate result, on
    the line that called gdm or mismatch: d is the square matrix (its
    diagonal 0), or the condensed vector of its pairs i < k."""
    if _all_sound(d):
        return
    if condensed:
        counts, pairs = classify(d), d.shape[0]
    else:
        n = d.shape[0]
        counts, pairs = _pair_counts(d), n * (n - 1) // 2
    words = message(counts, pairs, causes)
    if words is None:
        return
    if strict:
        raise ValueError(words)
    warnings.warn(words, RuntimeWarning, stacklevel=stacklevel)
