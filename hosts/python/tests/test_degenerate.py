"""The warning (or, with strict=True, the error) for NaN, infinite and
out-of-range distances; the numbers themselves never change."""

import re
import warnings

import numpy as np
import pandas as pd
import pytest

import orvandel
from orvandel import _degenerate

NAN_WHY = "NaN (no variation at all: every weighted column holds one value)"
RANGE = "values so small or large that products leave the range of double"
INF_WHY = f"infinite ({RANGE})"
OUT_WHY = "outside [0, 1] (negative weights)"
ROUNDING_WHY = ("outside [0, 1] (the rounding of the sums in their literal order, for objects equal to within "
                "rounding: rounded=True gives the exact distance rounded once)")


def missing_why(where):
    return f'NaN (a missing value under the metric scale, the first at {where}: na="omit" leaves such objects out)'


# Rows equal in pairs to within about 1e-13: the literal order's rounding
# leaves some distances a little below 0 with every weight 1.
_HALF = np.random.default_rng(0).normal(size=(8, 3))
NEARLY_EQUAL = np.vstack([_HALF, _HALF + 1e-13 * np.random.default_rng(0).normal(size=(8, 3))])

# name: (call with its options, the message)
DEGENERATE_CALLS = {
    "a missing value under the metric scale": (
        lambda **o: orvandel.gdm([[0.0], [np.nan], [2.0], [3.0]], **o),
        f"6 of 6 distances are degenerate: 6 {missing_why('row 1, column 0')}"),
    "pd.NA under the metric scale": (
        lambda **o: orvandel.gdm(pd.DataFrame({"a": pd.array([1, None, 3], dtype="Int64")},
                                              index=["u", "v", "w"]), **o),
        "3 of 3 distances are degenerate: 3 " + missing_why('row "v", column "a"')),
    "the first missing value in reading order": (
        lambda **o: orvandel.gdm(pd.DataFrame({"a": [1.0, 2.0, 3.0], "b": [1.0, 2.0, np.nan],
                                               "c": [np.nan, 1.0, 1.0]}), **o),
        "3 of 3 distances are degenerate: 3 " + missing_why('row 0, column "c"')),
    "no variation at all": (
        lambda **o: orvandel.gdm(np.ones((3, 2)), "ordinal", **o), f"3 of 3 distances are degenerate: 3 {NAN_WHY}"),
    "values so small that products underflow": (
        lambda **o: orvandel.gdm([[0.0], [1e-160], [2e-160]], **o), f"3 of 3 distances are degenerate: 3 {INF_WHY}"),
    "negative weights": (
        lambda **o: orvandel.gdm(np.random.default_rng(0).normal(size=(5, 2)), weights=[1.0, -0.5], **o),
        f"3 of 10 distances are degenerate: 3 {OUT_WHY}"),
    "negative weights, NaN too": (
        lambda **o: orvandel.gdm(np.random.default_rng(1).normal(size=(5, 2)), weights=[1.0, -0.5], **o),
        f"8 of 10 distances are degenerate: 6 NaN (a negative product of self-sums from negative weights); 2 {OUT_WHY}"),
    "an infinite value under the metric scale": (
        lambda **o: orvandel.gdm([[0.0, 1.0], [np.inf, 2.0], [1.0, 0.0]], **o),
        "3 of 3 distances are degenerate: 3 NaN (an infinite value under the metric scale)"),
    "the rounding of the literal order, every weight 1": (
        lambda **o: orvandel.gdm(NEARLY_EQUAL, **o), None),
}


def _ignoring_negative_weights(call, **options):
    with warnings.catch_warnings():
        warnings.filterwarnings("ignore", category=UserWarning)
        return call(**options)


@pytest.mark.parametrize("case", list(DEGENERATE_CALLS), ids=list(DEGENERATE_CALLS))
@pytest.mark.parametrize("condensed", [False, True])
def test_degenerate_results_are_reported_and_kept(case, condensed):
    call, text = DEGENERATE_CALLS[case]
    with warnings.catch_warnings(record=True) as record:
        warnings.filterwarnings("ignore", category=UserWarning)
        warnings.simplefilter("always", RuntimeWarning)
        result = np.asarray(call(condensed=condensed))
    if text is None:  # the count depends on the data; the cause does not
        assert len(record) == 1 and str(record[0].message).endswith(ROUNDING_WHY)
        assert np.nanmin(result) < 0.0
        text = str(record[0].message)
    assert [str(w.message) for w in record] == [text]
    assert record[0].filename == __file__  # the caller's line, not the package's
    with pytest.raises(ValueError) as error:
        _ignoring_negative_weights(call, condensed=condensed, strict=True)
    assert str(error.value) == text
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        for threads in (1, None):
            assert np.array_equal(np.asarray(call(condensed=condensed, threads=threads)), result, equal_nan=True)


