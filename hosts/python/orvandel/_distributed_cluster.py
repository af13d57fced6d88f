"""The Dask cluster a distributed job runs on: reaching the scheduler (and
saying why not), waiting for workers, checking each worker before it gets a
block, watching that the job's tasks keep ending, and finding the inputs
that jobs of vanished clients left behind.

Every call that the scheduler passes on to workers (a check, the job's
inputs) waits a bounded time: a worker that does not answer (one stopped,
or one that failed to start but stays listed, as a worker without the
package does under a nanny) would hold it for ever. Such a worker is
removed from the scheduler, with a warning naming it, and the job goes on
without it."""

import asyncio
import concurrent.futures
import contextlib
import errno
import logging
import os
import signal
import socket
import sys
import threading
import time
import warnings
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
# The longest a worker is waited for to answer (stall_timeout, if shorter).
_ANSWER_SECONDS = 60.0
# Workers asked side by side.
_ASKED_AT_ONCE = 16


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


class _OwnClient(logging.Filter):
    """Drops Dask's records (with tracebacks) of what a client a call opened
    itself could not send once its scheduler was gone: its stream that
    closed, and the messages (the job's tasks) it still had to send."""

    def __init__(self, client):
        super().__init__()
        self.client = client
        self.comm = getattr(getattr(client, "scheduler_comm", None), "comm", None)

    def filter(self, record):
        for argument in record.args if isinstance(record.args, tuple) else ():
            if argument is self.comm or getattr(
                    getattr(argument, "func", None), "__self__", None) is self.client:
                return False
        return True


# Where Dask logs them: the stream, and the event loop's callbacks.
_OWN_CLIENT_LOGGERS = ("distributed.batched", "tornado.application")


@contextlib.contextmanager
def own(client):
    """Uses a client that a call opened, and closes it at the end. With its
    scheduler gone, Dask logs the client's closed stream, the messages it
    could not send and the reconnection that closing cancels, with
    tracebacks of its own threads: the call's error has said what happened,
    so they are not printed."""
    quiet = _OwnClient(client)
    loggers = [logging.getLogger(name) for name in _OWN_CLIENT_LOGGERS]
    for logger in loggers:
        logger.addFilter(quiet)
    try:
        yield client
    finally:
        try:
            _close_quietly(client)
        finally:
            for logger in loggers:
                logger.removeFilter(quiet)


def _close_quietly(client):
    if connected(client):
        client.close()
        return
    # The client's own logger, and the one its event loop's errors are
    # logged under.
    loggers = [logging.getLogger(name) for name in ("distributed.client", "asyncio.events")]
    levels = [logger.level for logger in loggers]
    for logger in loggers:
        logger.setLevel(logging.CRITICAL + 1)
    try:
        client.close(timeout=_PROBE_SECONDS)
    except Exception:  # gone already
        pass
    finally:
        for logger, level in zip(loggers, levels):
            logger.setLevel(level)


# ---------------------------------------------------------------- bounded calls


def answer_seconds(stall_seconds):
    return min(stall_seconds, _ANSWER_SECONDS)


def _timed_out(error):
    return isinstance(error, (TimeoutError, asyncio.TimeoutError))


def run_each(client, function, args, addresses, seconds):
    """function(*args) run on each worker at addresses, side by side, each
    waited for at most seconds: address -> what it gave, the error it
    raised, or an OSError (a TimeoutError when it did not answer)."""
    addresses = list(addresses)

    def one(address):
        try:
            outcome = client.run(function, *args, workers=[address], on_error="return",
                                 callback_timeout=seconds)
        except Exception as error:
            if _timed_out(error):
                return TimeoutError(f"no answer within {seconds:g} s")
            return error
        return outcome.get(address, OSError(errno.ENOENT, "not among the workers"))

    if not addresses:
        return {}
    with concurrent.futures.ThreadPoolExecutor(min(len(addresses), _ASKED_AT_ONCE)) as pool:
        return dict(zip(addresses, pool.map(one, addresses)))


def silent_among(client, addresses, seconds):
    """The workers at addresses that are still listed and do not answer."""
    answers = run_each(client, os.getpid, (), addresses, seconds)
    present = workers(client)
    return sorted(a for a, outcome in answers.items()
                  if isinstance(outcome, OSError) and a in present)


def retire(client, addresses, seconds):
    """Removes the workers at addresses from the scheduler (their tasks go
    to the others); the addresses it removed."""

    # A local function travels by value: the scheduler needs no orvandel.
    async def remove(addresses, dask_scheduler=None):
        removed = []
        for address in addresses:
            if address in dask_scheduler.workers:
                await dask_scheduler.remove_worker(address=address, close=True,
                                                   stimulus_id="orvandel-unresponsive-worker")
                removed.append(address)
        return removed

    return client.run_on_scheduler(remove, list(addresses), callback_timeout=seconds)


