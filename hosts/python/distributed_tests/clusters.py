"""The two kinds of cluster the tests run on: a LocalCluster, and `dask
scheduler` / `dask worker` processes that a test starts and ends by their
process ids (loopback only, ports the schedulers take, every wait bounded)."""

import contextlib
import json
import logging
import os
import signal
import subprocess
import sys
import tempfile
import threading
import time

import distributed
import numpy as np

# Every wait of these tests ends by this many seconds.
WAIT = 60
SCRATCH = tempfile.TemporaryDirectory(prefix="orvandel-dask-")
KINDS = ["local", "processes"]
RECONNECT = 5


def same_bits(expected, actual):
    """Equal bit for bit, any NaN equal to any NaN."""
    expected, actual = np.asarray(expected), np.asarray(actual)
    if expected.shape != actual.shape or actual.dtype != np.float64:
        return False
    both_nan = np.isnan(expected) & np.isnan(actual)
    return bool(np.all((expected.view(np.uint64) == actual.view(np.uint64)) | both_nan))


def wait_for(condition, what, seconds=WAIT):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.01)
    raise AssertionError(f"waited {seconds} s for {what}")


@contextlib.contextmanager
def ctrl_c(ready, what):
    """Sends this process SIGINT once, as one press of Ctrl-C would, once
    ready() holds while the block runs. Should ready() not hold within the
    wait, the signal is sent all the same and the block fails once it ends."""
    done = threading.Event()
    failed = []

    def interrupt():
        try:
            wait_for(lambda: done.is_set() or ready(), what)
        except AssertionError as error:
            failed.append(error)
        if not done.is_set():
            os.kill(os.getpid(), signal.SIGINT)

    thread = threading.Thread(target=interrupt, daemon=True)
    thread.start()
    try:
        yield
    finally:
        done.set()
        thread.join(WAIT)
    if failed:
        raise failed[0]


def local_cluster(workers=3, **options):
    # The workers' scratch space is the test's own, not the machine's.
    return distributed.LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                                    dashboard_address=":0", silence_logs=logging.CRITICAL,
                                    local_directory=SCRATCH.name, **options)


def _without_orvandel(environment):
    """The environment of a process that must not need the package or the library."""
    return {key: value for key, value in environment.items()
            if key != "PYTHONPATH" and not key.startswith("ORVANDEL_")}


def start_worker(address, log, environment=None, prefix=()):
    """A `dask worker` process of one thread for the scheduler at address,
    with the environment's variables changed as given (None: removed)."""
    environment = {key: value for key, value in dict(os.environ, **(environment or {})).items()
                   if value is not None}
    return subprocess.Popen(
        [*prefix, sys.executable, "-m", "distributed.cli.dask_worker", address, "--nthreads", "1",
         "--no-nanny", "--host", "127.0.0.1", "--dashboard-address", "127.0.0.1:0",
         "--local-directory", SCRATCH.name],
        env=environment, stdin=subprocess.DEVNULL, stdout=log, stderr=log)


# Debian's own command for a worker (with a nanny): what an operator runs.
DEBIAN_DASK = "/usr/bin/dask"


def start_debian_worker(address, log):
    """`/usr/bin/python3 /usr/bin/dask worker ADDRESS` with neither the package
    nor the library: a machine where orvandel was never installed."""
    return subprocess.Popen(
        ["/usr/bin/python3", DEBIAN_DASK, "worker", address, "--nthreads", "1", "--host",
         "127.0.0.1", "--dashboard-address", "127.0.0.1:0", "--local-directory", SCRATCH.name],
        env=_without_orvandel(os.environ), stdin=subprocess.DEVNULL, stdout=log, stderr=log)


def end(process, how=signal.SIGTERM):
    """Ends a process started here, by its id, within a bounded wait."""
    if process.poll() is None:
        os.kill(process.pid, how)
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            os.kill(process.pid, signal.SIGKILL)
            process.wait(timeout=10)


