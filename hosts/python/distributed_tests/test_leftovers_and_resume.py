"""Nothing left behind by a client that died, resumed jobs computing only
what is missing, what a store keeps of its computation, and the client's
memory for a numpy result."""

import re
import shutil
import signal
import subprocess
import sys
import textwrap

import numpy as np
import pandas as pd
import pytest

import orvandel
import orvandel.distributed as od
from orvandel import _distributed_matrix as jobs
from orvandel import _distributed_store as _store
from clusters import KINDS, cluster, end, log_file, same_bits, start_worker, wait_for
from gates import Gate
from test_completion import SLOW, idle, interrupted, run, table


def input_plugins(client):
    def names(dask_scheduler):
        return [n for n in dask_scheduler.worker_plugins if str(n).startswith("orvandel-inputs")]

    return client.run_on_scheduler(names)


def worker_inputs(client):
    def names(dask_worker):
        return [n for n in dask_worker.plugins if str(n).startswith("orvandel-inputs")]

    return sorted(n for held in client.run(names).values() for n in held)


@pytest.mark.parametrize("kind", KINDS)
def test_the_inputs_of_a_client_that_died_are_removed(tmp_path, kind):
    with cluster(kind) as (client, _):
        # Another process runs a job, held on the workers, and is killed
        # while it runs.
        script = textwrap.dedent(f"""
            import numpy as np, orvandel.distributed as od
            x = np.random.default_rng(1).normal(size=(600, 4))
            od.gdm(x, client={client.scheduler.address!r}, out={str(tmp_path / 'd.zarr')!r},
                   block=100, progress=False)
        """)
        log = log_file(f"dying-client-{tmp_path.name}")
        with Gate(client):
            dying = subprocess.Popen([sys.executable, "-c", script], stdout=log, stderr=log,
                                     stdin=subprocess.DEVNULL)
            try:
                wait_for(lambda: input_plugins(client) or dying.poll() is not None, "its inputs")
                assert dying.poll() is None
                end(dying, signal.SIGKILL)
            finally:
                end(dying, signal.SIGKILL)
                log.close()
        left = input_plugins(client)
        assert len(left) == 1 and worker_inputs(client)
        assert od.cleanup(client) == left
        assert input_plugins(client) == [] and worker_inputs(client) == []
        assert od.cleanup(client) == []


@pytest.mark.parametrize("kind", KINDS)
def test_a_later_job_removes_the_leftovers_and_leaves_none_of_its_own(tmp_path, kind):
    with cluster(kind) as (client, _):
        script = textwrap.dedent(f"""
            import numpy as np, orvandel.distributed as od
            x = np.random.default_rng(1).normal(size=(600, 4))
            od.gdm(x, client={client.scheduler.address!r}, block=100, progress=False)
        """)
        log = log_file(f"dying-client-{tmp_path.name}")
        with Gate(client):
            dying = subprocess.Popen([sys.executable, "-c", script], stdout=log, stderr=log,
                                     stdin=subprocess.DEVNULL)
            try:
                wait_for(lambda: input_plugins(client) or dying.poll() is not None, "its inputs")
                assert dying.poll() is None
            finally:
                end(dying, signal.SIGKILL)
                log.close()
        x = table(40, 2, 1)
        assert same_bits(orvandel.gdm(x), od.gdm(x, client=client, block=8, progress=False))
        assert input_plugins(client) == [] and worker_inputs(client) == []


@pytest.fixture(scope="module")
def client():
    with cluster("local") as (c, _):
        yield c


def confirmations(path):
    folder = next((path / "confirmed").iterdir())
    return {entry.name: entry.stat().st_mtime_ns for entry in folder.iterdir()}


def test_resume_computes_only_the_tasks_not_confirmed(client, tmp_path):
    path = tmp_path / "d.zarr"
    x = table(SLOW["n"], SLOW["m"], 7)
    interrupted(client, lambda: run(client, path, x), path)
    wait_for(lambda: idle(client), "the interrupted tasks to end")
    before = confirmations(path)
    assert before
    view = run(client, path, x, resume=True)
    assert same_bits(orvandel.gdm(x), view.compute())
    after = confirmations(path)
    assert {name: after[name] for name in before} == before and len(after) > len(before)
    # Once complete, resuming computes nothing.
    assert same_bits(orvandel.gdm(x), run(client, path, x, resume=True).compute())
    assert confirmations(path) == after


def test_resume_starts_a_job_where_there_is_none(client, tmp_path):
    x = table(30, 2, 1)
    view = od.gdm(x, client=client, out=tmp_path / "d.zarr", block=8, resume=True, progress=False)
    assert same_bits(orvandel.gdm(x), view.compute())


@pytest.mark.parametrize("rounded", [False, True])
def test_resume_continues_only_a_store_of_the_same_mode(client, tmp_path, rounded):
    x = table(30, 2, 1)
    path = tmp_path / "d.zarr"
    od.gdm(x, client=client, out=path, block=8, rounded=rounded, progress=False)
    assert _store.marker_of(path.absolute())["rounded"] is rounded
    with pytest.raises(od.StoreError, match="rounded differ"):
        od.gdm(x, client=client, out=path, block=8, resume=True, rounded=not rounded,
               progress=False)
    view = od.gdm(x, client=client, out=path, block=8, resume=True, rounded=rounded,
                  progress=False)
    assert same_bits(orvandel.gdm(x, rounded=rounded), view.compute())


