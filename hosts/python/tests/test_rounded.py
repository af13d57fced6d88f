"""orvandel.gdm(rounded=True): the exact distance of the stored numbers
rounded once, checked against exact rational sums and a 60-digit closing;
the same bits for any thread count; identical rows exactly 0."""

import decimal
from fractions import Fraction

import numpy as np
import pandas as pd
import pytest

import orvandel


def exact_distances(x, w, scale):
    """The definition's sums as exact fractions, the closing in 60 digits."""
    n, m = x.shape

    def coef(i, l, j):
        a, b = x[i, j], x[l, j]
        if scale == "metric":
            return Fraction(a) - Fraction(b)
        return 1 if a > b else 0 if a == b else -1

    self_sums = [sum(Fraction(w[j]) * coef(i, l, j) ** 2 for j in range(m) for l in range(n))
                 for i in range(n)]
    decimal.getcontext().prec = 60
    out = {}
    for i in range(n):
        for k in range(i + 1, n):
            c = sum(Fraction(w[j]) * coef(i, k, j) * coef(k, i, j) for j in range(m))
            c += sum(Fraction(w[j]) * coef(i, l, j) * coef(k, l, j)
                     for j in range(m) for l in range(n) if l not in (i, k))
            product = self_sums[i] * self_sums[k]
            root = (decimal.Decimal(product.numerator) / decimal.Decimal(product.denominator)).sqrt()
            cross = decimal.Decimal(c.numerator) / decimal.Decimal(c.denominator)
            out[i, k] = decimal.Decimal("0.5") - cross / (2 * root)
    return out


def nearest(value):
    """The double nearest a Decimal (60 digits carry it well past a tie)."""
    return float(value)


@pytest.mark.parametrize("scale", ["metric", "ordinal"])
def test_every_pair_is_the_exact_distance_rounded_once(scale):
    rng = np.random.default_rng(5)
    x = rng.normal(size=(9, 3)) * 3.27 if scale == "metric" else rng.integers(0, 4, (9, 3)) * 1.0
    x[4] = x[1]                              # identical rows
    x[6] = x[2] + np.array([2.0 ** -40, 0.0, 0.0]) if scale == "metric" else x[6]
    w = [0.3, 1.0 / 6.0, 0.7]
    d = orvandel.gdm(x, scale, w, rounded=True)
    exact = exact_distances(x, w, scale)
    for (i, k), value in exact.items():
        assert d[i, k] == nearest(value), (i, k)
        assert d[k, i] == d[i, k]
    assert np.all(np.diag(d) == 0.0)
    assert np.float64(d[1, 4]).view(np.uint64) == 0


def test_close_to_the_literal_order_and_the_same_for_any_thread_count():
    rng = np.random.default_rng(8)
    x = rng.uniform(0.0, 10.0, size=(300, 5))
    w = [0.3, 1.7, 0.7, 1.0 / 6.0, 2.3]
    literal = orvandel.gdm(x, "metric", w)
    rounded = orvandel.gdm(x, "metric", w, rounded=True, threads=1)
    assert np.max(np.abs(literal - rounded)) < 1e-12
    for threads in (None, 0, 3):
        again = orvandel.gdm(x, "metric", w, rounded=True, threads=threads)
        assert np.array_equal(again.view(np.uint64), rounded.view(np.uint64))


def test_edge_cells_as_the_default_gives_them():
    x = np.array([[1.0, 2.0], [np.nan, 3.0], [4.0, 0.5]])
    with pytest.warns(RuntimeWarning):
        d = orvandel.gdm(x, "metric", rounded=True)
    off = ~np.eye(3, dtype=bool)
    assert np.all(np.isnan(d[off]))


def test_a_zero_self_sum_closes_as_the_default_closes_it():
    # Self-sums 0, -1 and 5 exactly: an infinity beside the zero by the sign
    # of the cross-sum, NaN between the opposite ones.
    x = np.array([[1.0, 1, 0, 1], [0, 1, 0, 0], [1, 0, 0, 0]])
    w = [-2, 4, 1, -1]
    with pytest.warns(RuntimeWarning):
        d = orvandel.gdm(x, "metric", w, rounded=True)
    assert d[0, 1] == d[0, 2] == np.inf and np.isnan(d[1, 2])
    with pytest.warns(RuntimeWarning):
        default = orvandel.gdm(x, "metric", w)
    assert np.array_equal(np.isnan(d), np.isnan(default))
    assert np.array_equal(d[~np.isnan(d)], default[~np.isnan(default)])


def test_condensed_omitted_and_labelled_results_hold_the_bits_of_the_matrix():
    rng = np.random.default_rng(12)
    x = pd.DataFrame(rng.normal(size=(40, 3)), columns=["a", "b", "c"],
                     index=[f"r{i}" for i in range(40)])
    w = pd.Series({"c": 0.3, "a": 1.7, "b": 1.0 / 6.0})
    whole = orvandel.gdm(x, "metric", w, rounded=True)
    assert list(whole.index) == list(x.index)
    pairs = orvandel.gdm(x, "metric", w, rounded=True, condensed=True)
    upper = np.triu_indices(40, 1)
    assert np.array_equal(pairs.view(np.uint64), whole.to_numpy()[upper].view(np.uint64))
    x.iloc[[5, 21], 1] = np.nan
    omitted = orvandel.gdm(x, "metric", w, rounded=True, na="omit")
    kept = x.drop(index=["r5", "r21"])
    assert omitted.attrs["omitted"] == ["r5", "r21"]
    assert np.array_equal(omitted.to_numpy().view(np.uint64),
                          orvandel.gdm(kept, "metric", w, rounded=True).to_numpy().view(np.uint64))