def end_with_children(process):
    """Ends a process started here and the processes it started (a nanny's
    worker, which it would wait seconds for), by their ids."""
    children = []
    with contextlib.suppress(OSError):
        for task in os.listdir(f"/proc/{process.pid}/task"):
            with open(f"/proc/{process.pid}/task/{task}/children") as listed:
                children += [int(pid) for pid in listed.read().split()]
    for pid in children:
        with contextlib.suppress(ProcessLookupError):
            os.kill(pid, signal.SIGKILL)
    end(process)


def log_file(name):
    return open(os.path.join(SCRATCH.name, f"{name}.log"), "ab")


class Processes:
    """A scheduler and worker processes, each its own `python3 -m
    distributed.cli...` started here. The scheduler gets neither the
    package nor the library: it needs neither."""

    def __init__(self, workers=2, worker_env=None):
        self.port = 0
        self.address = None
        self.log = tempfile.NamedTemporaryFile(prefix="cluster-", suffix=".log", dir=SCRATCH.name,
                                               delete=False)
        self.scheduler = None
        self.workers = []
        self.start_scheduler()
        for _ in range(workers):
            self.add_worker(worker_env)

    def start_scheduler(self):
        """The scheduler on the port it had, or at first on one it takes
        itself: a port found free here could be taken by another process
        (tests run side by side) before the scheduler binds it, and what
        listens there would pass for it. It is up once it wrote its
        address."""
        told = os.path.join(tempfile.mkdtemp(prefix="scheduler-", dir=SCRATCH.name), "address.json")
        self.scheduler = subprocess.Popen(
            [sys.executable, "-m", "distributed.cli.dask_scheduler", "--host", "127.0.0.1",
             "--port", str(self.port), "--scheduler-file", told,
             "--dashboard-address", "127.0.0.1:0", "--no-show"],
            env=_without_orvandel(os.environ), stdin=subprocess.DEVNULL, stdout=self.log,
            stderr=self.log)
        self.address = wait_for(lambda: self._told(told), "the scheduler to start")
        self.port = int(self.address.rsplit(":", 1)[1])

    def _told(self, path):
        with contextlib.suppress(OSError, ValueError, KeyError):
            with open(path) as file:
                return json.load(file)["address"]
        if self.scheduler.poll() is not None:
            raise AssertionError(f"the scheduler ended at its start (its log: {self.log.name})")
        return None

    def add_worker(self, environment=None, prefix=()):
        worker = start_worker(self.address, self.log, environment, prefix)
        self.workers.append(worker)
        return worker

    @staticmethod
    def end(process, how=signal.SIGTERM):
        end(process, how)

    def close(self):
        for worker in self.workers:
            self.end(worker)
        if self.scheduler is not None:
            self.end(self.scheduler)
        self.log.close()


@contextlib.contextmanager
def cluster(kind, workers=3, worker_env=None):
    """(client, cluster) of the kind asked for, with every worker joined."""
    if kind == "local":
        local = local_cluster(workers, env=worker_env or {})
        client = distributed.Client(local, set_as_default=False, timeout=RECONNECT)
        pids = {}
        try:
            if workers:
                client.wait_for_workers(workers, timeout=WAIT)
                pids = client.run(os.getpid)
            yield client, local
        finally:
            # Short waits: the scheduler may be gone, and with it the way to
            # end the worker processes but by their ids.
            client.close(timeout=RECONNECT)
            if local.scheduler.status.name != "running":
                for pid in pids.values():
                    with contextlib.suppress(ProcessLookupError):
                        os.kill(pid, signal.SIGKILL)
            with contextlib.suppress(TimeoutError):
                local.close(timeout=RECONNECT)
        return
    processes = Processes(workers, worker_env)
    try:
        # A client that gives up soon on a lost scheduler.
        with distributed.Client(processes.address, set_as_default=False,
                                timeout=RECONNECT) as client:
            if workers:
                client.wait_for_workers(workers, timeout=WAIT)
            yield client, processes
    finally:
        processes.close()


def lose_scheduler(kind, handle):
    """Ends the scheduler of a cluster from cluster()."""
    if kind == "local":
        handle.sync(handle.scheduler.close)
    else:
        handle.end(handle.scheduler, signal.SIGKILL)