def test_resume_and_overwrite_need_each_their_own_call(client, tmp_path):
    x = table(10, 2, 1)
    with pytest.raises(ValueError, match="pass one of them"):
        od.gdm(x, client=client, out=tmp_path / "d.zarr", resume=True, overwrite=True)
    with pytest.raises(ValueError, match="needs out="):
        od.gdm(x, client=client, resume=True)


def test_the_store_keeps_labels_scale_weights_and_version(client, tmp_path):
    frame = pd.DataFrame({"a": [1.0, 2.0, 4.0, 8.0], "b": [3.0, 1.0, 0.0, 2.0]},
                         index=pd.Index(["p", "q", "r", "s"], name="plot"))
    weights = pd.Series({"b": 0.1, "a": 2.0})
    path = tmp_path / "d.zarr"
    od.gdm(frame, "ordinal", weights=weights, client=client, out=path, block=2, progress=False)
    stored = od.open_matrix(path, labelled=True)
    assert list(stored.rows) == ["p", "q", "r", "s"] and stored.rows.name == "plot"
    assert stored.measure == "gdm" and stored.scale == "ordinal"
    assert stored.weights.to_dict() == {"a": 2.0, "b": 0.1}
    assert stored.version == orvandel.__version__
    expected = orvandel.gdm(frame, "ordinal", weights=weights)
    assert same_bits(expected.to_numpy(), stored.matrix.compute())
    unlabelled = od.mismatch(np.array([[1.0], [2.0]]), client=client, out=tmp_path / "m.zarr",
                             progress=False)
    stored = od.open_matrix(tmp_path / "m.zarr", labelled=True)
    assert stored.rows is None and stored.measure == "mismatch" and stored.scale is None
    assert same_bits(unlabelled.compute(), stored.matrix.compute())


@pytest.mark.parametrize("make", ["array of an earlier format", "group without marker",
                                  "incomplete", "no array", "nothing"])
def test_open_matrix_refuses_what_no_job_completed(tmp_path, make):
    import zarr

    path = tmp_path / "d.zarr"
    if make == "array of an earlier format":
        array = zarr.open_array(str(path), mode="w", shape=(2, 2), dtype="f8")
        array.attrs["orvandel"] = {"complete": True}
    elif make == "group without marker":
        zarr.open_group(str(path), mode="w")
    elif make in ("incomplete", "no array"):
        group = zarr.open_group(str(path), mode="w")
        group.attrs["orvandel"] = {"complete": make != "incomplete", "job": "a", "n": 2}
        if make == "incomplete":
            group.create("a", shape=(2, 2), dtype="f8")
    error = FileNotFoundError if make == "nothing" else od.StoreError
    with pytest.raises(error):
        od.open_matrix(path)


def test_a_numpy_result_larger_than_the_clients_memory_is_refused(monkeypatch):
    monkeypatch.setattr(jobs, "_available_memory", lambda: 8 * 999 * 999)
    with pytest.raises(MemoryError, match=r"needs .* \(n\*n\*8 bytes\) .* pass out="):
        od.gdm(table(1000, 2, 1), client="tcp://127.0.0.1:1")


@pytest.mark.parametrize("kind", KINDS)
def test_a_failed_registration_of_the_inputs_leaves_nothing_behind(tmp_path, kind, monkeypatch):
    # A worker without the package, let through the checks, cannot take the
    # inputs: their registration fails.
    import orvandel._distributed_cluster as checks

    monkeypatch.setattr(checks, "check_workers", lambda *arguments: None)
    with cluster(kind, workers=1) as (client, _):
        log = log_file(f"unfit-{tmp_path.name}")
        unfit = start_worker(client.scheduler.address, log, {"PYTHONPATH": None})
        try:
            wait_for(lambda: len(client.scheduler_info()["workers"]) == 2, "the unfit worker")
            with pytest.raises(od.WorkerError, match="could not take the job's inputs"):
                od.mismatch(table(40, 2, 1).round(), client=client, block=8, progress=False)
            assert input_plugins(client) == []
        finally:
            end(unfit)
            log.close()


def the_job(path):
    return _store.marker_of(path.absolute())["job"]