@pytest.mark.parametrize("condensed", [False, True])
def test_the_rounded_mode_the_warning_names_keeps_near_twins_within_0_and_1(condensed):
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        d = orvandel.gdm(NEARLY_EQUAL, rounded=True, strict=True, condensed=condensed)
    assert d.min() >= 0.0


@pytest.mark.parametrize("weights", [[-1.0, -1.0], [1.0, -0.5], [-0.0, -2.0]])
def test_every_negative_weight_warns(weights):
    # Weights all negative give 1 - d: inside [0, 1], and the order reversed.
    x = pd.DataFrame({"a": [0.0, 1.0, 3.0], "b": [2.0, 0.0, 1.0]})
    with pytest.warns(UserWarning) as record:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", RuntimeWarning)
            orvandel.gdm(x, weights=weights)
    first = ("a", weights[0]) if weights[0] < 0 else ("b", weights[1])
    negative = sum(w < 0 for w in weights)
    consequence = ("a negative weight counts agreement in its column as distance" if max(weights) > 0 else
                   "with no positive weight each distance d comes out as 1 - d, the nearest objects the farthest")
    assert [str(w.message) for w in record] == [
        f'{negative} of 2 weights negative (the first: column "{first[0]}", {first[1]:g}): {consequence}']
    assert record[0].filename == __file__
    with pytest.warns(UserWarning, match=r"^1 of 2 weights negative \(the first: column 1, -1\)"):
        orvandel.gdm(x.to_numpy(), weights=[0.0, -1.0], threads=1)


def test_weights_all_negative_mirror_the_distances():
    x = np.array([[0.0, 2.0], [1.0, 0.0], [3.0, 1.0], [2.0, 2.0]])
    with pytest.warns(UserWarning, match="weights negative"):
        mirrored = orvandel.gdm(x, weights=[-1.0, -1.0])
    off = ~np.eye(4, dtype=bool)
    assert np.allclose(mirrored[off], 1.0 - orvandel.gdm(x)[off], rtol=0, atol=1e-15)


@pytest.mark.parametrize("call", [
    lambda **o: orvandel.gdm(np.random.default_rng(2).normal(size=(30, 3)), weights=[1.0, 0.0, 2.0], **o),
    lambda **o: orvandel.gdm([[np.nan], [1.0], [np.nan]], "nominal", **o),  # nominal: NaN is a category mismatch
    lambda **o: orvandel.mismatch([[1.0, np.nan], [np.nan, np.nan]], **o),
    lambda **o: orvandel.gdm([[1.0, np.nan], [2.0, 3.0], [4.0, np.nan]], na="omit", **o),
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
    assert _degenerate.message([0, 1, 1], 3) == f"2 of 3 distances are degenerate: 1 {INF_WHY}; 1 {ROUNDING_WHY}"
    negative = _degenerate.Causes(negative_weights=True)
    assert _degenerate.message([0, 1, 1], 3, negative) == (
        f"2 of 3 distances are degenerate: 1 infinite (a self-sum of 0 from negative weights); 1 {OUT_WHY}")
    extreme = _degenerate.Causes(negative_weights=True, extreme_values=True)
    assert _degenerate.message([0, 1, 0], 3, extreme) == (
        f"1 of 3 distances are degenerate: 1 infinite (a self-sum of 0 from negative weights or {RANGE})")


def test_values_below_the_diagonal_say_nothing():
    d = np.zeros((3, 3), order="F")
    d[1, 0], d[2, 1] = np.nan, -1.0
    _degenerate.check(d, condensed=False, strict=True)
    d[0, 2] = np.inf
    with pytest.raises(ValueError, match=re.escape(f"1 of 3 distances are degenerate: 1 {INF_WHY}") + "$"):
        _degenerate.check(d, condensed=False, strict=True)


@pytest.mark.skipif(orvandel._library.parallel_library() is None, reason="needs liborvandel_parallel")
@pytest.mark.parametrize("threads", [1, 4])
def test_the_librarys_count_agrees_with_numpys(threads):
    # Each kind of value planted among sound ones, in the pairs and off them.
    rng = np.random.default_rng(6)
    odd = [np.nan, -np.nan, np.inf, -np.inf, -1e-300, 1.0000000000000002, 7.0, -0.0, 1.0, 0.0]
    for n in (2, 3, 17, 300):
        d = np.asfortranarray(rng.uniform(size=(n, n)))
        places = rng.integers(0, n, size=(max(n * n // 7, 1), 2))
        d[places[:, 0], places[:, 1]] = rng.choice(odd, size=len(places))
        assert _degenerate.counts_of(d, False, threads) == tuple(_degenerate._pair_counts(d))
        pairs = orvandel.distance._condensed(d)
        assert _degenerate.counts_of(pairs, True, threads) == _degenerate.classify(pairs)
    for distances, counts in CLASSIFIED:
        pairs = np.array(distances + [0.5] * (6 - len(distances)))  # the pairs of 4 objects
        assert _degenerate.counts_of(pairs, True, threads) == counts
