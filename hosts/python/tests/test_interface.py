"""What the package checks before any call, how it converts its inputs, and
what it gives back."""

import io
import os
import subprocess
import sys

import numpy as np
import pandas as pd
import pytest

import orvandel
from orvandel import _library

X = np.arange(6.0).reshape(3, 2)
BIG_ROWS = np.broadcast_to(0.0, (46341, 1))  # 46341^2 cells: no memory taken
BIG_CELLS = np.broadcast_to(0.0, (2, 2**30))
LONG_SAMPLE = np.broadcast_to(0.0, (2**31,))
FRAME = pd.DataFrame({"size": [1.0, 2.0, 4.0], "name": ["alder", "birch", None]})
GRADES = pd.Categorical(["low", "high", "low"], categories=["low", "high"], ordered=True)
KINDS = pd.Categorical(["oak", "elm", "oak"])

# (call, exception, message pattern)
BAD_CALLS = {
    "1-D table": (lambda: orvandel.gdm(np.zeros(4)), ValueError, "must be 2-D"),
    "3-D table": (lambda: orvandel.mismatch(np.zeros((2, 2, 2))), ValueError, "must be 2-D"),
    "strings": (lambda: orvandel.gdm([["a", "b"]]), ValueError, "must hold numbers, not strings"),
    "text objects": (lambda: orvandel.gdm(np.array([[1, "x"]], dtype=object)), ValueError,
                     "column 1 holds 'x', which is no number; text is a category only under scale 'nominal'"),
    "text column, metric": (lambda: orvandel.gdm(FRAME), ValueError, "column 'name' holds 'alder'"),
    "text column, ordinal": (lambda: orvandel.gdm(FRAME, "ordinal"), ValueError, "column 'name' holds 'alder'"),
    "string dtype, metric": (lambda: orvandel.gdm(FRAME.astype({"name": "string"})), ValueError,
                             "column 'name' holds 'alder'"),
    "text coefficient": (lambda: orvandel.coefficient(FRAME, 0, 1, 0, "metric"), ValueError, "column 'name'"),
    "text sample": (lambda: orvandel.dominance(["a", "b"], [1.0]), ValueError, "x must hold numbers, not strings"),
    "unordered category, ordinal": (lambda: orvandel.gdm(pd.DataFrame({"kind": KINDS}), "ordinal"), ValueError,
                                    "column 'kind' is an unordered pandas Categorical, usable only with scale 'nominal'"),
    "ordered category, metric": (lambda: orvandel.gdm(pd.DataFrame({"grade": GRADES})), ValueError,
                                 "column 'grade' is an ordered pandas Categorical, usable with scale 'ordinal'"),
    "integer past double": (lambda: orvandel.gdm(np.array([[10**400], [1]], dtype=object)), ValueError,
                            "x: column 0: int too large to convert to float"),
    "dates": (lambda: orvandel.mismatch(pd.DataFrame({"d": pd.to_datetime(["2020-01-01", "2021-01-01"])})),
              ValueError, "column 'd' has dtype datetime64"),
    "unhashable objects": (lambda: _unhashable(), ValueError, "column 0: values that cannot be compared"),
    "complex": (lambda: orvandel.mismatch(np.ones((2, 2), complex)), ValueError, "not complex"),
    "cells past the limit": (lambda: orvandel.mismatch(BIG_CELLS), ValueError, "2 x 1073741824"),
    "scale name": (lambda: orvandel.gdm(X, "interval"), ValueError, "scale must be one of"),
    "scale code": (lambda: orvandel.gdm(X, 1), ValueError, "scale must be one of"),
    "weights count": (lambda: orvandel.gdm(X, weights=[1.0]), ValueError, "1 entries for 2 variables"),
    "weights 2-D": (lambda: orvandel.gdm(X, weights=[[1.0, 1.0]]), ValueError, "weights must be 1-D"),
    "weights NaN": (lambda: orvandel.gdm(X, weights=[1.0, np.nan]), ValueError, "finite"),
    "weights pd.NA": (lambda: orvandel.gdm(X, weights=pd.array([1.0, None], dtype="Float64")), ValueError, "finite"),
    "weights masked": (lambda: orvandel.gdm(X, weights=np.ma.masked_array([1.0, 2.0], mask=[0, 1])), ValueError,
                       "finite"),
    "weights text": (lambda: orvandel.gdm(X, weights=["1", "2"]), ValueError, "weights must hold numbers"),
    "weights label missing": (lambda: orvandel.gdm(FRAME[["size"]].assign(age=1), weights=pd.Series({"size": 1.0})),
                              ValueError, r"no weight for the columns \['age'\]"),
    "weights label extra": (lambda: orvandel.gdm(FRAME[["size"]], weights=pd.Series({"size": 1.0, "age": 2.0})),
                            ValueError, r"weights for no column: \['age'\]"),
    "weights labels both ways": (lambda: orvandel.gdm(X, weights=pd.Series({0: 1.0, "b": 2.0})), ValueError,
                                 r"no weight for the columns \[1\]; weights for no column: \['b'\]"),
    "weights label repeated": (lambda: orvandel.gdm(X, weights=pd.Series([1.0, 2.0], index=[0, 0])),
                               ValueError, r"weights repeat the labels \[0\]"),
    "columns repeated": (lambda: orvandel.gdm(pd.DataFrame(X, columns=["a", "a"]), weights=pd.Series({"a": 1.0})),
                         ValueError, r"the columns of x repeat the labels \['a'\]"),
    "threads negative": (lambda: orvandel.gdm(X, threads=-1), ValueError, "outside 0..4096"),
    "threads huge": (lambda: orvandel.mismatch(X, threads=2**40), ValueError, "outside 0..4096"),
    "threads float": (lambda: orvandel.gdm(X, threads=2.0), TypeError, "must be an integer"),
    "threads bool": (lambda: orvandel.gdm(X, threads=True), TypeError, "must be an integer"),
    "index too large": (lambda: orvandel.coefficient(X, 3, 0, 0, "metric"), ValueError, r"i = 3 is outside 0..2"),
    "negative index": (lambda: orvandel.coefficient(X, 0, -1, 0, "metric"), ValueError, r"l = -1"),
    "column too large": (lambda: orvandel.coefficient(X, 0, 1, 2, "metric"), ValueError, r"j = 2 is outside 0..1"),
    "index past int32": (lambda: orvandel.coefficient(X, 2**40, 0, 0, "metric"), ValueError, "outside"),
    "index float": (lambda: orvandel.coefficient(X, 1.0, 0, 0, "metric"), TypeError, "must be an integer"),
    "coefficient scale": (lambda: orvandel.coefficient(X, 0, 1, 0, "ratio"), ValueError, "scale must be"),
    "2-D sample": (lambda: orvandel.dominance(np.zeros((3, 1)), [1.0]), ValueError, r"x must be 1-D"),
    "sample past 2^53": (lambda: orvandel.dominance([2**53 + 1, 1], [1.0]), ValueError,
                         r"x: it holds the integer 9007199254740993, past 2\^53"),
    "uint64 sample past 2^53": (lambda: orvandel.dominance(np.array([2**53 + 1, 1], dtype=np.uint64), [1.0]),
                                ValueError, r"x: it holds the integer 9007199254740993, past 2\^53"),
    "UInt64 sample past 2^53": (
        lambda: orvandel.dominance([1.0], pd.Series(pd.array([None, 2**53 + 1], dtype="UInt64"))),
        ValueError, r"y: it holds the integer 9007199254740993, past 2\^53"),
    "masked sample past 2^53": (
        lambda: orvandel.dominance(np.ma.masked_array(np.array([3, 2**60 + 1]), mask=[1, 0]), [1.0]),
        ValueError, r"x: it holds the integer 1152921504606846977, past 2\^53"),
    "sample past the limit": (
        lambda: orvandel.dominance([1.0], LONG_SAMPLE), ValueError, "y has 2147483648 values, past the library's"),
    "weights, nominal": (lambda: orvandel.gdm(X, "nominal", weights=[1, 100]), ValueError,
                         "^weights do not apply to the nominal scale$"),
    "weights all 1, nominal": (lambda: orvandel.gdm(X, "nominal", weights=[1, 1]), ValueError,
                               "^weights do not apply to the nominal scale$"),
    "no columns, gdm": (lambda: orvandel.gdm(np.zeros((3, 0))), ValueError, "^x has no data columns"),
    "no columns, mismatch": (lambda: orvandel.mismatch(pd.DataFrame(index=[0, 1, 2])), ValueError,
                             "^x has no data columns"),
    "no columns and no rows": (lambda: orvandel.mismatch(np.zeros((0, 0))), ValueError, "^x has no data columns"),
    "na rule": (lambda: orvandel.gdm(X, na="drop"), ValueError, "na must be 'keep' or 'omit', not 'drop'"),
    "na omit, every row missing": (lambda: orvandel.mismatch([[np.nan, 1.0], [2.0, np.nan]], na="omit"), ValueError,
                                   '^na="omit" leaves no object: each of the 2 rows has a missing value$'),
    "column label absent": (lambda: orvandel.coefficient(FRAME[["size"]], 0, 1, "age", "metric"), ValueError,
                            "j = 'age' is no column label of x"),
    "column label repeated": (lambda: orvandel.coefficient(pd.DataFrame(X, columns=["a", "a"]), 0, 1, "a", "metric"),
                              ValueError, "j = 'a' names 2 columns of x: give its position instead"),
    "column label of an array": (lambda: orvandel.coefficient(X, 0, 1, "a", "metric"), TypeError,
                                 "j must be an integer"),
    "ordered category against numbers": (lambda: orvandel.dominance(pd.Series(GRADES), [0.0, 1.0]), ValueError,
                                         "x is an ordered Categorical: .* same categories in the same order"),
    "ordered categories of other orders": (
        lambda: orvandel.dominance(GRADES, pd.Categorical(["low"], categories=["high", "low"], ordered=True)),
        ValueError, "x is an ordered Categorical"),
    "numbers against an ordered category": (lambda: orvandel.dominance([1.0], GRADES), ValueError,
                                            "y is an ordered Categorical"),
}


