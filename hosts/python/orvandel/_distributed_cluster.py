"""The Dask cluster a distributed job runs on: reaching the scheduler (and
saying why not), waiting for workers, checking each worker before it gets a
block, and finding the inputs that jobs of vanished clients left behind."""

import asyncio
import errno
import socket
import sys
import threading
import time
from pathlib import Path
from urllib.parse import urlsplit

import dask
import distributed

from . import _distributed_store, _library
from ._version import read_version

# Names of the worker plugins that carry a job's inputs:
# PREFIX + job + ":" + run + ":" + the id of the client that registered it.
PLUGIN_PREFIX = "orvandel-inputs:"
# The longest a diagnosis of a failed connection waits for the other side.
_PROBE_SECONDS = 5.0


class WorkerError(RuntimeError):
    """A worker that cannot take part in a job (what it lacks, named by its address)."""


class SchedulerLost(ConnectionError):
    """The scheduler went away while the job ran."""


# ---------------------------------------------------------------- reaching the scheduler


def connect(address):
    """A client of the scheduler at address; an OSError saying what went wrong."""
    try:
        return distributed.Client(address, set_as_default=False)
    except (OSError, asyncio.TimeoutError) as error:
        reason, code = diagnose(address)
        raise OSError(code, f"orvandel.distributed: cannot reach the Dask scheduler at {address}: "
                            f"{reason}") from error


def _connect_timeout():
    seconds = dask.utils.parse_timedelta(dask.config.get("distributed.comm.timeouts.connect"),
                                         default="seconds")
    return min(float(seconds), _PROBE_SECONDS)


def diagnose(address):
    """Why a client cannot connect to address: (reason, errno)."""
    parts = urlsplit(address if "://" in address else f"tcp://{address}")
    if parts.scheme != "tcp" or parts.hostname is None or parts.port is None:
        return "the connection failed (only tcp:// addresses are diagnosed here)", errno.EIO
    timeout = _connect_timeout()
    try:
        socket.create_connection((parts.hostname, parts.port), timeout=timeout).close()
    except ConnectionRefusedError:
        return f"the connection was refused: nothing listens on port {parts.port}", errno.ECONNREFUSED
    except socket.timeout:
        return f"the connection timed out after {timeout:g} s", errno.ETIMEDOUT
    except OSError as error:
        return (error.strerror or str(error)), (error.errno or errno.EIO)
    identity = _identity(f"tcp://{parts.hostname}:{parts.port}", timeout)
    if isinstance(identity, dict) and identity.get("type") not in (None, "Scheduler"):
        kind = identity.get("type")
        its = f" (its scheduler is {identity['scheduler']})" if identity.get("scheduler") else ""
        return f"it is a Dask {kind.lower()}{its}, not a Dask scheduler", errno.EPROTO
    if identity is None:
        return (f"something listens there but did not answer as a Dask scheduler within "
                f"{timeout:g} s: is it a Dask scheduler?"), errno.ETIMEDOUT
    return "it answers, but not as a Dask scheduler", errno.EPROTO


def _identity(address, timeout):
    """What a Dask server at address says it is (a dict), or None."""
    result = []

    async def ask():
        comm = await distributed.comm.connect(address, timeout=timeout)
        try:
            await comm.write({"op": "identity", "reply": True})
            result.append(await asyncio.wait_for(comm.read(), timeout))
        finally:
            comm.abort()

    def run():
        try:
            asyncio.run(asyncio.wait_for(ask(), 2 * timeout))
        except Exception:  # no answer is the answer
            pass

    # A thread of its own: the caller may be running an event loop.
    thread = threading.Thread(target=run, name="orvandel-identity", daemon=True)
    thread.start()
    thread.join(3 * timeout)
    return result[0] if result else None


# ---------------------------------------------------------------- the scheduler's connection


def connected(client, comm=None):
    """Whether the client's connection to its scheduler is up (and is still
    the connection comm, when given): a scheduler that closed leaves the
    client's futures pending for ever, one that vanished has them cancelled,
    and a client that reconnected to a scheduler back on its port has a new
    connection, knowing none of the job's tasks."""
    current = getattr(client, "scheduler_comm", None)
    return (client.status == "running" and current is not None and not current.comm.closed()
            and (comm is None or current is comm))


def lost(address, key=None):
    task = f" (task {key} did not complete)" if key is not None else ""
    return SchedulerLost(
        f"orvandel.distributed: the Dask scheduler at {address} was lost while the job "
        f"ran{task}: restart it and its workers, and continue a Zarr job with resume=True")


# ---------------------------------------------------------------- workers


def workers(client):
    return dict(client.scheduler_info().get("workers", {}))


