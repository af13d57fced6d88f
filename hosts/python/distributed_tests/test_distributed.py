"""orvandel.distributed on a LocalCluster of worker processes: the bits of
orvandel.gdm / orvandel.mismatch for every block cut, a worker killed while
the job runs, and the errors a user meets first."""

import concurrent.futures
import logging
import os
import signal
import socket
import time
import warnings

import dask
import distributed
import numpy as np
import pandas as pd
import pytest
import zarr

import orvandel
import orvandel.distributed as od
from clusters import SCRATCH, WAIT, same_bits
from gates import Gate


def cluster(**options):
    # The workers' scratch space is the test's own, not the machine's.
    return distributed.LocalCluster(n_workers=3, threads_per_worker=1, processes=True,
                                    dashboard_address=":0", silence_logs=logging.CRITICAL,
                                    local_directory=SCRATCH.name,
                                    **options)


@pytest.fixture(scope="module")
def client():
    with cluster() as local, distributed.Client(local, set_as_default=False) as c:
        c.wait_for_workers(3, timeout=WAIT)
        yield c


def table(kind, n, m, seed):
    rng = np.random.default_rng(seed)
    if kind == "real":
        x = rng.normal(size=(n, m)) * 10.0
    elif kind == "levels":  # ties everywhere, the case ordinal and nominal are for
        x = rng.integers(0, 4, size=(n, m)).astype(np.float64)
    if n * m:
        x[rng.integers(0, n, 3), rng.integers(0, m, 3)] = np.nan
    return x


# (scale, data, n, m, block): blocks that divide n, leave a ragged last block,
# exceed n, are a single row, and the block chosen for the table.
CASES = [
    ("metric", "real", 97, 4, 32),
    ("metric", "real", 96, 3, 24),
    ("metric", "levels", 41, 2, 7),
    ("metric", "real", 50, 2, 200),
    ("metric", "real", 13, 2, 1),
    ("metric", "real", 130, 3, None),
    ("ordinal", "levels", 97, 4, 32),
    ("ordinal", "real", 70, 3, 16),
    ("nominal", "levels", 97, 5, 32),
    ("nominal", "levels", 70, 3, 9),
    ("metric", "real", 1, 3, None),
    ("metric", "real", 0, 3, None),
]


@pytest.mark.parametrize("scale,data,n,m,block", CASES)
def test_gdm_has_the_bits_of_orvandel_gdm(client, scale, data, n, m, block):
    x = table(data, n, m, seed=n * 31 + m)
    weights = None if scale == "nominal" else np.linspace(0.5, 2.0, m)
    expected = orvandel.gdm(x, scale, weights=weights)
    actual = od.gdm(x, scale, weights=weights, client=client, block=block, progress=False)
    assert same_bits(expected, actual)


def test_negative_weights_give_the_nan_cells_of_orvandel_gdm(client):
    x = table("real", 60, 3, seed=5)
    x[~np.isfinite(x)] = 1.0
    weights = [1.0, -3.0, 0.5]  # negative self-sums: some products of two are negative
    expected = orvandel.gdm(x, "metric", weights=weights)
    assert np.isnan(expected).any() and not np.isnan(expected).all()
    assert same_bits(expected, od.gdm(x, "metric", weights=weights, client=client, block=16,
                                      progress=False))


@pytest.mark.parametrize("call", [
    lambda x, **o: od.gdm(x, "metric", **o), lambda x, **o: od.gdm(x, "nominal", **o),
    lambda x, **o: od.mismatch(x, **o)])
def test_tables_without_columns_are_refused_as_by_orvandel_gdm(client, call):
    with pytest.raises(ValueError, match="^x has no data columns"):
        call(np.zeros((30, 0)), client=client, block=8, progress=False)


def test_nominal_weights_are_refused_as_by_orvandel_gdm(client):
    with pytest.raises(ValueError, match="^weights do not apply to the nominal scale$"):
        od.gdm(table("levels", 10, 2, seed=1), "nominal", weights=[1.0, 2.0], client=client, progress=False)


@pytest.mark.parametrize("n,m,block", [(97, 5, 32), (64, 3, 64), (20, 4, 3)])
def test_mismatch_has_the_bits_of_orvandel_mismatch(client, n, m, block):
    x = table("levels", n, m, seed=n + m)
    assert same_bits(orvandel.mismatch(x), od.mismatch(x, client=client, block=block,
                                                       progress=False))