def _unhashable():
    x = np.empty((2, 1), dtype=object)
    x[0, 0], x[1, 0] = [1], [2]
    return orvandel.mismatch(x)


@pytest.mark.parametrize("case", list(BAD_CALLS), ids=list(BAD_CALLS))
def test_bad_arguments_are_refused_before_any_call(monkeypatch, case):
    call, exception, message = BAD_CALLS[case]

    def no_library():
        raise AssertionError("the library was reached")

    monkeypatch.setattr(_library, "main_library", no_library)
    monkeypatch.setattr(_library, "parallel_library", no_library)
    with pytest.raises(exception, match=message):
        call()


def loadtxt(table, dtype=float):
    """numpy 1.24's loadtxt of a table with 1024 or more float64 columns (a
    few rows) gives a row-major array flagged column-major as well."""
    text = io.StringIO()
    np.savetxt(text, table, fmt="%d")
    text.seek(0)
    return np.loadtxt(text, dtype=dtype)


def unaligned(table):
    buffer = np.zeros(table.size * 8 + 1, dtype=np.uint8)
    array = np.frombuffer(buffer.data, dtype=np.float64, count=table.size, offset=1)
    array = array.reshape(table.shape, order="F")
    array[...] = table
    return array


def read_only(table):
    table = table.copy()
    table.flags.writeable = False
    return table


