"""A gate on a cluster's workers that holds the blocks of orvandel.distributed
inside the library's sweep, so that a job cannot end before the test has
done what it means to do while the job runs (Ctrl-C, a lost scheduler, a
stopped worker): however fast the kernels, a held block waits in the
library's progress callback until the test opens the gate or the block's
task is cancelled. The first `passes` blocks to start are let through and
end as they would. The gate is a file, which the workers of both kinds of
cluster see."""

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
    """On a worker: orvandel.distributed's block sweep, the callback of each
    block after the first `passes` held while the gate's file is there."""

    def __init__(self, closed, passes):
        self.closed, self.passes = closed, passes
        self.module = self.sweep = None

    def setup(self, worker):
        try:
            import orvandel.distributed as module
        except ImportError:  # a worker without the package holds nothing
            return
        self.module, self.sweep = module, module._sweep_block
        module._sweep_block = self._held_sweep

    def teardown(self, worker):
        if self.module is not None and self.module._sweep_block == self._held_sweep:
            self.module._sweep_block = self.sweep

    def _admitted(self):
        # One file per pass, taken by whichever block creates it first: the
        # count holds across the worker processes.
        for k in range(self.passes):
            with contextlib.suppress(FileExistsError):
                os.close(os.open(f"{self.closed}.pass-{k}", os.O_CREAT | os.O_EXCL | os.O_WRONLY))
                return True
        return False

    def _held_sweep(self, library, plan, n, block, values, stop):
        if self._admitted():
            return self.sweep(library, plan, n, block, values, stop)

        def held():
            # Cancelled, or the worker closing, ends the wait as it ends the sweep.
            while os.path.exists(self.closed) and not stop():
                time.sleep(0.005)
            return stop()

        return self.sweep(library, plan, n, block, values, held)


class Gate:
    """with Gate(client, passes) as gate: the blocks that start on the
    client's workers meanwhile, but the first `passes`, are held until
    gate.open() or the end of the block."""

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
        # The scheduler may be gone (a test of a lost one), and its workers with it.
        if self.client.status == "running":
            with contextlib.suppress(Exception):
                self.client.unregister_worker_plugin(self.name)