def register_plugin(client, plugin, name, seconds):
    """client.register_worker_plugin, waited for at most seconds."""
    return client.sync(client._register_worker_plugin, plugin=plugin, name=name,
                       callback_timeout=seconds)


def unregister_plugin(client, name, seconds):
    """client.unregister_worker_plugin, waited for at most seconds (the
    scheduler forgets the plugin before it tells the workers)."""
    return client.sync(client._unregister_worker_plugin, name=name, callback_timeout=seconds)


# ---------------------------------------------------------------- workers


def workers(client):
    return dict(client.scheduler_info().get("workers", {}))


class _NotedInterrupt:
    """SIGINT while a job runs on the main thread: raised at once, as
    Python's own handler raises it, and noted. Python drops a
    KeyboardInterrupt raised where nothing may leave (a garbage collection
    callback of Dask's, say) and only reports it, and the job would run on;
    the job's waits raise a noted one at their next look."""

    def __init__(self):
        self.noted = False

    def __call__(self, signum, frame):
        self.noted = True
        signal.default_int_handler(signum, frame)


@contextlib.contextmanager
def noting_interrupts():
    """Within it, Ctrl-C stops the job even where Python drops it; only on
    the main thread, under Python's own handler (any other is left alone)."""
    if (threading.current_thread() is not threading.main_thread()
            or signal.getsignal(signal.SIGINT) is not signal.default_int_handler):
        yield
        return
    signal.signal(signal.SIGINT, _NotedInterrupt())
    try:
        yield
    finally:
        signal.signal(signal.SIGINT, signal.default_int_handler)


def raise_noted_interrupt():
    """KeyboardInterrupt if Ctrl-C came, within noting_interrupts(), and was dropped."""
    handler = signal.getsignal(signal.SIGINT) if threading.current_thread() is \
        threading.main_thread() else None
    if isinstance(handler, _NotedInterrupt) and handler.noted:
        handler.noted = False
        raise KeyboardInterrupt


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


def check_workers(client, addresses, store, job, seconds):
    """Checks the workers at addresses (the package's version, the library,
    zarr and the store); WorkerError naming every unfit one. Returns the
    workers that are still listed but did not answer within seconds."""
    if not addresses:
        return []
    version = read_version()
    outcomes = run_each(client, report, (store, job), addresses, seconds)
    present = workers(client)
    # A worker that went away meanwhile (one that could not start) takes no
    # block; one still listed that does not answer is the caller's to remove.
    silent = sorted(a for a, outcome in outcomes.items()
                    if isinstance(outcome, OSError) and a in present)
    texts = [problem_text(address, outcome, version) for address, outcome in outcomes.items()
             if not isinstance(outcome, OSError)]
    texts = [text for text in texts if text]
    if texts:
        refuse_taken(store, job)
        raise WorkerError("orvandel.distributed: " + "; ".join(sorted(texts)))
    return silent


def refuse_taken(store, job):
    """The error of a job whose store another job took, when the client sees
    that: workers that see another job's store (or none, or files gone from
    under them while it is replaced) are then not at fault."""
    if store is not None:
        _distributed_store.require_owner(store, job)