WIDE = np.random.default_rng(11).integers(0, 4, (3, 1100))
SMALL = np.random.default_rng(12).integers(0, 4, (7, 5))

# name: the table a layout shows (integers 0..3), the array of that layout.
LAYOUTS = {
    "both flags, row-major (loadtxt)": (WIDE, loadtxt(WIDE)),
    "both flags, integers (loadtxt)": (WIDE, loadtxt(WIDE, dtype=np.int64)),
    "both flags, in a DataFrame": (WIDE, pd.DataFrame(loadtxt(WIDE))),
    "both flags, transposed": (WIDE[:, :40].T, loadtxt(WIDE)[:, :40].T.copy(order="K")),
    "negative strides": (SMALL[::-1, ::-1], SMALL.astype(float)[::-1, ::-1]),
    "negative strides, column-major": (SMALL[::-1, ::-1], np.asfortranarray(SMALL, dtype=float)[::-1, ::-1]),
    "non-unit strides": (np.hstack([SMALL, SMALL])[::2, ::3],
                         np.asfortranarray(np.hstack([SMALL, SMALL]), dtype=float)[::2, ::3]),
    "non-unit strides, reversed": (np.hstack([SMALL, SMALL])[::2, ::-2],
                                   np.asfortranarray(np.hstack([SMALL, SMALL]), dtype=float)[::2, ::-2]),
    "zero strides": (np.tile(SMALL[:, :1], (1, 4)), np.broadcast_to(SMALL[:, :1].astype(float), (7, 4))),
    "zero row stride": (np.tile(SMALL[:1], (6, 1)), np.broadcast_to(SMALL[0].astype(float), (6, 5))),
    "one row": (SMALL[:1], SMALL[:1].astype(float)),
    "one column, strided": (SMALL[:, 2:3], SMALL.astype(float)[:, 2:3]),
    "transpose view": (SMALL.T, SMALL.astype(float).T),
    "row-major": (SMALL, np.ascontiguousarray(SMALL, dtype=float)),
    "big-endian": (SMALL, SMALL.astype(">f8")),
    "big-endian, column-major": (SMALL, np.asfortranarray(SMALL.astype(">f8"))),
    "unaligned": (SMALL, unaligned(SMALL)),
    "read-only": (SMALL, read_only(np.asfortranarray(SMALL, dtype=float))),
    "float32": (SMALL, SMALL.astype(np.float32)),
    "int8": (SMALL, SMALL.astype(np.int8)),
    "uint64, column-major": (SMALL, np.asfortranarray(SMALL.astype(np.uint64))),
    "bool": (SMALL > 1, SMALL > 1),
    "list": (SMALL, SMALL.tolist()),
    "masked": (SMALL, np.ma.masked_array(SMALL, mask=np.zeros_like(SMALL, dtype=bool))),
}