def test_tables_and_weights_are_read_as_orvandel_gdm_reads_them(client):
    # Text categories, weights matched by label, and integers past 2^53,
    # which the ordinal scale reads by rank.
    frame = pd.DataFrame({"kind": ["oak", "elm", None, "oak", "ash", "elm"],
                          "id": np.array([2**53 + 1, 2**53, 7, 2**53 + 1, 2**53 + 2, 0]),
                          "grade": [1, 3, 2, 2, 3, 1]})
    weights = pd.Series({"grade": 2.0, "id": 0.5})
    numbers = frame[["id", "grade"]]
    assert same_bits(orvandel.gdm(numbers, "ordinal", weights=weights).to_numpy(),
                     od.gdm(numbers, "ordinal", weights=weights, client=client, block=4,
                            progress=False).to_numpy())
    for expected, actual in (
            (orvandel.gdm(frame, "nominal"), od.gdm(frame, "nominal", client=client, block=4,
                                                    progress=False)),
            (orvandel.mismatch(frame), od.mismatch(frame, client=client, block=4, progress=False))):
        assert same_bits(expected.to_numpy(), actual.to_numpy())


def test_a_dataframe_gives_a_labelled_dataframe(client):
    frame = pd.DataFrame(table("real", 12, 2, seed=1), index=[f"o{i}" for i in range(12)])
    result = od.gdm(frame, client=client, block=5)  # with the progress bar
    assert list(result.index) == list(frame.index) == list(result.columns)
    assert same_bits(orvandel.gdm(frame).to_numpy(), result.to_numpy())


@pytest.mark.parametrize("measure,scale,block", [("gdm", "metric", 25), ("gdm", "ordinal", 100),
                                                 ("gdm", "nominal", 30), ("mismatch", None, 25)])
def test_zarr_store_holds_the_matrix_and_is_marked_complete(client, tmp_path, measure, scale, block):
    x = table("levels" if scale != "metric" else "real", 83, 3, seed=9)
    path = tmp_path / "d.zarr"
    if measure == "gdm":
        expected = orvandel.gdm(x, scale)
        view = od.gdm(x, scale, client=client, out=path, block=block, progress=False)
    else:
        expected = orvandel.mismatch(x)
        view = od.mismatch(x, client=client, out=str(path), block=block, progress=False)
    assert view.chunksize == (min(block, 83),) * 2
    assert same_bits(expected, view.compute())
    assert zarr.open_group(str(path), mode="r").attrs["orvandel"]["complete"] is True
    assert same_bits(expected, od.open_matrix(path).compute())


@pytest.mark.parametrize("n", [0, 1])
def test_zarr_store_of_no_pairs(client, tmp_path, n):
    view = od.gdm(table("real", n, 2, seed=1), client=client, out=tmp_path / "d.zarr")
    assert same_bits(np.zeros((n, n)), view.compute())
    assert od.open_matrix(tmp_path / "d.zarr").shape == (n, n)


def test_existing_store_is_replaced_only_when_asked(client, tmp_path):
    path = tmp_path / "d.zarr"
    first, second = table("real", 20, 2, seed=1), table("real", 30, 2, seed=2)
    od.gdm(first, client=client, out=path, block=8, progress=False)
    with pytest.raises(FileExistsError, match="pass overwrite=True"):
        od.gdm(second, client=client, out=path, progress=False)
    assert same_bits(orvandel.gdm(first), od.open_matrix(path).compute())
    view = od.gdm(second, client=client, out=path, block=8, overwrite=True, progress=False)
    assert same_bits(orvandel.gdm(second), view.compute())


def test_a_folder_that_is_no_zarr_array_is_never_replaced(client, tmp_path):
    keep = tmp_path / "results"
    keep.mkdir()
    (keep / "notes.txt").write_text("mine")
    with pytest.raises(FileExistsError, match="not a Zarr store"):
        od.gdm(table("real", 10, 2, seed=1), client=client, out=keep, overwrite=True,
               progress=False)
    assert (keep / "notes.txt").read_text() == "mine"


def test_bad_out_is_refused(client, tmp_path):
    x = table("real", 10, 2, seed=1)
    a_file = tmp_path / "file"
    a_file.write_text("")
    with pytest.raises(TypeError, match="out must be None or the path"):
        od.gdm(x, client=client, out=42)
    with pytest.raises(FileExistsError, match="is a file"):
        od.gdm(x, client=client, out=a_file)
    with pytest.raises(OSError, match="cannot create the Zarr store"):
        od.gdm(x, client=client, out=a_file / "d.zarr")
    with pytest.raises(ValueError, match="every worker can reach"):
        od.gdm(x, client=client, out="memory://d.zarr")


