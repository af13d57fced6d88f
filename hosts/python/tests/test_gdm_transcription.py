"""gdm against a literal numpy transcription of the generalized distance,
bit for bit, on small tables."""

import math

import numpy as np
import pytest

import orvandel

NAN = float("nan")


def coefficient(a, b, code):
    if code == 1:
        return a - b
    if code == 2:
        return 1.0 if a > b else 0.0 if a == b else -1.0
    return 1.0 if a == b else -1.0


def transcription(x, code, w):
    x = np.asarray(x, dtype=np.float64)
    n, m = x.shape
    d = np.zeros((n, n))
    if code == 3:
        for i in range(n):
            for k in range(n):
                if i != k:
                    mismatches = sum(1 for j in range(m) if not x[i, j] == x[k, j])
                    d[i, k] = np.float64(mismatches) / np.float64(m)
        return d
    a = lambda i, l, j: np.float64(coefficient(x[i, j], x[l, j], code))
    w = [np.float64(v) for v in w]
    self_sums = []
    for i in range(n):
        s = np.float64(0.0)
        for j in range(m):
            for l in range(n):
                s = s + w[j] * a(i, l, j) * a(i, l, j)
        self_sums.append(s)
    with np.errstate(all="ignore"):
        for i in range(n - 1):
            for k in range(i + 1, n):
                c = np.float64(0.0)
                for j in range(m):
                    c = c + a(i, k, j) * w[j] * a(k, i, j)
                for j in range(m):
                    for l in range(n):
                        if l != i and l != k:
                            c = c + a(i, l, j) * w[j] * a(k, l, j)
                product = self_sums[i] * self_sums[k]
                root = np.float64(math.sqrt(product)) if product >= 0 else np.float64(NAN)
                d[i, k] = d[k, i] = np.float64(0.5) - c / (root + root)
    return d


def assert_same_doubles(got, expected):
    assert got.shape == expected.shape
    assert np.array_equal(got, expected, equal_nan=True)
    assert np.array_equal(np.signbit(got[~np.isnan(got)]), np.signbit(expected[~np.isnan(expected)]))


def table(seed, n, m, levels=None, nan_share=0.0):
    rng = np.random.default_rng(seed)
    x = rng.integers(0, levels, (n, m)).astype(float) if levels else rng.normal(size=(n, m)) * 10
    x[rng.random((n, m)) < nan_share] = NAN
    return x


CASES = [
    ("metric", [[0.0], [1.0], [2.0]], None),
    ("ordinal", [[0.0], [1.0], [2.0]], None),
    ("metric", table(1, 12, 3), [1.0, 0.5, 2.0]),
    ("metric", table(2, 5, 4), [1.0, 0.0, 3.0, 1.0]),
    ("metric", table(3, 6, 2, nan_share=0.1), None),
    ("metric", table(4, 8, 3), [1.0, -2.0, 1.0]),  # negative weight: NaN pairs
    ("ordinal", table(5, 12, 4, levels=3), None),
    ("ordinal", table(6, 10, 3, levels=4, nan_share=0.2), [2.0, 1.0, 0.5]),
    ("ordinal", [[1.0, 1.0], [1.0, 1.0], [1.0, 1.0]], None),  # all sums 0: NaN
    ("nominal", table(7, 11, 5, levels=3, nan_share=0.15), None),
    ("metric", table(8, 2, 3), None),
]


@pytest.mark.filterwarnings("ignore:.*degenerate:RuntimeWarning")
@pytest.mark.filterwarnings("ignore::UserWarning")
@pytest.mark.parametrize("scale,x,weights", CASES)
def test_gdm_equals_the_transcription(scale, x, weights):
    x = np.asarray(x, dtype=np.float64)
    w = np.ones(x.shape[1]) if weights is None else weights
    expected = transcription(x, orvandel._validation.SCALE_CODES[scale], w)
    for threads in (1, None):
        assert_same_doubles(orvandel.gdm(x, scale, weights, threads=threads), expected)


def test_worked_example_of_three_objects():
    d = orvandel.gdm([[0.0], [1.0], [2.0]], "metric")
    assert d[0, 1] == d[1, 2] == 0.5 - 1 / (2 * math.sqrt(10))
    assert d[0, 2] == 1.0 and d[0, 0] == 0.0


@pytest.mark.skipif(orvandel._library.parallel_library() is None, reason="no threaded library")
@pytest.mark.parametrize("scale", ["metric", "ordinal", "nominal"])
def test_every_thread_count_gives_the_same_bits(scale):
    x = table(9, 180, 6, levels=5, nan_share=0.05 if scale != "metric" else 0.0)
    one = orvandel.gdm(x, scale, threads=1)
    for threads in (2, 5, None):
        assert_same_doubles(orvandel.gdm(x, scale, threads=threads), one)
    assert_same_doubles(orvandel.mismatch(x, threads=3), orvandel.mismatch(x, threads=1))