INDEX_TRIPLES = [(0, 1, 0), (1, 0, 0), (2, 0, -1), (-1, 0, 1)]

# name: a call on a table (all of its results as one array).
TABLE_CALLS = {
    "gdm metric": lambda x: orvandel.gdm(x, "metric", weights=np.arange(1.0, np.shape(x)[1] + 1), threads=1),
    "gdm ordinal": lambda x: orvandel.gdm(x, "ordinal", threads=1),
    "gdm nominal": lambda x: orvandel.gdm(x, "nominal", threads=1),
    "gdm threaded": lambda x: orvandel.gdm(x, "metric", threads=None),
    "mismatch": lambda x: orvandel.mismatch(x, threads=1),
    "mismatch threaded": lambda x: orvandel.mismatch(x, threads=None),
    "coefficient": lambda x: np.array([
        orvandel.coefficient(x, i % np.shape(x)[0], l % np.shape(x)[0], j % np.shape(x)[1], "metric")
        for i, l, j in INDEX_TRIPLES]),
}


@pytest.mark.filterwarnings("ignore:.*degenerate:RuntimeWarning")
@pytest.mark.parametrize("layout", list(LAYOUTS), ids=list(LAYOUTS))
@pytest.mark.parametrize("call", list(TABLE_CALLS), ids=list(TABLE_CALLS))
def test_any_layout_and_dtype_gives_the_same_result(call, layout):
    shown, array = LAYOUTS[layout]
    before = np.array(array, copy=True)
    expected = np.asarray(TABLE_CALLS[call](np.array(shown, dtype=np.float64, order="F")))
    got = np.asarray(TABLE_CALLS[call](array))
    assert np.array_equal(got, expected, equal_nan=True)
    assert np.array_equal(np.asarray(array), before)


SAMPLE = np.random.default_rng(13).integers(0, 9, 40).astype(float)

# name: the sample a layout shows, the array of that layout.
SAMPLE_LAYOUTS = {
    "negative stride": (SAMPLE[::-1], SAMPLE[::-1]),
    "non-unit stride": (SAMPLE[::3], SAMPLE[::3]),
    "negative non-unit stride": (SAMPLE[::-4], SAMPLE[::-4]),
    "zero stride": (np.full(9, SAMPLE[0]), np.broadcast_to(SAMPLE[0], (9,))),
    "column of a row-major table": (SAMPLE[::2], SAMPLE.reshape(20, 2)[:, 0]),
    "row of a column-major table": (SAMPLE[10:20], np.asfortranarray(SAMPLE.reshape(4, 10))[1]),
    "row of both flags (loadtxt)": (WIDE[1], loadtxt(WIDE)[1]),
    "big-endian": (SAMPLE, SAMPLE.astype(">f8")),
    "unaligned": (SAMPLE, unaligned(SAMPLE)),
    "read-only": (SAMPLE, read_only(SAMPLE)),
    "int16": (SAMPLE, SAMPLE.astype(np.int16)),
    "float32, strided": (SAMPLE[1::2], SAMPLE.astype(np.float32)[1::2]),
}

OTHER = np.random.default_rng(14).integers(0, 9, 13).astype(float)


@pytest.mark.parametrize("layout", list(SAMPLE_LAYOUTS), ids=list(SAMPLE_LAYOUTS))
def test_samples_and_weights_of_any_layout(layout):
    shown, array = SAMPLE_LAYOUTS[layout]
    shown = np.array(shown, dtype=np.float64)
    assert orvandel.dominance(array, OTHER) == orvandel.dominance(shown, OTHER)
    assert orvandel.dominance(OTHER, array) == orvandel.dominance(OTHER, shown)
    x = np.random.default_rng(15).normal(size=(6, len(shown)))
    assert np.array_equal(orvandel.gdm(x, weights=array), orvandel.gdm(x, weights=shown), equal_nan=True)


def test_dataframes_come_back_labelled():
    frame = pd.DataFrame({"a": [1, 2, 4], "b": [0.5, None, 2.0]}, index=["x", "y", "z"])
    for result in (orvandel.gdm(frame, "ordinal"), orvandel.mismatch(frame)):
        assert isinstance(result, pd.DataFrame)
        assert list(result.index) == list(result.columns) == ["x", "y", "z"]
    assert np.array_equal(orvandel.mismatch(frame).to_numpy(), orvandel.mismatch(frame.to_numpy()))
    assert orvandel.dominance(frame["a"], pd.Series([3.0, 5.0])) == orvandel.dominance([1, 2, 4], [3, 5])


