"""Saying when a distance matrix is degenerate: NaN, infinite, or outside
[0, 1]. The numbers are never changed; the command-line tool prints the
same text after "orvandel: warning: "."""

import warnings

import numpy as np

# Why each kind arises, in the order the message lists them.
_CAUSES = (
    "NaN (a missing value under the metric scale, a negative product of self-sums, "
    "or no variation at all)",
    "infinite (values so small or large that products leave the range of double)",
    "outside [0, 1] (negative weights)",
)


def classify(distances):
    """Counts of NaN, infinite, and finite values outside [0, 1] in an array
    of distances."""
    nan = int(np.count_nonzero(np.isnan(distances)))
    infinite = int(np.count_nonzero(np.isinf(distances)))
    beyond = int(np.count_nonzero((distances < 0.0) | (distances > 1.0)))
    return nan, infinite, beyond - infinite


def message(counts, pairs):
    """The one-line account of the counts, None when all are 0."""
    total = sum(counts)
    if total == 0:
        return None
    parts = [f"{count} {cause}" for count, cause in zip(counts, _CAUSES) if count > 0]
    return f"{total} of {pairs} distances are degenerate: " + "; ".join(parts)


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


def check(d, condensed, strict):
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
    text = message(counts, pairs)
    if text is None:
        return
    if strict:
        raise ValueError(text)
    warnings.warn(text, RuntimeWarning, stacklevel=4)
