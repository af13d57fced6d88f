"""orvandel.distributed.neighbors on a LocalCluster of worker processes: the
lists of orvandel.neighbors, bit for bit, for every cut into bands and
choice of bits, and the shared cases of every host."""

import json
import logging
from pathlib import Path

import distributed
import numpy as np
import pandas as pd
import pytest

import orvandel
import orvandel.distributed as od
from clusters import SCRATCH, WAIT, same_bits

CONTRACT = Path(__file__).resolve().parents[3] / "tests" / "contract"


@pytest.fixture(scope="module")
def client():
    with distributed.LocalCluster(n_workers=3, threads_per_worker=1, processes=True,
                                  dashboard_address=":0", silence_logs=logging.CRITICAL,
                                  local_directory=SCRATCH.name) as local, \
            distributed.Client(local, set_as_default=False) as c:
        c.wait_for_workers(3, timeout=WAIT)
        yield c


def table(kind, n, m, seed):
    rng = np.random.default_rng(seed)
    x = rng.normal(size=(n, m)) * 10.0 if kind == "real" else rng.integers(0, 4, size=(n, m)).astype(float)
    if kind == "levels, missing":
        x[rng.integers(0, n, 3), rng.integers(0, m, 3)] = np.nan
    return x


# (scale, data, n, m, k, rounded, band): bands that divide n, leave a ragged
# last band, exceed n, hold one row, and the band chosen for the table.
CASES = [
    ("metric", "real", 97, 4, 5, None, 32),
    ("metric", "real", 96, 3, 95, None, 24),
    ("metric", "real", 41, 2, 3, False, 7),
    ("metric", "levels", 50, 2, 4, None, 200),
    ("metric", "real", 13, 2, 2, True, 1),
    ("metric", "real", 130, 3, 10, None, None),
    ("ordinal", "levels, missing", 97, 4, 6, None, 32),
    ("ordinal", "levels", 70, 3, 1, True, 16),
    ("nominal", "levels", 97, 5, 8, None, 30),
    ("metric", "real", 2, 3, 1, None, None),
]


@pytest.mark.parametrize("scale,data,n,m,k,rounded,band", CASES)
def test_the_lists_are_those_of_one_process(client, scale, data, n, m, k, rounded, band):
    x = table(data, n, m, seed=n * 31 + m)
    weights = None if scale == "nominal" else np.linspace(0.5, 2.0, m)
    expected = orvandel.neighbors(x, scale, k, weights=weights, rounded=rounded)
    actual = od.neighbors(x, scale, k, weights=weights, rounded=rounded, client=client, band=band,
                          progress=False)
    assert actual.method == expected.method
    assert np.array_equal(actual.index, expected.index) and actual.index.dtype == np.int64
    assert same_bits(expected.distance, actual.distance)


def test_a_dataframe_keeps_its_labels_and_warns_as_one_process(client):
    frame = pd.DataFrame(table("real", 12, 2, seed=1), index=[f"o{i}" for i in range(12)],
                         columns=["a", "b"])
    with pytest.warns(UserWarning, match='1 of 2 weights negative \\(the first: column "b"'):
        result = od.neighbors(frame, "metric", 3, weights=[1.0, -0.5], client=client, band=5)
    assert list(result.labels) == list(frame.index)
    with pytest.warns(UserWarning):
        expected = orvandel.neighbors(frame, "metric", 3, weights=[1.0, -0.5])
    assert np.array_equal(result.index, expected.index)


CASES_OF_EVERY_HOST = [case for case in json.loads((CONTRACT / "cases.json").read_text())["cases"]
                       if "dask" in case["hosts"]]


@pytest.mark.parametrize("case", CASES_OF_EVERY_HOST, ids=[case["name"] for case in CASES_OF_EVERY_HOST])
def test_the_shared_cases_come_out_as_every_host_gives_them(client, case):
    t = case["table"]
    data = {c["name"]: (pd.Series(c["values"], dtype=object, index=t["rows"]) if c["kind"] == "text" else
                        np.array([np.nan if v is None else v for v in c["values"]], dtype=float))
            for c in t["columns"]}
    x = pd.DataFrame(data, index=pd.Index(t["rows"]))
    options = dict(case["options"])
    result = od.neighbors(x, options.pop("scale"), options.pop("k"), client=client, band=2,
                          progress=False, **options)
    expect = case["expect"]
    assert result.labels.to_numpy()[result.index].tolist() == [[n for n, _ in row] for row in expect["neighbors"]]
    assert same_bits(np.array([[np.nan if d is None else d for _, d in row] for row in expect["neighbors"]]),
                     result.distance)
    assert result.method == expect["method"]


def test_bad_arguments_are_refused_before_any_work():
    x = table("real", 10, 2, seed=1)
    with pytest.raises(ValueError, match=r"k = 10 is outside 1\.\.9: each of the 10 objects has 9 others"):
        od.neighbors(x, "metric", 10)
    with pytest.raises(ValueError, match="k = 0 is outside 1..9"):
        od.neighbors(x, "metric", 0)
    with pytest.raises(TypeError, match="must be an integer, not float"):
        od.neighbors(x, "metric", 1.5)
    with pytest.raises(ValueError, match="band = 0 is outside"):
        od.neighbors(x, "metric", 2, band=0)
    with pytest.raises(ValueError, match="weights do not apply to the nominal scale"):
        od.neighbors(x, "nominal", 2, weights=[1, 1])
    with pytest.raises(ValueError, match="needs a Dask cluster"):
        od.neighbors(x, "metric", 2)