def test_empty_tables_give_empty_matrices():
    assert orvandel.gdm(np.zeros((0, 3))).shape == (0, 0)
    assert orvandel.mismatch(np.zeros((0, 2))).shape == (0, 0)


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
    frame = pd.DataFrame(x, columns=["a", "b"])
    assert orvandel.coefficient(frame, 2, 0, "b", "metric") == 20.0
    assert orvandel.coefficient(frame, 2, 0, "a", "metric") == 2.0
    # An integer is a position, whatever the labels.
    assert orvandel.coefficient(pd.DataFrame(x, columns=[1, 0]), 2, 0, 0, "metric") == 2.0
    assert np.isnan(orvandel.coefficient([[np.nan], [1.0]], 0, 1, 0, "metric"))


def test_missing_library_is_named(monkeypatch, tmp_path):
    monkeypatch.setattr(_library, "_loaded", {})
    monkeypatch.setenv("ORVANDEL_LIBRARY", str(tmp_path / "liborvandel.so"))
    with pytest.raises(OSError, match="set ORVANDEL_LIBRARY"):
        orvandel.mismatch(X, threads=1)


class _Untouchable:
    def __getattr__(self, name):
        raise AssertionError(f"{name} was reached")


@pytest.mark.parametrize("call, routine", [
    (lambda: orvandel.gdm(BIG_ROWS), "fngdm"),
    (lambda: orvandel.gdm(BIG_ROWS, "ordinal", condensed=True), "fngdm"),
    (lambda: orvandel.mismatch(BIG_ROWS, condensed=True), "fng3"),
], ids=["gdm", "gdm condensed", "mismatch condensed"])
def test_rows_past_the_one_thread_routines_without_the_threaded_library(monkeypatch, call, routine):
    monkeypatch.setattr(_library, "main_library", _Untouchable)
    monkeypatch.setattr(_library, "parallel_library", lambda: None)
    with pytest.raises(ValueError, match=f"^x has too many rows for {routine}, the one-thread routine used "
                                         "without liborvandel_parallel: 46341 x 46341 = 2147488281 is past "
                                         "that routine's limit of 2147483647 on n x n"):
        call()


# 2,000,000 rows of one column: 16 MB of table, a result of 16 TB condensed
# and 32 TB square, more than any machine has.
HUGE_ROWS = np.broadcast_to(0.0, (2_000_000, 1))


@pytest.mark.skipif(_library.parallel_library() is None, reason="needs liborvandel_parallel")
@pytest.mark.parametrize("call, message", [
    (lambda: orvandel.gdm(HUGE_ROWS, "ordinal"),
     r"^orvandel: the 2000000 x 2000000 matrix needs 29802\.3 GiB, and this machine has [0-9.]+ GiB of "
     r"memory available; condensed=True needs half$"),
    (lambda: orvandel.mismatch(HUGE_ROWS, condensed=True),
     r"^orvandel: the condensed result of 2000000 rows needs 14901\.2 GiB, and this machine has [0-9.]+ GiB "
     r"of memory available$"),
], ids=["square", "condensed"])
def test_a_result_past_the_memory_available_is_refused_before_any_work(monkeypatch, call, message):
    monkeypatch.setattr(orvandel._calls, "compute", _Untouchable)
    with pytest.raises(MemoryError, match=message):
        call()


# A child whose address space is capped a GiB past what it holds once the
# package and both libraries are loaded: n = 46,341 passes every check, and
# its result (8.6 GB condensed, 17 GB square) cannot be had.
PAST_THE_OLD_CAP = """
import resource
import numpy as np
import orvandel
from orvandel import _library

assert _library.parallel_library() is not None
with open("/proc/self/status") as status:
    held = next(int(line.split()[1]) for line in status if line.startswith("VmSize:")) * 1024
resource.setrlimit(resource.RLIMIT_AS, (held + 2**30, resource.RLIM_INFINITY))
x = np.zeros((46341, 1))
calls = {
    "gdm": lambda: orvandel.gdm(x),
    "gdm condensed": lambda: orvandel.gdm(x, "ordinal", condensed=True),
    "rounded condensed": lambda: orvandel.gdm(x, condensed=True, rounded=True),
    "mismatch": lambda: orvandel.mismatch(x, threads=1),
    "mismatch condensed": lambda: orvandel.mismatch(x, condensed=True),
}
for name, call in calls.items():
    try:
        call()
        print(name, "| returned")
    except Exception as error:
        print(name, "|", type(error).__name__, error)
"""


