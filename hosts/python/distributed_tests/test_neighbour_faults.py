"""The faults of a neighbour job, handled as the matrix jobs handle them: a
worker killed or stopped while it holds bands (they run elsewhere, the same
bits), the scheduler lost (an error, never a partial answer), Ctrl-C (the
band under way stops); on a LocalCluster and on scheduler and worker
processes, each ended by its process id."""

import concurrent.futures
import os
import signal
import warnings

import numpy as np
import pytest

import orvandel
import orvandel.distributed as od
from clusters import KINDS, WAIT, cluster, ctrl_c, lose_scheduler, same_bits, wait_for
from gates import Gate

STALL = 5
# Bands of the literal order; each held on its worker until the test has
# done what it does while the job runs.
X = np.random.default_rng(12).normal(size=(2400, 8))
OPTIONS = {"rounded": False, "band": 150, "progress": False}


def holding_a_band(client):
    for worker, keys in client.processing().items():
        if any("-band-" in str(key) for key in keys):
            return worker
    return None


def bands_running(client):
    def running(dask_worker):
        return [key for key in dask_worker.active_threads.values() if "-band-" in str(key)]

    return any(client.run(running).values())


@pytest.fixture(scope="module")
def expected():
    return orvandel.neighbors(X, "metric", 5, rounded=False)


@pytest.mark.parametrize("how", ["killed", "stopped"])
def test_a_lost_workers_bands_run_elsewhere_with_the_same_bits(expected, how):
    with cluster("processes", workers=3) as (client, _):
        pids = client.run(os.getpid)
        pool = concurrent.futures.ThreadPoolExecutor(1)
        stopped = None
        try:
            with warnings.catch_warnings(record=True) as caught, Gate(client) as gate:
                warnings.simplefilter("always")
                job = pool.submit(od.neighbors, X, "metric", 5, client=client, stall_timeout=STALL,
                                  **OPTIONS)
                victim = wait_for(lambda: holding_a_band(client), "a worker holding a band")
                os.kill(pids[victim], signal.SIGKILL if how == "killed" else signal.SIGSTOP)
                stopped = pids[victim] if how == "stopped" else None
                assert not job.done()
                gate.open()
                result = job.result(timeout=WAIT)
            if how == "stopped":
                assert any(f"worker {victim} " in str(w.message) and "removed from the Dask scheduler"
                           in str(w.message) for w in caught)
            wait_for(lambda: victim not in client.scheduler_info()["workers"],
                     "the scheduler to drop the worker")
        finally:
            pool.shutdown(wait=False)
            if stopped is not None:
                os.kill(stopped, signal.SIGKILL)
    assert np.array_equal(result.index, expected.index)
    assert same_bits(expected.distance, result.distance)


@pytest.mark.parametrize("kind", KINDS)
def test_a_lost_scheduler_is_an_error_and_no_lists(kind):
    with cluster(kind) as (client, handle), Gate(client):
        pool = concurrent.futures.ThreadPoolExecutor(1)
        try:
            job = pool.submit(od.neighbors, X, "metric", 5, client=client, **OPTIONS)
            wait_for(lambda: job.done() or holding_a_band(client), "a band computing")
            assert not job.done()
            lose_scheduler(kind, handle)
            with pytest.raises(od.SchedulerLost, match="scheduler at tcp://127.0.0.1:\\d+ was lost"):
                job.result(timeout=WAIT)
        finally:
            pool.shutdown(wait=False)


def test_a_job_whose_only_worker_stopped_is_an_error_naming_it():
    with cluster("processes", workers=1) as (client, _):
        (victim,) = client.scheduler_info()["workers"]
        (pid,) = client.run(os.getpid).values()
        pool = concurrent.futures.ThreadPoolExecutor(1)
        stopped = None
        try:
            # Its bands held until it is stopped; the gate taken off once
            # the job removed it.
            with warnings.catch_warnings(), Gate(client):
                warnings.simplefilter("ignore", RuntimeWarning)
                job = pool.submit(od.neighbors, X, "metric", 5, client=client, stall_timeout=STALL,
                                  **OPTIONS)
                wait_for(lambda: holding_a_band(client), "a band computing")
                os.kill(pid, signal.SIGSTOP)
                stopped = pid
                with pytest.raises(TimeoutError, match="no task of the job ended for .* removed as "
                                                       "unresponsive: worker"):
                    job.result(timeout=WAIT)
        finally:
            pool.shutdown(wait=False)
            if stopped is not None:
                os.kill(stopped, signal.SIGKILL)


def test_ctrl_c_ends_the_band_under_way():
    # One band of the literal order that takes minutes: only a stop ends it.
    long = np.random.default_rng(5).normal(size=(6000, 100))
    with cluster("local", workers=1) as (client, _):
        with ctrl_c(lambda: bands_running(client), "the band to start"):
            with pytest.raises(KeyboardInterrupt):
                od.neighbors(long, "metric", 5, client=client, rounded=False, band=6000,
                             progress=False)
        wait_for(lambda: not bands_running(client), "the cancelled band to stop")
        assert client.submit(lambda: 1, pure=False).result(timeout=WAIT) == 1
