"""No hang on a worker that does not answer: one stopped (SIGSTOP) while it
holds the job's blocks, the only worker stopped, and a worker of Debian's
own `dask worker` without the package, which fails to start but stays
listed by the scheduler. On scheduler and worker processes, each ended by
its process id."""

import concurrent.futures
import contextlib
import os
import re
import signal
import warnings

import numpy as np
import pytest

import orvandel
import orvandel.distributed as od
from orvandel import _distributed_matrix as jobs
from clusters import (DEBIAN_DASK, WAIT, cluster, end_with_children, log_file, same_bits,
                      start_debian_worker, wait_for)
from gates import Gate

# Short enough for the tests, long enough for a worker on a busy machine to answer.
STALL = 5


def table(n, m, seed=1):
    return np.random.default_rng(seed).normal(size=(n, m))


def holding_a_block(client):
    for worker, keys in client.processing().items():
        if any("-block-" in str(key) for key in keys):
            return worker
    return None


def warned_of(caught, address):
    texts = [str(w.message) for w in caught if issubclass(w.category, RuntimeWarning)]
    return [t for t in texts if f"worker {address} " in t and "removed from the Dask scheduler" in t]


@pytest.mark.parametrize("out", [False, True], ids=["numpy", "zarr"])
def test_a_stopped_worker_is_removed_and_its_blocks_computed_elsewhere(tmp_path, out):
    x = table(2400, 8)
    path = tmp_path / "d.zarr" if out else None
    with cluster("processes", workers=3) as (client, _):
        pids = client.run(os.getpid)
        pool = concurrent.futures.ThreadPoolExecutor(1)
        stopped = None
        try:
            with warnings.catch_warnings(record=True) as caught:
                warnings.simplefilter("always")
                # Every block held until the victim is stopped: it cannot
                # have ended its blocks before.
                with Gate(client) as gate:
                    job = pool.submit(od.gdm, x, client=client, out=path, block=150,
                                      progress=False, stall_timeout=STALL)
                    victim = wait_for(lambda: holding_a_block(client), "a worker holding a block")
                    os.kill(pids[victim], signal.SIGSTOP)
                    stopped = pids[victim]
                    assert not job.done()
                    gate.open()
                    result = job.result(timeout=WAIT)
            assert warned_of(caught, victim)
            assert victim not in client.scheduler_info()["workers"]
            if out:
                result = od.open_matrix(path, verify="digests").compute()
            assert same_bits(orvandel.gdm(x), result)
        finally:
            pool.shutdown(wait=False)
            if stopped is not None:
                os.kill(stopped, signal.SIGKILL)  # a stopped process takes no other signal


def test_a_job_whose_only_worker_stopped_is_an_error_naming_it_and_resumes(tmp_path):
    x = table(2400, 8)
    path = tmp_path / "d.zarr"
    with cluster("processes", workers=1) as (client, processes):
        (victim,) = client.scheduler_info()["workers"]
        (pid,) = client.run(os.getpid).values()
        pool = concurrent.futures.ThreadPoolExecutor(1)
        stopped = None
        try:
            with warnings.catch_warnings():
                warnings.simplefilter("ignore", RuntimeWarning)
                # The job's blocks held until its worker is stopped; the gate
                # taken off once the job removed it.
                with Gate(client):
                    job = pool.submit(od.gdm, x, client=client, out=path, block=150,
                                      progress=False, stall_timeout=STALL)
                    wait_for(lambda: holding_a_block(client), "a block computing")
                    os.kill(pid, signal.SIGSTOP)
                    stopped = pid
                    with pytest.raises(TimeoutError, match=f"no task of the job ended for .* "
                                                           f"removed as unresponsive: worker "
                                                           f"{re.escape(victim)}\\b.*out = "
                                                           f"{re.escape(str(path))} stays "
                                                           f"incomplete: resume=True"):
                        job.result(timeout=WAIT)
            with pytest.raises(od.StoreError, match="incomplete"):
                od.open_matrix(path)
            # Another worker, and the job goes on where it stopped.
            processes.add_worker()
            client.wait_for_workers(1, timeout=WAIT)
            view = od.gdm(x, client=client, out=path, block=150, resume=True, progress=False)
            assert same_bits(orvandel.gdm(x), view.compute())
        finally:
            pool.shutdown(wait=False)
            if stopped is not None:
                os.kill(stopped, signal.SIGKILL)


@pytest.mark.skipif(not os.path.exists(DEBIAN_DASK), reason=f"needs Debian's {DEBIAN_DASK}")
@pytest.mark.parametrize("when", ["before", "later"])
def test_a_debian_worker_without_the_package_is_removed_and_the_job_goes_on(tmp_path, when):
    # It cannot take the job's inputs, says it stops, and stays listed,
    # answering nothing, until its process is ended.
    x = table(600, 4)
    path = tmp_path / "d.zarr"
    with cluster("processes", workers=1) as (client, _):
        good = set(client.scheduler_info()["workers"])
        log = log_file(f"debian-{tmp_path.name}")
        pool = concurrent.futures.ThreadPoolExecutor(1)
        worker = None
        try:
            def add_worker():
                started = start_debian_worker(client.scheduler.address, log)
                return started, wait_for(lambda: set(client.scheduler_info()["workers"]) - good,
                                         "the worker to join")

            if when == "before":
                # Stuck already: it failed on the inputs of another job,
                # which stay registered (removing them would wait for it).
                client.register_worker_plugin(jobs._Inputs("other", None, "0", x, None),
                                              name="another-jobs-inputs")
                worker, (address,) = add_worker()
            # Joining later, it joins while the job runs, and the job removes
            # it while it still runs: the good worker's blocks are held until
            # then. No task ends meanwhile, so the stall is long enough for
            # the worker to start and join within it; the job waits as long
            # again for the worker's answer. (A gate registered with the
            # stuck worker there would wait for it.)
            gate = Gate(client) if when == "later" else contextlib.nullcontext()
            stall = 3 * STALL if when == "later" else STALL
            with warnings.catch_warnings(record=True) as caught, gate:
                warnings.simplefilter("always")
                job = pool.submit(od.gdm, x, client=client, out=path, block=100, progress=False,
                                  stall_timeout=stall)
                if when == "later":
                    wait_for(lambda: job.done() or holding_a_block(client), "blocks")
                    worker, (address,) = add_worker()
                    wait_for(lambda: job.done() or address not in client.scheduler_info()["workers"],
                             "the job to remove the worker")
                    assert not job.done()
                    gate.open()
                job.result(timeout=WAIT)
            assert warned_of(caught, address)
            assert address not in client.scheduler_info()["workers"]
            assert same_bits(orvandel.gdm(x), od.open_matrix(path).compute())
        finally:
            pool.shutdown(wait=False)
            if worker is not None:
                end_with_children(worker)
            log.close()