@pytest.mark.skipif(_library.parallel_library() is None, reason="needs liborvandel_parallel")
@pytest.mark.skipif("libasan" in os.environ.get("LD_PRELOAD", ""),
                    reason="AddressSanitizer aborts where an allocation fails")
def test_rows_past_46340_are_bounded_by_memory_alone():
    child = subprocess.run([sys.executable, "-c", PAST_THE_OLD_CAP], capture_output=True, text=True,
                           timeout=300)
    assert child.returncode == 0, child.stderr
    lines = child.stdout.splitlines()
    assert len(lines) == 5, child.stdout
    for line in lines:
        assert "| MemoryError" in line, line


def test_threads_without_the_threaded_library(monkeypatch):
    monkeypatch.setattr(_library, "parallel_library", lambda: None)
    with pytest.raises(RuntimeError, match="liborvandel_parallel"):
        orvandel.gdm(X, threads=2)
    # None falls back to the one-thread routine.
    assert np.array_equal(orvandel.gdm(X), orvandel.gdm(X, threads=1))


# name: (table as given, the same table with each category as a number of
# its own and NaN for a missing value, scales it is read under)
ALL_SCALES = ("metric", "ordinal", "nominal")
CATEGORY_TABLES = {
    "object column": (
        pd.DataFrame({"kind": ["oak", "elm", "oak", None, "ash"], "n": [1, 2, 2, 3, 1]}),
        [[0, 1], [1, 2], [0, 2], [np.nan, 3], [2, 1]], ("nominal",)),
    "string dtype with pd.NA": (
        pd.DataFrame({"kind": pd.array(["oak", pd.NA, "oak", "elm"], dtype="string")}),
        [[0], [np.nan], [0], [1]], ("nominal",)),
    "text that reads as numbers": (
        pd.DataFrame({"code": pd.array(["1", "1.0", "01", "1"], dtype="string")}),
        [[0], [1], [2], [0]], ("nominal",)),
    "unordered Categorical": (
        pd.DataFrame({"kind": pd.Categorical(["elm", None, "oak", "elm"])}),
        [[0], [np.nan], [1], [0]], ("nominal",)),
    "ordered Categorical by its codes": (
        pd.DataFrame({"grade": pd.Categorical(["high", "low", None, "mid", "low"],
                                              categories=["low", "mid", "high"], ordered=True)}),
        [[2], [0], [np.nan], [1], [0]], ("ordinal", "nominal")),
    "numpy strings": (np.array([["a", "x"], ["b", "x"], ["a", "y"]]), [[0, 0], [1, 0], [0, 1]], ("nominal",)),
    "numpy objects, numbers and text": (
        np.array([[1], ["1"], [1.0], [None], [np.nan], [True]], dtype=object),
        [[0], [1], [0], [np.nan], [np.nan], [0]], ("nominal",)),
    "numpy objects, numbers only": (
        np.array([[1, None], [2.5, 3], [np.float32(4), 3]], dtype=object),
        [[1, np.nan], [2.5, 3], [4, 3]], ALL_SCALES),
    "Int64 with pd.NA": (
        pd.DataFrame({"a": pd.array([1, None, 3, 3], dtype="Int64"), "b": [0.5, 1.5, 2.5, 0.0]}),
        [[1, 0.5], [np.nan, 1.5], [3, 2.5], [3, 0]], ALL_SCALES),
    "Float64 with pd.NA": (
        pd.DataFrame({"a": pd.array([0.5, None, 2.0], dtype="Float64")}), [[0.5], [np.nan], [2.0]], ALL_SCALES),
    "boolean with pd.NA": (
        pd.DataFrame({"a": pd.array([True, None, False, True], dtype="boolean")}),
        [[1], [np.nan], [0], [1]], ALL_SCALES),
    "numpy masked array": (
        np.ma.masked_array([[1.0, 2.0], [3.0, 4.0], [5.0, 6.0]], mask=[[0, 1], [0, 0], [1, 0]]),
        [[1, np.nan], [3, 4], [np.nan, 6]], ALL_SCALES),
    "int64 past 2^53, by rank": (
        np.array([[2**53 + 1, 3], [2**53, 4], [2**53 + 2, 3], [-5, 4]]), [[2, 3], [1, 4], [3, 3], [0, 4]],
        ("ordinal", "nominal")),
    "uint64 past 2^53, by rank": (
        np.array([[2**64 - 1], [2**64 - 2], [2**64 - 1]], dtype=np.uint64), [[1], [0], [1]], ("ordinal", "nominal")),
    # 2^53 + 1 and 2^53 are one double: only the integers tell them apart.
    "uint64 one past 2^53, by rank": (
        np.array([[2**53 + 1], [2**53], [2**53 + 1], [0]], dtype=np.uint64), [[2], [1], [2], [0]],
        ("ordinal", "nominal")),
    "UInt64 one past 2^53, by rank": (
        pd.DataFrame({"id": pd.array([2**53 + 1, None, 2**53, 2**53 + 1], dtype="UInt64")}),
        [[1], [np.nan], [0], [1]], ("ordinal", "nominal")),
    "UInt64 past 2^63, by rank": (
        pd.DataFrame({"id": pd.array([2**63 + 1, 2**63, None, 2**64 - 1], dtype="UInt64"), "b": [1.0, 1.0, 2.0, 2.0]}),
        [[1, 1], [0, 1], [np.nan, 2], [2, 2]], ("ordinal", "nominal")),
    "masked int64 past 2^53, by rank": (
        np.ma.masked_array(np.array([[2**60, 7], [2**60 + 1, 7], [5, 8], [2**60, 9]]),
                           mask=[[0, 0], [0, 0], [1, 0], [0, 1]]),
        [[0, 7], [1, 7], [np.nan, 8], [0, np.nan]], ("ordinal", "nominal")),
    "masked uint64 one past 2^53, by rank": (
        np.ma.masked_array(np.array([[2**53 + 1], [2**53], [3]], dtype=np.uint64), mask=[[0], [0], [1]]),
        [[1], [0], [np.nan]], ("ordinal", "nominal")),
    "Int64 past 2^53, by rank": (
        pd.DataFrame({"id": pd.array([2**62 + 1, None, 2**62, 2**62 + 1], dtype="Int64")}),
        [[1], [np.nan], [0], [1]], ("ordinal", "nominal")),
    "Python integers past 2^53 among floats, by rank": (
        np.array([[2**53 + 1], [2**53], [0.5], [None]], dtype=object), [[2], [1], [0], [np.nan]],
        ("ordinal", "nominal")),
    "mixed dtypes": (
        pd.DataFrame({"a": [1, 2, 3], "b": [True, False, True], "c": [0.5, np.nan, 0.5]}),
        [[1, 1, 0.5], [2, 0, np.nan], [3, 1, 0.5]], ALL_SCALES),
}