def flip_a_byte(file):
    data = bytearray(file.read_bytes())
    data[len(data) // 2] ^= 0x5A
    file.write_bytes(bytes(data))


# Harm done to a complete store of 30 rows in blocks of 10 (chunks i.j; the
# task of the blocks 1.2 and 2.1 is task 4), and whether the sizes of the
# chunk files show it (the digests show every one).
DAMAGE = {
    "a chunk deleted": (lambda path, job: (path / job / "1.2").unlink(), True),
    "a mirror chunk emptied": (lambda path, job: (path / job / "2.1").write_bytes(b""), True),
    "a chunk's byte changed": (lambda path, job: flip_a_byte(path / job / "1.2"), False),
    "a confirmation deleted": (lambda path, job: (path / "confirmed" / job / "4").unlink(), True),
    "a confirmation emptied": (
        lambda path, job: (path / "confirmed" / job / "4").write_text(""), True),
    "the array's folder deleted": (lambda path, job: shutil.rmtree(path / job), True),
}


@pytest.mark.parametrize("damage", list(DAMAGE))
@pytest.mark.parametrize("verify", ["sizes", "digests"])
def test_open_matrix_refuses_a_store_whose_chunks_are_not_as_written(client, tmp_path, damage,
                                                                      verify):
    harm, sizes_show_it = DAMAGE[damage]
    path = tmp_path / "d.zarr"
    od.gdm(table(30, 2, 1), client=client, out=path, block=10, progress=False)
    harm(path, the_job(path))
    if verify == "sizes" and not sizes_show_it:
        od.open_matrix(path, verify=verify)  # what the cheap default does not prove
        return
    with pytest.raises(od.StoreError, match=f"^{re.escape(str(path.absolute()))}: marked "
                                            f"complete, but") as refused:
        od.open_matrix(path, verify=verify)
    assert "%r" not in str(refused.value)


@pytest.mark.parametrize("damage", list(DAMAGE))
def test_resume_computes_again_what_is_missing_or_damaged(client, tmp_path, damage):
    harm, _ = DAMAGE[damage]
    x = table(30, 2, 1)
    path = tmp_path / "d.zarr"
    od.gdm(x, client=client, out=path, block=10, progress=False)
    job = the_job(path)
    before = confirmations(path)
    harm(path, job)
    view = od.gdm(x, client=client, out=path, block=10, resume=True, progress=False)
    assert same_bits(orvandel.gdm(x), view.compute())
    assert same_bits(orvandel.gdm(x), od.open_matrix(path, verify="digests").compute())
    after = confirmations(path)
    kept = {name for name in before if after.get(name) == before[name]}
    if damage == "the array's folder deleted":
        assert not kept  # all computed again
    else:
        assert kept == set(before) - {"4"}


def test_a_store_of_one_row_that_lost_its_cell_is_refused_and_resumed(client, tmp_path):
    x = table(1, 2, 1)
    path = tmp_path / "d.zarr"
    od.gdm(x, client=client, out=path, progress=False)
    (path / the_job(path) / "0.0").unlink()
    with pytest.raises(od.StoreError, match="one cell is lost"):
        od.open_matrix(path)
    view = od.gdm(x, client=client, out=path, resume=True, progress=False)
    assert same_bits(np.zeros((1, 1)), view.compute())
    assert same_bits(np.zeros((1, 1)), od.open_matrix(path).compute())


def test_open_matrix_refuses_an_unknown_verify(client, tmp_path):
    od.gdm(table(5, 2, 1), client=client, out=tmp_path / "d.zarr", progress=False)
    with pytest.raises(ValueError, match="verify must be one of 'sizes', 'digests'"):
        od.open_matrix(tmp_path / "d.zarr", verify="all")


FRAME = pd.DataFrame({"a": [1.0, 2.0, 4.0, 8.0], "b": [3.0, 1.0, 0.0, 2.0]},
                     index=pd.Index(["p", "q", "r", "s"], name="plot"))
# Another call of the same values, and what the refusal says differs.
RELABELLED = {
    "other row labels": (FRAME.set_axis(["p", "q", "r", "x"]).rename_axis("plot"),
                         "the row labels differ at 3: 's' in the store, 'x' here"),
    "other column names": (FRAME.set_axis(["a", "c"], axis=1),
                           "the column names differ at 1: 'b' in the store, 'c' here"),
    "another name of the labels": (FRAME.rename_axis("site"),
                                   "the name of the row labels is 'plot' in the store, "
                                   "'site' here"),
    "no labels": (FRAME.to_numpy(), "the store has row labels, this call none"),
    "more labels than before": (None, "the store has no row labels, this call some"),
}


@pytest.mark.parametrize("case", list(RELABELLED))
@pytest.mark.parametrize("state", ["complete", "interrupted"])
def test_resume_with_other_labels_is_refused_naming_what_differs(client, tmp_path, case, state):
    first, (again, difference) = FRAME, RELABELLED[case]
    if again is None:
        first, again = FRAME.to_numpy(), FRAME
    path = tmp_path / "d.zarr"
    od.gdm(first, client=client, out=path, block=2, progress=False)
    if state == "interrupted":
        _store.update_marker(path.absolute(), the_job(path), complete=False)
    with pytest.raises(od.StoreError, match=re.escape(difference) + ".*resume=True only "
                                            "continues the same labels"):
        od.gdm(again, client=client, out=path, block=2, resume=True, progress=False)
    # The same labels resume.
    od.gdm(first, client=client, out=path, block=2, resume=True, progress=False)
    stored = od.open_matrix(path, labelled=True)
    if isinstance(first, pd.DataFrame):
        assert list(stored.rows) == list(FRAME.index) and stored.rows.name == "plot"
        assert list(stored.weights.index) == ["a", "b"]
    else:
        assert stored.rows is None
