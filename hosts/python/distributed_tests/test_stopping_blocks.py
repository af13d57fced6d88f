"""A block under way on a worker stops soon after its task is cancelled
(Ctrl-C in the client) or its worker closes, rather than running to its
end: the library's progress callback asks the worker on the task's own
thread. The block here is minutes of one core's work, so only a stop ends
it within the tests' waits."""

import asyncio
import logging
import os
import threading

import distributed

import numpy as np
import pytest

import orvandel.distributed as od
from orvandel import _distributed_matrix as jobs
from clusters import KINDS, WAIT, cluster, ctrl_c, wait_for

# One block of the literal order, n = 6000 by 100 variables: minutes of one
# core even with the AVX-512 kernels.
LONG = np.random.default_rng(5).normal(size=(6000, 100))


def blocks_running(client):
    def running(dask_worker):
        return [key for key in dask_worker.active_threads.values() if "-block-" in str(key)]

    return any(client.run(running).values())


@pytest.mark.parametrize("kind", KINDS)
def test_a_cancelled_task_ends_its_block(kind, monkeypatch):
    made = []
    original = jobs._shared_result

    def shared(n, run):
        result = original(n, run)
        made.extend([run] if result is not None else [])
        return result

    monkeypatch.setattr(jobs, "_shared_result", shared)
    with cluster(kind, workers=1) as (client, _):
        with ctrl_c(lambda: blocks_running(client), "the block to start"):
            with pytest.raises(KeyboardInterrupt):
                od.gdm(LONG, client=client, block=LONG.shape[0], progress=False)
        wait_for(lambda: not blocks_running(client), "the cancelled block to stop")
        # The worker's one thread takes work again.
        assert client.submit(lambda: 1, pure=False).result(timeout=WAIT) == 1
    # The numpy result's file in shared memory went with the job.
    assert made and not any(os.path.exists(f"/dev/shm/orvandel-{run}") for run in made)


def test_a_closing_worker_ends_its_block():
    # Workers in this process: their threads outlive a closed worker.
    with distributed.LocalCluster(n_workers=1, threads_per_worker=1, processes=False,
                                  dashboard_address=":0", silence_logs=logging.CRITICAL) as local, \
            distributed.Client(local, set_as_default=False) as client:
        client.wait_for_workers(1, timeout=WAIT)
        (worker,) = local.workers.values()
        outcome = []

        def call():
            try:
                od.gdm(LONG, client=client, block=LONG.shape[0], progress=False, wait_for_workers=1)
            except BaseException as error:  # its only worker went away: any error
                outcome.append(error)

        job = threading.Thread(target=call, daemon=True)
        job.start()
        wait_for(lambda: blocks_running(client), "the block to start")
        executing = [thread for thread in threading.enumerate() if thread.ident in worker.active_threads]
        assert executing
        asyncio.run_coroutine_threadsafe(worker.close(), local.loop.asyncio_loop).result(WAIT)
        wait_for(lambda: not any(thread.is_alive() for thread in executing),
                 "the closed worker's block to stop")
        job.join(WAIT)
        assert outcome, "the job did not end when its only worker left"
