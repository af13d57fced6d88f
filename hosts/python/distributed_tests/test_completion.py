"""A store is marked complete only when every cell holds this job's bits:
a lost scheduler, Ctrl-C, a store replaced while the old job's tasks still
run, resumed jobs; each on a LocalCluster and on scheduler and worker
processes."""

import concurrent.futures
import contextlib
import gc
import logging
import os
import re
import signal
import sys
import threading
import time

import numpy as np
import pytest
import zarr

import orvandel
import orvandel.distributed as od
from clusters import KINDS, WAIT, cluster, ctrl_c, lose_scheduler, same_bits, wait_for
from gates import Gate

CHUNK = re.compile(r"\d+\.\d+")


def table(n, m, seed):
    return np.random.default_rng(seed).normal(size=(n, m)) * 10.0


def chunk_files(path):
    """Every chunk file below path (of any job's array), with its change time."""
    found = {}
    for folder, _, names in os.walk(path):
        for name in names:
            if CHUNK.fullmatch(name):
                with contextlib.suppress(FileNotFoundError):  # a store being replaced
                    found[os.path.join(folder, name)] = os.stat(
                        os.path.join(folder, name)).st_mtime_ns
    return found


def idle(client):
    """No block task running anywhere: the scheduler forgets a cancelled task
    at once, its worker's thread runs it to its end."""

    def running(dask_worker):
        return [key for key in dask_worker.active_threads.values() if "-block-" in str(key)]

    return not any(client.processing().values()) and not any(client.run(running).values())


def interrupted(client, call, path, chunks=4):
    """Runs call() on this thread and sends it Ctrl-C once it wrote some
    chunks into path; the call must end by KeyboardInterrupt. The blocks on
    the client's workers but the first few are held until Ctrl-C is sent:
    the job cannot end before it, however fast the kernels."""
    start = time.time_ns()

    def written():
        return len([t for t in chunk_files(path).values() if t >= start]) >= chunks

    # A block that passes writes one chunk at least.
    with Gate(client, passes=chunks), ctrl_c(written, "some chunks"):
        with pytest.raises(KeyboardInterrupt):
            call()


@pytest.fixture(scope="module", params=KINDS)
def kind_client(request):
    with cluster(request.param) as (client, _):
        yield request.param, client


@pytest.fixture(scope="module")
def other_client(kind_client):
    """A second cluster of the same kind, on the same file system."""
    with cluster(kind_client[0], workers=2) as (client, _):
        yield client


# A job long enough (a second or more on three workers, even with the AVX-512 kernels)
# that it is still running when interrupted, and a quick one of the same shape.
SLOW = dict(n=1200, m=150, block=100)
QUICK = dict(n=1200, m=1, block=100)


def run(client, path, x, **options):
    return od.gdm(x, "metric", client=client, out=path, block=SLOW["block"], progress=False,
                  **options)


# Sequences of calls on one path: (what the call does, which table,
# overwrite / resume). After the last, the cluster's late tasks are left to
# end; then the store is either complete with every cell the bits of the
# last table it was computed from, or refused by open_matrix.
SEQUENCES = {
    "interrupt, replace": [("interrupt", "slow", {}), ("complete", "quick", {"overwrite": True})],
    # Blocks of about a second: the interrupted job's running tasks end
    # while the other cluster completes the store that replaced it.
    "interrupt, replace on another cluster": [
        ("interrupt", "heavy", {}), ("complete", "quick", {"overwrite": True, "on": "other"})],
    "interrupt, replace on another cluster, interrupted, resume there": [
        ("interrupt", "heavy", {}), ("interrupt", "slow", {"overwrite": True, "on": "other"}),
        ("complete", "slow", {"resume": True, "on": "other"})],
    "interrupt, resume": [("interrupt", "slow", {}), ("complete", "slow", {"resume": True})],
    "interrupt, replace interrupted, resume": [
        ("interrupt", "slow", {}), ("interrupt", "slow2", {"overwrite": True}),
        ("complete", "slow2", {"resume": True})],
    "complete, replace interrupted": [
        ("complete", "quick", {}), ("interrupt", "slow", {"overwrite": True})],
    "interrupt, resume with another table": [
        ("interrupt", "slow", {}), ("refused", "slow2", {"resume": True})],
    "interrupt, replace, resume the first": [
        ("interrupt", "slow", {}), ("complete", "quick", {"overwrite": True}),
        ("refused", "slow", {"resume": True})],
}


