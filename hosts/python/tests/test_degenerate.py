"""The warning (or, with strict=True, the error) for NaN, infinite and
out-of-range distances; the numbers themselves never change."""

import re
import warnings

import numpy as np
import pandas as pd
import pytest

import orvandel
from orvandel import _degenerate

NAN_WHY = "NaN (a missing value under the metric scale, a negative product of self-sums, or no variation at all)"
INF_WHY = "infinite (values so small or large that products leave the range of double)"
OUT_WHY = "outside [0, 1] (negative weights)"

# name: (call with its options, the message)
DEGENERATE_CALLS = {
    "a missing value under the metric scale": (
        lambda **o: orvandel.gdm([[0.0], [np.nan], [2.0], [3.0]], **o), f"6 of 6 distances are degenerate: 6 {NAN_WHY}"),
    "pd.NA under the metric scale": (
        lambda **o: orvandel.gdm(pd.DataFrame({"a": pd.array([1, None, 3], dtype="Int64")}), **o),
        f"3 of 3 distances are degenerate: 3 {NAN_WHY}"),
    "no variation at all": (
        lambda **o: orvandel.gdm(np.ones((3, 2)), "ordinal", **o), f"3 of 3 distances are degenerate: 3 {NAN_WHY}"),
    "mismatch of no columns": (
        lambda **o: orvandel.mismatch(np.zeros((3, 0)), **o), f"3 of 3 distances are degenerate: 3 {NAN_WHY}"),
    "values so small that products underflow": (
        lambda **o: orvandel.gdm([[0.0], [1e-160], [2e-160]], **o), f"3 of 3 distances are degenerate: 3 {INF_WHY}"),
    "negative weights": (
        lambda **o: orvandel.gdm(np.random.default_rng(0).normal(size=(5, 2)), weights=[1.0, -0.5], **o),
        f"3 of 10 distances are degenerate: 3 {OUT_WHY}"),
    "negative weights, NaN too": (
        lambda **o: orvandel.gdm(np.random.default_rng(1).normal(size=(5, 2)), weights=[1.0, -0.5], **o),
        f"8 of 10 distances are degenerate: 6 {NAN_WHY}; 2 {OUT_WHY}"),
}


@pytest.mark.parametrize("case", list(DEGENERATE_CALLS), ids=list(DEGENERATE_CALLS))
@pytest.mark.parametrize("condensed", [False, True])
def test_degenerate_results_are_reported_and_kept(case, condensed):
    call, text = DEGENERATE_CALLS[case]
    with pytest.warns(RuntimeWarning) as record:
        result = np.asarray(call(condensed=condensed))
    assert [str(w.message) for w in record] == [text]
    assert record[0].filename == __file__  # the caller's line, not the package's
    with pytest.raises(ValueError) as error:
        call(condensed=condensed, strict=True)
    assert str(error.value) == text
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        for threads in (1, None):
            assert np.array_equal(np.asarray(call(condensed=condensed, threads=threads)), result, equal_nan=True)


@pytest.mark.parametrize("call", [
    lambda **o: orvandel.gdm(np.random.default_rng(2).normal(size=(30, 3)), weights=[1.0, 0.0, 2.0], **o),
    lambda **o: orvandel.gdm([[np.nan], [1.0], [np.nan]], "nominal", **o),  # nominal: NaN is a category mismatch
    lambda **o: orvandel.mismatch([[1.0, np.nan], [np.nan, np.nan]], **o),
    lambda **o: orvandel.gdm(np.zeros((1, 3)), **o),
    lambda **o: orvandel.gdm(np.zeros((0, 3)), **o),
])
def test_sound_results_say_nothing(call):
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        call()
        call(strict=True, condensed=True)


# distances: counts of NaN, infinite, finite outside [0, 1]
CLASSIFIED = [
    ([0.0, 1.0, 0.5, -0.0], (0, 0, 0)),
    ([np.nan, -np.nan, 0.25], (2, 0, 0)),
    ([np.inf, -np.inf], (0, 2, 0)),  # infinities are not also counted as outside
    ([-1e-300, 1.0000000000000002, 7.0], (0, 0, 3)),
    ([np.nan, np.inf, -2.0, 0.5], (1, 1, 1)),
]


@pytest.mark.parametrize("distances,counts", CLASSIFIED)
def test_classification_of_distances(distances, counts):
    assert _degenerate.classify(np.array(distances)) == counts


def test_only_pairs_above_the_diagonal_are_counted():
    # The diagonal and the lower triangle hold values that are not looked at.
    d = np.full((3, 3), np.nan, order="F")
    d[0, 1], d[0, 2], d[1, 2] = 0.5, 2.0, np.inf
    assert _degenerate._pair_counts(d) == [0, 1, 1]
    assert _degenerate.message([0, 1, 1], 3) == f"2 of 3 distances are degenerate: 1 {INF_WHY}; 1 {OUT_WHY}"


def test_values_below_the_diagonal_say_nothing():
    d = np.zeros((3, 3), order="F")
    d[1, 0], d[2, 1] = np.nan, -1.0
    _degenerate.check(d, condensed=False, strict=True)
    d[0, 2] = np.inf
    with pytest.raises(ValueError, match=re.escape(f"1 of 3 distances are degenerate: 1 {INF_WHY}") + "$"):
        _degenerate.check(d, condensed=False, strict=True)
