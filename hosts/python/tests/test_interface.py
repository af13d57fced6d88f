"""What the package checks before any call, how it converts its inputs, and
what it gives back."""

import numpy as np
import pandas as pd
import pytest

import orvandel
from orvandel import _library

X = np.arange(6.0).reshape(3, 2)
BIG_ROWS = np.broadcast_to(0.0, (46341, 1))  # 46341^2 cells: no memory taken
BIG_CELLS = np.broadcast_to(0.0, (2, 2**30))

# (call, exception, message pattern)
BAD_CALLS = {
    "1-D table": (lambda: orvandel.gdm(np.zeros(4)), ValueError, "must be 2-D"),
    "3-D table": (lambda: orvandel.mismatch(np.zeros((2, 2, 2))), ValueError, "must be 2-D"),
    "strings": (lambda: orvandel.gdm([["a", "b"]]), ValueError, "must hold numbers, not strings"),
    "text objects": (lambda: orvandel.gdm(np.array([[1, "x"]], dtype=object)), ValueError, "must hold numbers"),
    "complex": (lambda: orvandel.mismatch(np.ones((2, 2), complex)), ValueError, "not complex"),
    "rows past the limit": (lambda: orvandel.gdm(BIG_ROWS), ValueError, "46341 x 46341 = 2147488281"),
    "cells past the limit": (lambda: orvandel.mismatch(BIG_CELLS), ValueError, "2 x 1073741824"),
    "scale name": (lambda: orvandel.gdm(X, "interval"), ValueError, "scale must be one of"),
    "scale code": (lambda: orvandel.gdm(X, 1), ValueError, "scale must be one of"),
    "weights count": (lambda: orvandel.gdm(X, weights=[1.0]), ValueError, "1 entries for 2 variables"),
    "weights 2-D": (lambda: orvandel.gdm(X, weights=[[1.0, 1.0]]), ValueError, "weights must be 1-D"),
    "weights NaN": (lambda: orvandel.gdm(X, weights=[1.0, np.nan]), ValueError, "finite"),
    "threads 0": (lambda: orvandel.gdm(X, threads=0), ValueError, "outside 1..4096"),
    "threads huge": (lambda: orvandel.mismatch(X, threads=2**40), ValueError, "outside 1..4096"),
    "threads float": (lambda: orvandel.gdm(X, threads=2.0), TypeError, "must be an integer"),
    "threads bool": (lambda: orvandel.gdm(X, threads=True), TypeError, "must be an integer"),
    "index too large": (lambda: orvandel.coefficient(X, 3, 0, 0, "metric"), ValueError, r"i = 3 is outside 0..2"),
    "negative index": (lambda: orvandel.coefficient(X, 0, -1, 0, "metric"), ValueError, r"l = -1"),
    "column too large": (lambda: orvandel.coefficient(X, 0, 1, 2, "metric"), ValueError, r"j = 2 is outside 0..1"),
    "index past int32": (lambda: orvandel.coefficient(X, 2**40, 0, 0, "metric"), ValueError, "outside"),
    "index float": (lambda: orvandel.coefficient(X, 1.0, 0, 0, "metric"), TypeError, "must be an integer"),
    "coefficient scale": (lambda: orvandel.coefficient(X, 0, 1, 0, "ratio"), ValueError, "scale must be"),
    "2-D sample": (lambda: orvandel.dominance(np.zeros((3, 1)), [1.0]), ValueError, r"x must be 1-D"),
    "pairs past the limit": (
        lambda: orvandel.dominance(BIG_ROWS[:, 0], BIG_ROWS[:, 0]), ValueError, "2147488281"),
}


@pytest.mark.parametrize("case", list(BAD_CALLS), ids=list(BAD_CALLS))
def test_bad_arguments_are_refused_before_any_call(monkeypatch, case):
    call, exception, message = BAD_CALLS[case]

    def no_library():
        raise AssertionError("the library was reached")

    monkeypatch.setattr(_library, "main_library", no_library)
    monkeypatch.setattr(_library, "parallel_library", no_library)
    with pytest.raises(exception, match=message):
        call()


def test_any_layout_and_dtype_gives_the_same_result():
    rng = np.random.default_rng(3)
    base = rng.integers(0, 4, (9, 6))
    reference = orvandel.gdm(np.asfortranarray(base, dtype=np.float64), "ordinal", threads=1)
    kept = base.copy()
    for x in (base, base.astype(np.int8), base.astype(np.float32), base.tolist(),
              np.ascontiguousarray(base, dtype=np.float64)):
        assert np.array_equal(orvandel.gdm(x, "ordinal", threads=1), reference)
    assert np.array_equal(base, kept)
    # A strided, reversed view is read as the table it shows.
    view = np.asfortranarray(np.hstack([base, base]).astype(float))[::2, ::-2]
    assert np.array_equal(orvandel.gdm(view, "ordinal", threads=1),
                          orvandel.gdm(np.array(view), "ordinal", threads=1))