@pytest.mark.parametrize("sequence", list(SEQUENCES))
def test_no_sequence_of_interrupt_replace_resume_completes_a_store_with_another_jobs_cells(
        kind_client, other_client, tmp_path, sequence):
    _, client = kind_client
    tables = {"slow": table(SLOW["n"], SLOW["m"], 1), "slow2": table(SLOW["n"], SLOW["m"], 2),
              "quick": table(QUICK["n"], QUICK["m"], 3), "heavy": table(SLOW["n"], 1200, 5)}
    path = tmp_path / "d.zarr"
    holds, complete = None, False  # the table whose job owns the store, and whether it completed
    for what, name, options in SEQUENCES[sequence]:
        options = dict(options)
        on = other_client if options.pop("on", None) == "other" else client
        call = lambda: run(on, path, tables[name], **options)  # noqa: E731
        if what == "interrupt":
            interrupted(on, call, path)
            holds, complete = name, False
        elif what == "refused":
            with pytest.raises(od.StoreError, match="resume=True only continues the same"):
                call()
        else:
            call()
            holds, complete = name, True
    # The late writes of interrupted jobs, all of them.
    wait_for(lambda: idle(client) and idle(other_client), "the interrupted tasks to end")
    if complete:
        assert same_bits(orvandel.gdm(tables[holds]), od.open_matrix(path).compute())
    else:
        with pytest.raises(od.StoreError, match="incomplete"):
            od.open_matrix(path)


def executing_blocks(client):
    """The block tasks that the workers are running and have not been told to drop."""

    def running(dask_worker):
        return [key for key, task in dask_worker.state.tasks.items()
                if "-block-" in str(key) and task.state in ("executing", "long-running")]

    return [key for keys in client.run(running).values() for key in keys]


def test_after_ctrl_c_the_running_tasks_write_nothing_more(kind_client, tmp_path):
    _, client = kind_client
    path = tmp_path / "d.zarr"
    # Ctrl-C comes while the held blocks are part way through the library's sweep.
    x = table(1200, 300, 4)
    interrupted(client, lambda: od.gdm(x, client=client, out=path, block=200, progress=False),
                path, chunks=1)
    # Once every worker knows, what the store holds is all it will hold.
    wait_for(lambda: not executing_blocks(client), "the workers to hear of the cancellation")
    before = chunk_files(path)
    wait_for(lambda: idle(client), "the cancelled tasks to end")
    assert chunk_files(path) == before
    marker = zarr.open_group(str(path), mode="r").attrs["orvandel"]
    assert marker["complete"] is False and "KeyboardInterrupt" in marker["error"]


@contextlib.contextmanager
def dropped_ctrl_c(ready):
    """Ctrl-C pressed once, landing where Python drops the KeyboardInterrupt
    and only reports it: inside a garbage collection callback on the main
    thread (as Dask's own are), once ready() holds. Yields the exceptions so
    reported."""
    armed, dropped = threading.Event(), []
    previous_hook, threshold = sys.unraisablehook, gc.get_threshold()

    def collected(phase, info):
        if phase == "start" and armed.is_set() and threading.current_thread() is \
                threading.main_thread():
            armed.clear()
            signal.raise_signal(signal.SIGINT)
            for _ in range(1000):  # the handler runs here, inside the callback
                pass

    def arm():
        wait_for(ready, "the job to be held on its workers")
        # A collection at nearly every allocation, the main thread's among them.
        gc.set_threshold(1)
        armed.set()

    sys.unraisablehook = lambda unraisable: dropped.append(unraisable.exc_type)
    gc.callbacks.append(collected)
    arming = threading.Thread(target=arm, daemon=True)
    arming.start()
    try:
        yield dropped
    finally:
        armed.clear()
        gc.callbacks.remove(collected)
        gc.set_threshold(*threshold)
        sys.unraisablehook = previous_hook
        arming.join(WAIT)