class Watch:
    """Checks workers as they join, how long the cluster has had none, and
    how long no task of the job has ended. After stall_seconds without one,
    the workers holding the job's tasks that do not answer are removed (the
    scheduler gives their tasks to the others); after as long again, the
    job is an error naming the workers that hold what is missing."""

    def __init__(self, client, store, job, no_worker_seconds, stall_seconds=float("inf")):
        self.client, self.store, self.job = client, store, job
        self.no_worker_seconds = no_worker_seconds
        self.stall_seconds = stall_seconds
        self.answer_seconds = answer_seconds(stall_seconds)
        self.address, self.comm = client.scheduler.address, client.scheduler_comm
        self.checked = set()
        self.alone_since = None
        self.next_look = 0.0
        self.last_end = time.monotonic()
        self.retried_at = None
        # Workers removed for not answering: address -> what they held.
        self.retired = {}

    def ended(self):
        """A task of the job ended."""
        self.last_end = time.monotonic()
        self.retried_at = None

    def look(self, pending=(), force=False):
        now = time.monotonic()
        if not force and now < self.next_look:
            return
        self.next_look = now + 0.5
        if not connected(self.client, self.comm):
            raise lost(self.address)
        present = set(workers(self.client))
        silent = check_workers(self.client, present - self.checked, self.store, self.job,
                               self.answer_seconds)
        self.retire(silent, f"joined, but did not answer orvandel's check within "
                            f"{self.answer_seconds:g} s (a worker without the orvandel package, "
                            f"for one, fails on the job's inputs and stops without leaving)")
        self.checked |= present
        now = time.monotonic()
        if present:
            self.alone_since = None
        elif self.alone_since is None:
            self.alone_since = now
        elif now - self.alone_since > self.no_worker_seconds:
            raise TimeoutError(
                f"orvandel.distributed: the Dask scheduler at {self.address} has "
                f"had no worker for {self.no_worker_seconds:g} s (wait_for_workers)"
                + self._retired_text() + self._store_text())
        if pending:
            self._stall(pending, now)

    def retire(self, addresses, why, held=None):
        """Removes the workers at addresses, with a warning naming each."""
        if not addresses:
            return
        try:
            removed = retire(self.client, addresses, self.answer_seconds)
        except Exception as error:  # the scheduler would not: the stall error names them
            removed = []
            warnings.warn(f"orvandel.distributed: could not remove the workers "
                          f"{', '.join(addresses)}, which {why}, from the Dask scheduler at "
                          f"{self.address}: {type(error).__name__}: {error}",
                          RuntimeWarning, stacklevel=2)
        for address in removed:
            self.retired[address] = (held or {}).get(address, 0)
            warnings.warn(f"orvandel.distributed: worker {address} {why}: removed from the "
                          f"Dask scheduler at {self.address}; the job goes on without it",
                          RuntimeWarning, stacklevel=2)

    def silent(self, addresses):
        return silent_among(self.client, addresses, self.answer_seconds)

    def _holders(self, pending):
        keys = {str(key) for key in pending}
        held = {address: sum(str(key) in keys for key in held)
                for address, held in self.client.processing().items()}
        return {address: count for address, count in held.items() if count}

    def _stall(self, pending, now):
        if now - self.last_end <= self.stall_seconds:
            return
        holders = self._holders(pending)
        if self.retried_at is None:
            silent = self.silent(holders)
            self.retire(silent, f"held tasks of the job, none of which ended for "
                                f"{self.stall_seconds:g} s, and did not answer within "
                                f"{self.answer_seconds:g} s", holders)
            self.retried_at = time.monotonic()
            return
        if now - self.retried_at <= self.stall_seconds:
            return
        silent = set(self.silent(holders))
        held = [f"worker {address} holds {count} of them"
                + (" and does not answer" if address in silent else
                   " (it answers, but its tasks have not ended: a block this long needs a "
                   "larger stall_timeout)")
                for address, count in sorted(holders.items())]
        raise TimeoutError(
            f"orvandel.distributed: no task of the job ended for "
            f"{now - self.last_end:.0f} s (stall_timeout = {self.stall_seconds:g} s), "
            f"{len(pending)} tasks are missing: "
            + ("; ".join(held) if held else "no worker holds them")
            + self._retired_text() + self._store_text())

    def _retired_text(self):
        if not self.retired:
            return ""
        return "; removed as unresponsive: " + ", ".join(
            f"worker {address}" + (f" (which held {count} of the job's tasks)" if count else "")
            for address, count in sorted(self.retired.items()))

    def _store_text(self):
        return (f"; out = {self.store} stays incomplete: resume=True continues it"
                if self.store is not None else "")

    def fetch_failed(self, key, holders):
        """The result of task key could not be fetched in time from holders:
        the silent ones are removed (the task then runs again); whether any was."""
        silent = self.silent(holders)
        self.retire(silent, f"held the result of task {key} and did not give it within "
                            f"{self.answer_seconds:g} s", dict.fromkeys(silent, 1))
        return bool(silent)

    def register(self, plugin, name):
        """Registers the job's inputs on every worker; a worker that does not
        take them in time is removed, and the registration tried once more."""
        for attempt in range(2):
            try:
                return register_plugin(self.client, plugin, name, self.answer_seconds)
            except Exception as error:
                if not _timed_out(error):
                    raise
            silent = self.silent(workers(self.client))
            if attempt or not silent:
                raise WorkerError(
                    f"orvandel.distributed: the workers did not take the job's inputs within "
                    f"{self.answer_seconds:g} s"
                    + (f": {', '.join(f'worker {a}' for a in silent)} does not answer"
                       if silent else ""))
            self.retire(silent, f"did not take the job's inputs within "
                                f"{self.answer_seconds:g} s")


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


def remove(client, names, seconds=_ANSWER_SECONDS):
    removed = []
    for name in names:
        try:
            unregister_plugin(client, name, seconds)
        except Exception as error:
            if not _timed_out(error):  # already gone
                continue
            # The scheduler forgot it; a worker that does not answer keeps its copy.
        removed.append(name)
    return removed
