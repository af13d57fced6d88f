"""Saying when a distance matrix is degenerate: NaN, infinite, or outside
[0, 1], with the causes that can apply to the call at hand. The numbers are
never changed; the command-line tool and the R package say the same."""

import math
import warnings
from typing import NamedTuple, Optional

import numpy as np

from . import _calls, _library
from ._layout import is_column_major_doubles
from ._messages import NA_OMIT, ROUNDED, TEXTS, alternatives, label, text


class Causes(NamedTuple):
    """What the call holds that can make a distance degenerate.

    first_missing: (row, column) labels of the first missing value under
    the metric scale in reading order (its row the first that holds one,
    its column the leftmost there), None when there is none.
    no_variation: every column of nonzero weight holds one value
    throughout. extreme_values: values or weights so small or large that
    products may leave the range of double."""

    first_missing: Optional[tuple] = None
    infinite_value: bool = False
    negative_weights: bool = False
    no_variation: bool = False
    extreme_values: bool = False


def _extreme(values):
    size = np.abs(values)
    return bool(np.any(np.isfinite(values) & (size != 0.0) &
                       ((size < TEXTS["extreme_below"]) | (size > TEXTS["extreme_above"]))))


def causes_of(table, scale, weights, rows, columns):
    """The causes of the generalized distance on the scale ("metric",
    "ordinal" or "nominal") for this table (n x m doubles, n >= 1) and these
    weights; rows and columns label the table (None: positions from 0)."""
    if scale == "nominal" or table.shape[0] == 0:
        return Causes()
    metric = scale == "metric"
    first = None
    if metric:
        absent = np.isnan(table)
        holding = np.flatnonzero(absent.any(axis=1))
        if holding.size:
            i = int(holding[0])
            j = int(np.argmax(absent[i]))
            first = (rows[i] if rows is not None else i, columns[j] if columns is not None else j)
    weighted = table[:, weights != 0.0]
    # NaN varies: it matches nothing, itself included.
    no_variation = bool(np.all(weighted == weighted[0]))
    return Causes(
        first_missing=first,
        infinite_value=metric and bool(np.any(np.isinf(weighted))),
        negative_weights=bool(np.any(weights < 0.0)),
        no_variation=no_variation,
        extreme_values=_extreme(weights) or (metric and _extreme(weighted)))


def _nan_causes(causes):
    found = []
    if causes.first_missing is not None:
        row, column = causes.first_missing
        found.append(text("cause_missing", row=label(row), column=label(column), na_omit=NA_OMIT))
    if causes.infinite_value:
        found.append(text("cause_infinite_value"))
    if causes.negative_weights:
        found.append(text("cause_negative_product"))
    if causes.no_variation:
        found.append(text("cause_no_variation"))
    return alternatives(found or [text("cause_range")])


def _infinite_causes(causes):
    found = [text("cause_zero_self_sum")] if causes.negative_weights else []
    if causes.extreme_values or not found:
        found.append(text("cause_range"))
    return alternatives(found)


def _outside_causes(causes):
    return text("cause_negative_weights") if causes.negative_weights else text("cause_rounding", rounded=ROUNDED)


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
        parts.append(text("degenerate_infinite", count=infinite, causes=_infinite_causes(causes)))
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


def _objects_of_pairs(pairs):
    n = int((1 + math.isqrt(1 + 8 * pairs)) // 2)
    assert n * (n - 1) // 2 == pairs
    return n


def counts_of(d, condensed, threads=None):
    """The counts of classify over the pairs i < k of d (the square matrix,
    read at (i, k), or the condensed vector): one pass on the threaded
    library's team, or on this thread without it."""
    library = _library.parallel_library()
    if library is not None and is_column_major_doubles(d):
        if condensed:
            return _calls.count_degenerate(library, d, _objects_of_pairs(d.shape[0]),
                                           _calls.CONDENSED, threads)
        return _calls.count_degenerate(library, d, d.shape[0], _calls.SQUARE, threads)
    if _all_sound(d):
        return 0, 0, 0
    return tuple(classify(d)) if condensed else tuple(_pair_counts(d))


def check(d, condensed, strict, causes=Causes, stacklevel=4, threads=None):
    """RuntimeWarning (ValueError when strict) for a degenerate result, on
    the line that called gdm or mismatch: d is the square matrix (its
    diagonal 0), or the condensed vector of its pairs i < k; causes()
    gives the Causes, asked for only when there is something to tell.
    threads: the call's, for the count."""
    counts = counts_of(d, condensed, threads)
    # The condensed vector holds the pairs themselves.
    pairs = d.shape[0] if condensed else d.shape[0] * (d.shape[0] - 1) // 2
    report(counts, pairs, causes, strict, stacklevel)


def can_degenerate(scale):
    """Whether distances on the scale can be degenerate: a nominal one, K
    of m >= 1 columns that differ over m, is always in [0, 1]."""
    return scale != "nominal"


def report(counts, pairs, causes, strict, stacklevel):
    """RuntimeWarning (ValueError when strict) when the counts of classify
    over `pairs` distances are not all 0; causes() gives the Causes.
    stacklevel as warnings.warn's, counted from report's caller."""
    if not any(counts):
        return
    words = message(counts, pairs, causes())
    if strict:
        raise ValueError(words)
    warnings.warn(words, RuntimeWarning, stacklevel=stacklevel + 1)
