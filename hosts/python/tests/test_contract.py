"""The cases that every host shares (tests/contract/cases.json), run
through the package, and its message texts held to the shared ones."""

import json
import math
import warnings
from pathlib import Path

import numpy as np
import pandas as pd
import pytest

import orvandel
from orvandel import _messages

CONTRACT = Path(__file__).resolve().parents[3] / "tests" / "contract"
CASES = [case for case in json.loads((CONTRACT / "cases.json").read_text())["cases"] if "python" in case["hosts"]]


def frame(table):
    data = {}
    for column in table["columns"]:
        values = column["values"]
        if column["kind"] == "number":
            data[column["name"]] = np.array([np.nan if v is None else v for v in values], dtype=np.float64)
        elif column["kind"] == "integer":
            # int64, or pandas' nullable Int64 where one is missing
            data[column["name"]] = (pd.array(values, dtype="Int64") if None in values
                                    else np.array(values, dtype=np.int64))
        elif column["kind"] == "text":
            data[column["name"]] = pd.Series(values, dtype=object, index=table["rows"])
        else:
            data[column["name"]] = pd.Categorical(values, categories=column["levels"], ordered=True)
    return pd.DataFrame(data, index=pd.Index(table["rows"]))


def run(case):
    x = frame(case["table"])
    options = dict(case["options"])
    measure = case["measure"]
    if measure == "gdm":
        return orvandel.gdm(x, options.pop("scale"), **options)
    if measure == "mismatch":
        return orvandel.mismatch(x, **options)
    if measure == "dominance":
        return orvandel.dominance(x[options["x"]], x[options["y"]])
    if measure == "neighbors":
        return orvandel.neighbors(x, options.pop("scale"), options.pop("k"), **options)
    rows = case["table"]["rows"]
    return orvandel.coefficient(x, rows.index(options["i"]), rows.index(options["l"]), options["j"],
                                options["scale"])


def same_doubles(result, expected):
    expected = np.array([[math.nan if v is None else v for v in row] for row in expected])
    return result.shape == expected.shape and np.array_equal(result, expected, equal_nan=True)


@pytest.mark.parametrize("case", CASES, ids=[case["name"] for case in CASES])
def test_the_shared_case(case):
    expect = case["expect"]
    if "error" in expect:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            with pytest.raises(ValueError) as error:
                run(case)
        assert expect["error"] in str(error.value)
        return
    with warnings.catch_warnings(record=True) as record:
        warnings.simplefilter("always")
        result = run(case)
    assert [str(w.message) for w in record] == [w.replace("{na_omit}", _messages.NA_OMIT).replace("{rounded}", _messages.ROUNDED)
                                          for w in expect["warnings"]]
    if case["measure"] in ("dominance", "coefficient"):
        assert result == expect["result"]
        return
    if case["measure"] == "neighbors":
        assert list(result.labels) == expect["labels"]
        assert result.labels.to_numpy()[result.index].tolist() == [[n for n, _ in row] for row in expect["neighbors"]]
        assert same_doubles(result.distance, [[d for _, d in row] for row in expect["neighbors"]])
        assert result.method == expect["method"]
        assert result.omitted == expect.get("omitted")
        return
    assert same_doubles(result.to_numpy(), expect["result"])
    assert list(result.index) == expect["labels"]
    assert result.attrs.get("omitted") == expect.get("omitted")


def test_the_messages_are_the_shared_ones():
    assert _messages.TEXTS == json.loads((CONTRACT / "messages.json").read_text())