def test_bad_arguments_are_refused_before_any_work(client):
    x = table("real", 10, 2, seed=1)
    with pytest.raises(ValueError, match="block = 0 is outside"):
        od.gdm(x, client=client, block=0)
    with pytest.raises(TypeError, match="block must be an integer"):
        od.mismatch(x, client=client, block=2.5)
    with pytest.raises(ValueError, match="scale must be one of"):
        od.gdm(x, "interval", client=client)
    with pytest.raises(ValueError, match="1 entries for 2 variables"):
        od.gdm(x, weights=[1.0], client=client)
    with pytest.raises(TypeError, match="client must be"):
        od.gdm(x, client=3)


def test_no_client_is_a_clear_error():
    with pytest.raises(ValueError, match="needs a Dask cluster"):
        od.gdm(table("real", 5, 2, seed=1))


def test_unreachable_scheduler_is_a_clear_error():
    with socket.socket() as probe:  # a port that nothing listens on
        probe.bind(("127.0.0.1", 0))
        port = probe.getsockname()[1]
    with dask.config.set({"distributed.comm.timeouts.connect": "1s"}):
        with pytest.raises(OSError, match=f"cannot reach the Dask scheduler at tcp://127.0.0.1:{port}"):
            od.gdm(table("real", 5, 2, seed=1), client=f"tcp://127.0.0.1:{port}")


@pytest.mark.parametrize("measure", ["gdm", "mismatch"])
def test_a_failed_job_raises_and_leaves_the_store_incomplete(tmp_path, measure):
    # Workers that cannot load the library: the check before the first task
    # names each of them.
    with cluster(env={"ORVANDEL_PARALLEL_LIBRARY": str(tmp_path / "missing.so")}) as local, \
            distributed.Client(local, set_as_default=False) as c:
        path = tmp_path / "d.zarr"
        call = od.gdm if measure == "gdm" else od.mismatch
        with pytest.raises(od.WorkerError, match=r"worker tcp://127\.0\.0\.1:\d+ cannot load .*missing\.so"):
            call(table("real", 40, 2, seed=1), client=c, out=path, block=10, progress=False)
    marker = zarr.open_group(str(path), mode="r").attrs["orvandel"]
    assert marker["complete"] is False and "missing.so" in marker["error"]
    with pytest.raises(ValueError, match="incomplete"):
        od.open_matrix(path)


def wait_for(condition, what):
    deadline = time.monotonic() + WAIT
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.01)
    raise AssertionError(f"waited {WAIT} s for {what}")


@pytest.mark.parametrize("out", [False, True], ids=["numpy", "zarr"])
def test_a_worker_killed_while_the_job_runs_changes_no_bit(tmp_path, out):
    # The blocks held until the worker is killed, so the job is still
    # running then and the killed worker takes some with it.
    x = table("real", 2400, 8, seed=12)
    expected = orvandel.gdm(x, "metric")
    with cluster() as local, distributed.Client(local, set_as_default=False) as c:
        c.wait_for_workers(3, timeout=WAIT)
        pids = c.run(os.getpid)
        path = tmp_path / "d.zarr" if out else None
        pool = concurrent.futures.ThreadPoolExecutor(1)
        try:
            with Gate(c) as gate:
                job = pool.submit(od.gdm, x, "metric", client=c, out=path, block=150,
                                  progress=False)

                def busy_worker():
                    for worker, keys in c.processing().items():
                        if any("-block-" in str(k) for k in keys):
                            return worker
                    return None

                victim = wait_for(busy_worker, "a worker computing a block")
                assert not job.done()
                os.kill(pids[victim], signal.SIGKILL)
                gate.open()
                result = job.result(timeout=WAIT)
        finally:
            pool.shutdown(wait=False)
        wait_for(lambda: victim not in c.scheduler_info()["workers"], "the scheduler to drop the worker")
        if out:
            result = result.compute()
    assert same_bits(expected, result)


def test_a_table_past_a_megabyte_gives_no_warning(client):
    # Dask warns of large objects in a task; the table's is meant to be there.
    x = np.random.default_rng(5).integers(1, 6, size=(2000, 80)).astype(np.float64)
    assert x.nbytes > 1 << 20
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        d = od.gdm(x, "ordinal", client=client, progress=False)
    assert same_bits(orvandel.gdm(x, "ordinal"), d)


@pytest.mark.parametrize("scale,data", [("metric", "real"), ("ordinal", "levels")])
@pytest.mark.parametrize("block", [None, 7, 64])
def test_rounded_has_the_bits_of_orvandel_gdm_rounded(client, scale, data, block):
    x = table(data, 150, 4, 31)
    if scale == "metric":
        x = np.nan_to_num(x)  # a NaN would make every metric cell NaN
    w = [0.3, 1.0 / 6.0, 0.7, 1.7]
    expected = orvandel.gdm(x, scale, w, rounded=True)
    assert same_bits(expected, od.gdm(x, scale, w, client=client, block=block, rounded=True,
                                      progress=False))