def wait_for_workers(client, seconds, progress):
    """Waits up to seconds for a first worker; TimeoutError when none comes."""
    if workers(client):
        return
    if progress:
        print(f"orvandel.distributed: waiting up to {seconds:g} s for a worker to join the "
              f"scheduler at {client.scheduler.address}", file=sys.stderr, flush=True)
    try:
        client.wait_for_workers(1, timeout=seconds)
    except (TimeoutError, asyncio.TimeoutError):
        raise TimeoutError(
            f"orvandel.distributed: no worker joined the Dask scheduler at "
            f"{client.scheduler.address} within {seconds:g} s (wait_for_workers)") from None


def worker_problem(store=None, job=None):
    """What keeps this process (a worker) from taking part in a job, or None:
    the package's version (for the client to compare), and the library, zarr
    and the store it cannot reach."""
    problems = []
    try:
        library = _library.parallel_library()
    except OSError as error:
        return [f"cannot load liborvandel_parallel: {error}"]
    if library is None:
        problems.append("finds no liborvandel_parallel (set ORVANDEL_PARALLEL_LIBRARY, or "
                        "ORVANDEL_LIBRARY with liborvandel_parallel beside it, where the worker "
                        "starts)")
    if store is not None:
        try:
            import zarr  # noqa: F401
        except ImportError:
            problems.append("lacks zarr")
        else:
            found = _distributed_store.owner(Path(store))
            if found != job:
                problems.append(f"cannot open the store out = {store} (a path every worker must "
                                f"reach, on a file system they share)"
                                if found is None else
                                f"sees another job's store at out = {store} (job {found}): "
                                f"out must be one shared path, the same for every worker")
    return problems


def report(store, job):
    """Run on a worker: its package version and its problems."""
    try:
        problems = worker_problem(store, job)
    except Exception as error:  # the library's own loading error, say
        problems = [f"{type(error).__name__}: {error}"]
    return {"version": read_version(), "problems": problems}


def problem_text(address, outcome, version):
    """What is wrong with a worker, from what report() gave (or the error
    that kept it from running), or None."""
    if isinstance(outcome, BaseException):
        text = f"{type(outcome).__name__}: {outcome}"
        if isinstance(outcome, ImportError) or "orvandel" in text and "module" in text.lower():
            return (f"worker {address} lacks the orvandel package (or has one of another "
                    f"version, or lacks numpy): {text}")
        return f"worker {address} cannot run orvandel's check: {text}"
    problems = list(outcome.get("problems", []))
    if outcome.get("version") != version:
        problems.insert(0, f"has orvandel {outcome.get('version')}, not the client's {version}")
    return f"worker {address} " + "; ".join(problems) if problems else None


def check_workers(client, addresses, store, job):
    """Checks the workers at addresses (the package's version, the library,
    zarr and the store); WorkerError naming every unfit one."""
    if not addresses:
        return
    version = read_version()
    outcomes = client.run(report, store, job, workers=list(addresses), on_error="return")
    present = workers(client)
    # A worker that went away meanwhile (one that could not start) takes no block.
    texts = [problem_text(address, outcome, version) for address, outcome in outcomes.items()
             if not (isinstance(outcome, OSError) and address not in present)]
    texts = [text for text in texts if text]
    if texts:
        raise WorkerError("orvandel.distributed: " + "; ".join(sorted(texts)))


class Watch:
    """Checks workers as they join, and how long the cluster has had none."""

    def __init__(self, client, store, job, no_worker_seconds):
        self.client, self.store, self.job = client, store, job
        self.no_worker_seconds = no_worker_seconds
        self.address, self.comm = client.scheduler.address, client.scheduler_comm
        self.checked = set()
        self.alone_since = None
        self.next_look = 0.0

    def look(self, force=False):
        now = time.monotonic()
        if not force and now < self.next_look:
            return
        self.next_look = now + 0.5
        if not connected(self.client, self.comm):
            raise lost(self.address)
        present = set(workers(self.client))
        check_workers(self.client, present - self.checked, self.store, self.job)
        self.checked |= present
        if present:
            self.alone_since = None
        elif self.alone_since is None:
            self.alone_since = now
        elif now - self.alone_since > self.no_worker_seconds:
            raise TimeoutError(
                f"orvandel.distributed: the Dask scheduler at {self.address} has "
                f"had no worker for {self.no_worker_seconds:g} s (wait_for_workers)")


# ---------------------------------------------------------------- leftovers


def plugin_name(job, run, client):
    return f"{PLUGIN_PREFIX}{job}:{run}:{client.id}"


def leftovers(client):
    """The names of the input plugins whose client is gone."""

    # A local function travels by value: the scheduler needs no orvandel.
    def state_of(dask_scheduler):
        return list(dask_scheduler.worker_plugins), list(dask_scheduler.clients)

    plugins, clients = client.run_on_scheduler(state_of)
    names = []
    for name in plugins:
        if isinstance(name, str) and name.startswith(PLUGIN_PREFIX):
            if name[len(PLUGIN_PREFIX):].split(":", 2)[-1] not in clients:
                names.append(name)
    return names


def remove(client, names):
    removed = []
    for name in names:
        try:
            client.unregister_worker_plugin(name)
        except Exception:  # already gone
            continue
        removed.append(name)
    return removed