def test_dataframes_come_back_labelled():
    frame = pd.DataFrame({"a": [1, 2, 4], "b": [0.5, None, 2.0]}, index=["x", "y", "z"])
    for result in (orvandel.gdm(frame, "ordinal"), orvandel.mismatch(frame)):
        assert isinstance(result, pd.DataFrame)
        assert list(result.index) == list(result.columns) == ["x", "y", "z"]
    assert np.array_equal(orvandel.mismatch(frame).to_numpy(), orvandel.mismatch(frame.to_numpy()))
    assert orvandel.dominance(frame["a"], pd.Series([3.0, 5.0])) == orvandel.dominance([1, 2, 4], [3, 5])


def test_empty_tables_give_empty_matrices():
    assert orvandel.gdm(np.zeros((0, 3))).shape == (0, 0)
    assert orvandel.mismatch(np.zeros((0, 0))).shape == (0, 0)


COEFFICIENTS = [
    # values of objects 0 and 1, i, l, scale, coefficient
    ((3.0, 5.0), 0, 1, "metric", -2.0),
    ((3.0, 5.0), 0, 1, "ordinal", -1.0),
    ((3.0, 5.0), 1, 0, "metric", 2.0),
    ((3.0, 5.0), 1, 0, "ordinal", 1.0),
    ((3.0, 5.0), 1, 0, "nominal", -1.0),
    ((5.0, 5.0), 0, 1, "nominal", 1.0),
    ((5.0, 5.0), 0, 1, "ordinal", 0.0),
    ((np.nan, 5.0), 0, 1, "ordinal", -1.0),
    ((np.nan, 5.0), 1, 0, "nominal", -1.0),
    ((np.inf, -np.inf), 0, 1, "metric", np.inf),
]


@pytest.mark.parametrize("values,i,l,scale,expected", COEFFICIENTS)
def test_coefficient_counts_from_zero(values, i, l, scale, expected):
    assert orvandel.coefficient(np.array(values).reshape(2, 1), i, l, 0, scale) == expected


def test_coefficient_reads_the_right_column():
    x = np.array([[1.0, 10.0], [2.0, 20.0], [3.0, 30.0]])
    assert orvandel.coefficient(x, 2, 0, 1, "metric") == 20.0
    assert np.isnan(orvandel.coefficient([[np.nan], [1.0]], 0, 1, 0, "metric"))


def test_missing_library_is_named(monkeypatch, tmp_path):
    monkeypatch.setattr(_library, "_loaded", {})
    monkeypatch.setenv("ORVANDEL_LIBRARY", str(tmp_path / "liborvandel.so"))
    with pytest.raises(OSError, match="set ORVANDEL_LIBRARY"):
        orvandel.mismatch(X, threads=1)


def test_threads_without_the_threaded_library(monkeypatch):
    monkeypatch.setattr(_library, "parallel_library", lambda: None)
    with pytest.raises(RuntimeError, match="liborvandel_parallel"):
        orvandel.gdm(X, threads=2)
    # None falls back to the one-thread routine.
    assert np.array_equal(orvandel.gdm(X), orvandel.gdm(X, threads=1))


def test_arrays_whose_doubles_are_not_aligned_are_copied_before_the_call():
    # Views into byte buffers at an odd offset, as a transport may hand over.
    def unaligned(values, order):
        values = np.asarray(values, dtype=np.float64, order=order)
        buffer = bytearray(values.nbytes + 1)
        view = np.frombuffer(buffer, dtype=np.float64, offset=1, count=values.size)
        view = view.reshape(values.shape, order=order)
        view[...] = values
        assert not view.flags.aligned
        return view

    rng = np.random.default_rng(8)
    x, w = rng.normal(size=(9, 3)), rng.uniform(0.5, 2.0, 3)
    expected = orvandel.gdm(x, "metric", weights=w)
    assert np.array_equal(orvandel.gdm(unaligned(x, "F"), "metric", weights=unaligned(w, "C")), expected)
    assert np.array_equal(orvandel.mismatch(unaligned(np.round(x), "C")), orvandel.mismatch(np.round(x)))
    assert orvandel.dominance(unaligned(x[:, 0], "C"), x[:, 1]) == orvandel.dominance(x[:, 0], x[:, 1])