@pytest.mark.filterwarnings("ignore:.*degenerate:RuntimeWarning")
@pytest.mark.parametrize("case", list(CATEGORY_TABLES), ids=list(CATEGORY_TABLES))
def test_categories_and_missing_values_read_as_numbers(case):
    x, numbers, scales = CATEGORY_TABLES[case]
    numbers = np.array(numbers, dtype=np.float64)
    for scale in scales:
        got = np.asarray(orvandel.gdm(x, scale, threads=1))
        assert np.array_equal(got, orvandel.gdm(numbers, scale, threads=1), equal_nan=True), scale
        assert np.array_equal([orvandel.coefficient(x, 0, 1, 0, scale)],
                              [orvandel.coefficient(numbers, 0, 1, 0, scale)], equal_nan=True)
    if "nominal" in scales:
        assert np.array_equal(np.asarray(orvandel.mismatch(x)), orvandel.mismatch(numbers))


def test_categories_without_pandas(monkeypatch):
    x = np.array([["oak", 1], ["elm", None], ["oak", np.nan], [None, 2.0]], dtype=object)
    with_pandas = orvandel.mismatch(x)
    monkeypatch.setattr(orvandel._categories, "_pandas", lambda: None)
    monkeypatch.setattr(orvandel._columns, "_pandas", lambda: None)
    assert np.array_equal(orvandel.mismatch(x), with_pandas)
    assert np.array_equal(with_pandas, orvandel.mismatch([[0, 1], [1, np.nan], [0, np.nan], [np.nan, 2]]))


def test_samples_take_nullable_and_ordered_values():
    x = pd.Series(pd.array([1, None, 3], dtype="Int64"))
    assert orvandel.dominance(x, [2.0]) == orvandel.dominance([1.0, np.nan, 3.0], [2.0])
    grades = pd.Series(pd.Categorical(["b", "a", None], categories=["a", "b"], ordered=True))
    others = pd.Categorical(["a", "b"], categories=["a", "b"], ordered=True)
    assert orvandel.dominance(grades, others) == orvandel.dominance([1.0, 0.0, np.nan], [0.0, 1.0])
    assert orvandel.dominance(others, grades) == orvandel.dominance([0.0, 1.0], [1.0, 0.0, np.nan])


NA_TABLE = pd.DataFrame({"a": [1.0, np.nan, 3.0, 4.0, 0.0], "b": [2.0, 1.0, None, 0.0, 1.0]},
                        index=["p", "q", "r", "s", "t"])


