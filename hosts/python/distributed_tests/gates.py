"""A gate on a cluster's workers that holds the library calls of
orvandel.distributed's tasks (the blocks of a matrix, the bands of
neighbour lists) inside the library's progress callback, so that a job
cannot end before the test has done what it means to do while the job runs
(Ctrl-C, a lost scheduler, a stopped or killed worker, a worker joining):
however fast the kernels, a held call waits in its callback (at the latest
the one at its end, before the task has written or returned anything) until
the test opens the gate or the call's task is cancelled or its worker
closes, which ends the call as it would. The first `passes` calls to report
are let through and end as they would. The gate is a file, which the
workers of both kinds of cluster see."""

import contextlib
import os
import sys
import tempfile
import time
import uuid

import cloudpickle
import distributed

import clusters

# The workers do not see this folder's modules: the plugin travels by value.
cloudpickle.register_pickle_by_value(sys.modules[__name__])


class _Hold(distributed.WorkerPlugin):
    """On a worker: the callbacks that the tasks make for the library, each
    call's after the first `passes` calls held while the gate's file is
    there and the task's own callback does not ask to stop."""

    def __init__(self, closed, passes):
        self.closed, self.passes = closed, passes
        self.module = self.made = None

    def setup(self, worker):
        try:
            from orvandel import _library
            # Declared first with the callback's own type, which the
            # declarations read once.
            if _library.parallel_library() is None:
                return
        except Exception:  # a worker without the package or the library holds nothing
            return
        self.module, self.made = _library, _library.progress_function
        _library.progress_function = self._held

    def teardown(self, worker):
        if self.module is not None and self.module.progress_function == self._held:
            self.module.progress_function = self.made

    def _admitted(self):
        # One file per pass, taken by whichever call creates it first: the
        # count holds across the worker processes.
        try:
            for k in range(self.passes):
                with contextlib.suppress(FileExistsError):
                    os.close(os.open(f"{self.closed}.pass-{k}",
                                     os.O_CREAT | os.O_EXCL | os.O_WRONLY))
                    return True
        except OSError:  # the gate's folder gone: nothing is held any more
            return True
        return False

    def _held(self, reported):
        admitted = []

        def report(context, done, total):
            if not admitted:
                admitted.append(self._admitted())
            stop = reported(context, done, total)
            while not stop and not admitted[0] and os.path.exists(self.closed):
                time.sleep(0.005)
                stop = reported(context, done, total)
            return stop

        return self.made(report)


class Gate:
    """with Gate(client, passes) as gate: the calls that start on the
    client's workers meanwhile, but the first `passes`, are held until
    gate.open() or the end of the block. Leaving it opens the gate first,
    then takes the plugin off the workers still listed: a worker stopped
    meanwhile is best removed by then, or that waits for it (a minute at
    most)."""

    def __init__(self, client, passes=0):
        self.client, self.passes = client, passes
        folder = tempfile.mkdtemp(prefix="gate-", dir=clusters.SCRATCH.name)
        self.closed = os.path.join(folder, "closed")
        self.name = f"test-gate-{uuid.uuid4().hex}"

    def __enter__(self):
        with open(self.closed, "w"):
            pass
        self.client.register_worker_plugin(_Hold(self.closed, self.passes), name=self.name)
        return self

    def open(self):
        with contextlib.suppress(FileNotFoundError):
            os.remove(self.closed)

    def __exit__(self, *exception):
        self.open()
        # The scheduler may be gone (a test of a lost one), and its workers
        # with it; a stuck worker still listed would keep it waiting.
        if self.client.status == "running":
            with contextlib.suppress(Exception):
                self.client.sync(self.client._unregister_worker_plugin, name=self.name,
                                 callback_timeout=clusters.WAIT)
