"""mismatch and dominance against scipy's independent computations."""

import numpy as np
import pandas as pd
import pytest
from scipy.spatial.distance import pdist, squareform
from scipy.stats import mannwhitneyu

import orvandel


@pytest.mark.parametrize(
    "n,m,levels,nan_share",
    [(1, 4, 3, 0.0), (2, 1, 2, 0.0), (40, 7, 3, 0.1), (150, 32, 4, 0.2), (25, 10, 2, 1.0)],
)
def test_mismatch_equals_pdist_hamming(n, m, levels, nan_share):
    # NaN != NaN in numpy too, so both sides count a NaN as differing from
    # everything, another NaN included.
    rng = np.random.default_rng(1000 * n + m)
    x = rng.integers(0, levels, size=(n, m)).astype(np.float64)
    x[rng.random((n, m)) < nan_share] = np.nan
    expected = squareform(pdist(x, "hamming"))
    for threads in (1, None):
        got = orvandel.mismatch(x, threads=threads)
        np.testing.assert_array_equal(got, expected)


def tie_count(x, y):
    values_x, counts_x = np.unique(x, return_counts=True)
    values_y, counts_y = np.unique(y, return_counts=True)
    _, in_x, in_y = np.intersect1d(values_x, values_y, return_indices=True)
    return int(np.sum(counts_x[in_x] * counts_y[in_y]))


def dominance_from_u(x, y):
    """From the U statistic of x (pairs x > y, ties counted half)."""
    u_x = mannwhitneyu(x, y, alternative="two-sided", method="asymptotic").statistic
    pairs = len(x) * len(y)
    ties = tie_count(x, y)
    greater = pairs - u_x - ties / 2  # pairs with y > x: exact in double
    less = u_x - ties / 2
    if pairs == ties:
        return 0.0, 0.0
    return 2.0 * greater / (pairs - ties) - 1.0, (greater - less) / (greater + less)


SAMPLES = {
    "tie-free": lambda rng: (rng.normal(size=60), rng.normal(0.3, size=45)),
    "tied integers": lambda rng: (rng.integers(0, 6, 80).astype(float), rng.integers(1, 7, 50).astype(float)),
    "y all above": lambda rng: (rng.integers(0, 3, 20).astype(float), rng.integers(5, 9, 30).astype(float)),
    "all tied": lambda rng: (np.full(7, 2.0), np.full(9, 2.0)),
    "one each": lambda rng: (np.array([4.0]), np.array([-1.0])),
}


@pytest.mark.parametrize("case", list(SAMPLES), ids=list(SAMPLES))
def test_dominance_equals_the_count_from_mann_whitney_u(case):
    x, y = SAMPLES[case](np.random.default_rng(7))
    same_order, ratio = dominance_from_u(x, y)
    got = orvandel.dominance(x, y)
    assert got == same_order
    assert got == pytest.approx(ratio, rel=1e-14, abs=1e-15)
    # Without NaN, swapping the samples negates the coefficient.
    assert orvandel.dominance(y, x) == pytest.approx(-got, abs=1e-15)


CONDENSED_CALLS = {
    "gdm metric": lambda x, **options: orvandel.gdm(x, "metric", weights=np.arange(1.0, x.shape[1] + 1), **options),
    "gdm ordinal": lambda x, **options: orvandel.gdm(x, "ordinal", **options),
    "gdm nominal": lambda x, **options: orvandel.gdm(x, "nominal", **options),
    "mismatch": lambda x, **options: orvandel.mismatch(x, **options),
    "mismatch of a DataFrame": lambda x, **options: orvandel.mismatch(pd.DataFrame(x), **options),
}


@pytest.mark.filterwarnings("ignore:.*degenerate:RuntimeWarning")
@pytest.mark.parametrize("n", [0, 1, 2, 3, 57])
@pytest.mark.parametrize("call", list(CONDENSED_CALLS), ids=list(CONDENSED_CALLS))
def test_condensed_is_the_square_matrix_in_pdist_order(call, n):
    rng = np.random.default_rng(n)
    x = rng.integers(0, 3, size=(n, 4)).astype(np.float64)
    x[rng.random(x.shape) < 0.1] = np.nan
    square = np.asarray(CONDENSED_CALLS[call](x))
    condensed = CONDENSED_CALLS[call](x, condensed=True)
    assert type(condensed) is np.ndarray and condensed.shape == (n * (n - 1) // 2,)
    if n > 1:
        back = squareform(condensed)
        assert np.array_equal(back, square, equal_nan=True)
        assert np.array_equal(np.signbit(back), np.signbit(square))
    if call.startswith("mismatch"):
        assert np.array_equal(condensed, pdist(x, "hamming"))