@pytest.mark.parametrize("call", [
    lambda x, **o: orvandel.gdm(x, **o),
    lambda x, **o: orvandel.gdm(x, "ordinal", weights=[1.0, 2.0], **o),
    lambda x, **o: orvandel.mismatch(x, **o),
], ids=["gdm metric", "gdm ordinal", "mismatch"])
def test_na_omit_drops_the_rows_with_a_missing_value(call):
    kept = NA_TABLE.loc[["p", "s", "t"]]
    expected = call(kept)
    result = call(NA_TABLE, na="omit")
    assert list(result.index) == list(result.columns) == ["p", "s", "t"]
    assert result.attrs["omitted"] == ["q", "r"]
    assert np.array_equal(result.to_numpy(), expected.to_numpy())
    condensed = call(NA_TABLE, na="omit", condensed=True)
    assert isinstance(condensed, orvandel.Distances)
    assert (condensed.labels, condensed.omitted) == (["p", "s", "t"], ["q", "r"])
    assert np.array_equal(condensed, call(kept, condensed=True))
    array = call(NA_TABLE.to_numpy(), na="omit")
    assert (array.labels, array.omitted) == ([0, 3, 4], [1, 2])
    assert np.array_equal(array, expected.to_numpy())
    # Nothing to omit: every row, and an empty list.
    whole = call(kept, na="omit")
    assert whole.attrs["omitted"] == [] and np.array_equal(whole.to_numpy(), expected.to_numpy())


def test_na_keep_is_the_default():
    with pytest.warns(RuntimeWarning, match='the first at row "q", column "a"'):
        kept = orvandel.gdm(NA_TABLE, na="keep")
    assert np.isnan(kept.to_numpy()[~np.eye(5, dtype=bool)]).all()
    assert "omitted" not in kept.attrs


def test_weights_by_label_and_by_position():
    frame = pd.DataFrame({"a": [1.0, 2.0, 4.0], "b": [0.0, 5.0, 1.0], "c": [3.0, 3.0, 1.0]})
    expected = orvandel.gdm(frame.to_numpy(), weights=[1.0, 2.0, 0.5])
    for weights in (pd.Series({"c": 0.5, "a": 1.0, "b": 2.0}), [1.0, 2.0, 0.5], np.array([1.0, 2.0, 0.5]),
                    pd.Series({"b": 2, "c": 0.5, "a": 1}).astype("Float64")):
        assert np.array_equal(orvandel.gdm(frame, weights=weights).to_numpy(), expected)
    # A numpy table's columns are labelled 0..m-1.
    assert np.array_equal(orvandel.gdm(frame.to_numpy(), weights=pd.Series([0.5, 1.0, 2.0], index=[2, 0, 1])),
                          expected)


def test_threads_zero_means_every_core():
    if orvandel.libraries().parallel is None:
        pytest.skip("no threaded library")
    x = np.random.default_rng(16).normal(size=(40, 3))
    assert np.array_equal(orvandel.gdm(x, threads=0), orvandel.gdm(x, threads=1))
    assert np.array_equal(orvandel.mismatch(x.round(), threads=0), orvandel.mismatch(x.round(), threads=1))


def test_dominance_past_two_to_the_31_pairs():
    # 65536 * 32769 = 2147549184 pairs, past 2^31 - 1: y > x in k of ny.
    nx, ny, k = 65536, 32769, 12345
    y = np.where(np.arange(ny) < k, 1.0, -1.0)
    assert orvandel.dominance(np.zeros(nx), y) == 2.0 * k / ny - 1.0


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


@pytest.mark.skipif(_library.parallel_library() is None, reason="needs liborvandel_parallel")
@pytest.mark.parametrize("threads", [1, 3, None])
def test_large_condensed_results_take_the_condensed_entries(monkeypatch, threads):
    # The pairs come from the threaded library's condensed entries, never
    # through the n x n matrix, with the matrix's bits.
    rng = np.random.default_rng(12)
    cases = [(rng.normal(size=(140, 3)), "metric", [1.0, 0.5, 2.0]),
             (rng.integers(0, 4, size=(120, 3)).astype(float), "ordinal", None),
             (rng.integers(0, 3, size=(100, 2)).astype(float), "nominal", None)]
    expected = [(orvandel.distance._condensed(orvandel.gdm(x, s, weights=w)),
                 orvandel.distance._condensed(orvandel.mismatch(x))) for x, s, w in cases]
    monkeypatch.setattr(orvandel.distance, "_distance_matrix", lambda n: pytest.fail("the matrix was made"))
    for (x, s, w), (gdm, mismatch) in zip(cases, expected):
        assert np.array_equal(orvandel.gdm(x, s, weights=w, condensed=True, threads=threads), gdm, equal_nan=True)
        assert np.array_equal(orvandel.mismatch(x, condensed=True, threads=threads), mismatch)