@pytest.mark.parametrize("out", [False, True], ids=["numpy", "zarr"])
def test_a_ctrl_c_that_python_drops_still_stops_the_job(kind_client, tmp_path, out):
    _, client = kind_client
    x = table(600, 4, 21)
    path = tmp_path / "d.zarr" if out else None
    # The blocks held until the job ends or, should it not stop, long enough
    # for the test to fail rather than hang.
    with Gate(client) as gate, dropped_ctrl_c(lambda: executing_blocks(client)) as dropped:
        opener = threading.Timer(WAIT, gate.open)
        opener.start()
        try:
            with pytest.raises(KeyboardInterrupt):
                od.gdm(x, client=client, out=path, block=100, progress=False)
        finally:
            opener.cancel()
    assert KeyboardInterrupt in dropped  # it did land where Python drops it
    wait_for(lambda: idle(client), "the cancelled tasks to end")


@pytest.mark.parametrize("kind", KINDS)
@pytest.mark.parametrize("out", [False, True], ids=["numpy", "zarr"])
def test_a_lost_scheduler_is_an_error_and_leaves_the_store_incomplete(tmp_path, kind, out):
    x = table(2400, 8, seed=12)
    path = tmp_path / "d.zarr" if out else None
    # The job's blocks but the first few held: it is still running when the
    # scheduler goes.
    with cluster(kind) as (client, handle), Gate(client, passes=4 if out else 0):
        pool = concurrent.futures.ThreadPoolExecutor(1)
        try:
            job = pool.submit(od.gdm, x, "metric", client=client, out=path, block=150,
                              progress=False)
            if out:
                wait_for(lambda: len(chunk_files(path)) >= 4 or job.done(), "some chunks")
            else:
                wait_for(lambda: any("-block-" in str(k) for keys in client.processing().values()
                                     for k in keys) or job.done(), "a block computing")
            assert not job.done()
            lose_scheduler(kind, handle)
            with pytest.raises(od.SchedulerLost, match="scheduler at tcp://127.0.0.1:\\d+ was lost"):
                job.result(timeout=WAIT)
        finally:
            pool.shutdown(wait=False)
    if out:
        marker = zarr.open_group(str(path), mode="r").attrs["orvandel"]
        assert marker["complete"] is False and "was lost" in marker["error"]
        with pytest.raises(od.StoreError, match="incomplete"):
            od.open_matrix(path)


def test_a_scheduler_back_on_its_port_is_still_a_lost_scheduler(tmp_path):
    x = table(2400, 8, seed=13)
    path = tmp_path / "d.zarr"
    with cluster("processes") as (client, processes), Gate(client, passes=4):
        pool = concurrent.futures.ThreadPoolExecutor(1)
        try:
            job = pool.submit(od.gdm, x, "metric", client=client, out=path, block=150,
                              progress=False)
            wait_for(lambda: len(chunk_files(path)) >= 4 or job.done(), "some chunks")
            assert not job.done()
            processes.end(processes.scheduler, signal.SIGKILL)
            processes.start_scheduler()
            with pytest.raises(od.SchedulerLost, match="was lost"):
                job.result(timeout=WAIT)
        finally:
            pool.shutdown(wait=False)
    with pytest.raises(od.StoreError, match="incomplete"):
        od.open_matrix(path)


@pytest.mark.parametrize("out", [False, True], ids=["numpy", "zarr"])
def test_a_lost_scheduler_of_a_call_with_its_own_client_says_only_so(tmp_path, capfd, caplog,
                                                                      out):
    # The call connects by the address and closes its client itself: Dask
    # logs nothing of the reconnection it cancels (on stderr, or to pytest's
    # capture of the logs, which takes Dask's handlers' place).
    x = table(2400, 8, seed=14)
    path = tmp_path / "d.zarr" if out else None
    with cluster("processes") as (watcher, processes), Gate(watcher):
        pool = concurrent.futures.ThreadPoolExecutor(1)
        try:
            capfd.readouterr()
            job = pool.submit(od.gdm, x, "metric", client=processes.address, out=path,
                              block=150, progress=False)
            wait_for(lambda: any("-block-" in str(k) for keys in watcher.processing().values()
                                 for k in keys) or job.done(), "a block computing")
            assert not job.done()
            processes.end(processes.scheduler, signal.SIGKILL)
            with pytest.raises(od.SchedulerLost, match="scheduler at tcp://127.0.0.1:\\d+ was lost"):
                job.result(timeout=WAIT)
            printed = capfd.readouterr()
            assert "Traceback" not in printed.err + printed.out
            # What Dask's handlers would print (pytest's capture takes their place).
            assert not [record for record in caplog.records
                        if record.levelno >= logging.WARNING and record.exc_info]
        finally:
            pool.shutdown(wait=False)
