"""The matrix jobs of orvandel.distributed (gdm, mismatch, open_matrix,
cleanup) and the machinery of every job: the inputs each worker holds, the
tasks' results checked as they come, the choice of blocks. How a job runs
and what it promises: the docstring of orvandel.distributed."""

import asyncio
import concurrent.futures
import contextlib
import ctypes
import errno
import json
import math
import mmap
import numbers
import os
import sys
import threading
import time
import uuid
import warnings
from pathlib import Path
from typing import NamedTuple, Optional

import distributed
import numpy as np

from . import _calls, _library
from . import _distributed_cluster as _cluster
from . import _distributed_store as _store
from ._distributed_cluster import SchedulerLost, WorkerError
from ._distributed_store import StoreError
from ._labels import column_labels, labelled, row_labels
from ._layout import column_major_doubles
from ._messages import text
from ._validation import SCALE_CODES, as_optional_count, as_table, as_weights, scale_code
from ._version import read_version

# Speeds assumed when choosing a block: one core running the AVX2 kernels
# (terms of the generalized distance; nominal cell-variables per second).
_TERMS_PER_SECOND = 1.5e10
_CELL_VARIABLES_PER_SECOND = 1.0e9
# A task is at least this long, and the cluster gets a few tasks per thread
# while tasks stay within the longest.
_SHORTEST_TASK_SECONDS = 1.0
_LONGEST_TASK_SECONDS = 30.0
_TASKS_PER_THREAD = 8
# Side of the largest block chosen (32 MiB of doubles), and of the largest
# block asked for (512 MiB): a worker holds a block and its copy on the way
# into the store.
_CHOSEN_BLOCK_LIMIT = 2048
_BLOCK_LIMIT = 8192
_BLOCK_ALIGNMENT = 64
# How often the client looks at the blocks that came in and at the workers.
_POLL_SECONDS = 0.05
# How long a job waits by default for a task to end before it looks for
# workers that hung (tasks of the block chosen last at most about 30 s).
_STALL_SECONDS = 300
# How long the client looks for a task's confirmation in the store (a file
# system shared with some delay) before it says the worker wrote elsewhere.
_CONFIRMATION_SECONDS = 5.0


def gdm(x, scale="metric", weights=None, client=None, out=None, block=None, overwrite=False,
        resume=False, wait_for_workers=60, progress=True, rounded=False,
        stall_timeout=_STALL_SECONDS):
    """Generalized distance matrix of the rows of x, computed on a Dask cluster.

    x, scale and weights as for orvandel.gdm. client: a distributed.Client,
    a scheduler address ("tcp://host:8786"), or None for the current client.
    out: None to get the matrix back as numpy (a DataFrame for a DataFrame
    x), which needs n*n*8 bytes of the client's memory, or the path of a
    Zarr store to create, which every worker must reach; a dask.array over
    it is returned. block: the side of the square blocks, one task each
    (None: chosen so that a task is at least about a second of work).
    overwrite: replace an existing store at out. resume: continue the
    incomplete store at out that a failed or interrupted call of the same
    computation left (start one when there is none). wait_for_workers: how
    many seconds to wait for a first worker, and for a worker again when
    the cluster has none (None: no limit). progress: show that the call
    waits, and Dask's progress bar. rounded: the exact distance of the
    stored numbers rounded once, as orvandel.gdm(rounded=True); last bits
    may differ from the default literal order (a store records it, and
    resume=True continues only a store of the same mode). stall_timeout:
    after this many seconds in which no task of the job ended, the workers
    holding its tasks that do not answer are removed from the scheduler
    (their tasks go to the others); after as long again, the call raises a
    TimeoutError naming the workers that hold the missing blocks (None: no
    limit). It also bounds (to at most a minute) how long a worker is waited
    for to answer a check. A block whose task runs longer needs a larger one.
    """
    code = scale_code(scale)
    labels = row_labels(x)
    table = as_table(x, scale)
    if weights is not None and scale == "nominal":
        raise ValueError(text("nominal_weights"))
    weights = as_weights(weights, table.shape[1], column_labels(x))
    return _run(_Job("gdm", code, scale, table, weights, labels, column_labels(x), bool(rounded)),
                client, out, block, overwrite, resume, wait_for_workers, progress, stall_timeout)


def mismatch(x, client=None, out=None, block=None, overwrite=False, resume=False,
             wait_for_workers=60, progress=True, stall_timeout=_STALL_SECONDS):
    """Mismatch proportions of the rows of x (as orvandel.mismatch) on a Dask cluster.

    The other arguments as for gdm.
    """
    labels = row_labels(x)
    table = as_table(x, "nominal")
    weights = np.ones(0, dtype=np.float64)
    return _run(_Job("mismatch", 0, None, table, weights, labels, None), client, out, block,
                overwrite, resume, wait_for_workers, progress, stall_timeout)


class StoredMatrix(NamedTuple):
    """A complete store's matrix (a dask.array) and what it was computed from."""

    matrix: object
    rows: Optional[object]  # a pandas Index when x was a DataFrame, else None
    measure: str
    scale: Optional[str]
    weights: object  # a pandas Series by variable when x was a DataFrame, else numpy
    version: str


def open_matrix(path, labelled=False, verify="sizes"):
    """The dask.array of a Zarr store that gdm or mismatch completed; with
    labelled=True a StoredMatrix, with the row labels, scale, weights and
    version of the computation.

    verify: what is proven of the chunks against the confirmations their
    tasks wrote, beyond the marker's "complete": "sizes" (every chunk file
    there, with the size its task wrote: a lost, truncated or replaced
    chunk is found; one stat per chunk), or "digests" (the SHA-256 of every
    chunk file too: any byte changed since is found; reads the whole store).

    Raises StoreError (a ValueError) for a store whose computation did not
    complete, whose chunks are not as written, or that is no such store.
    """
    import dask.array

    if verify not in _store.VERIFY:
        raise ValueError(f"verify must be one of {', '.join(map(repr, _store.VERIFY))}, "
                         f"not {verify!r}")
    array, marker = _store.open_complete(Path(os.fspath(path)).absolute(), _plan, verify)
    matrix = dask.array.from_zarr(array)
    if not labelled:
        return matrix
    rows, weights = marker.get("rows"), np.asarray(marker.get("weights", []), dtype=np.float64)
    if rows is not None or marker.get("variables") is not None:
        import pandas

        if rows is not None:
            rows = pandas.Index(rows, name=marker.get("rows_name"))
        if marker.get("variables") is not None:
            weights = pandas.Series(weights, index=marker["variables"])
    return StoredMatrix(matrix, rows, marker.get("measure"), marker.get("scale"), weights,
                        marker.get("version"))


def cleanup(client=None):
    """Removes the job inputs (worker plugins) that calls of clients no
    longer connected left on the scheduler and its workers, and returns
    their names. Every call does this by itself when it starts; this is for
    a cluster whose workers should drop them now."""
    client, own_client = _client_of(client)
    with _cluster.own(client) if own_client else contextlib.nullcontext():
        return _cluster.remove(client, _cluster.leftovers(client))


# ---------------------------------------------------------------- on the client


class _Job(NamedTuple):
    measure: str
    code: int
    scale: Optional[str]
    table: np.ndarray
    weights: np.ndarray
    labels: object
    variables: object
    # gdm's correctly rounded mode: its own plan.
    rounded: bool = False


def _run(job, client, out, block, overwrite, resume, wait, progress, stall):
    n, m = job.table.shape
    block = _block_argument(block)
    wait = _seconds_argument(wait, "wait_for_workers")
    stall = _seconds_argument(stall, "stall_timeout")
    store = _store_path(out) if out is not None else None
    if resume and store is None:
        raise ValueError("resume=True continues a Zarr store: it needs out=")
    if resume and overwrite:
        raise ValueError("resume=True continues the store at out, overwrite=True replaces it: "
                         "pass one of them")
    if store is None:
        _check_client_memory(n)
    client, own_client = _client_of(client)
    with _cluster.own(client) if own_client else contextlib.nullcontext(), \
            _cluster.noting_interrupts():
        return _job(job, client, store, block, overwrite, resume, wait, progress, stall)


def _job(job, client, store, block, overwrite, resume, wait, progress, stall):
    n, m = job.table.shape
    _start(client, wait, progress, stall)
    digest = _store.fingerprint(job.table, job.weights, job.code,
                                job.measure + ("-rounded" if job.rounded else ""))
    done = set()
    if store is not None and resume and _store.marker_of(store) is not None:
        marker = _resumable(store, job, digest, block)
        identity, side = marker["job"], marker["block"]
        done = _proven(store, marker, n, side)
        if marker.get("complete") is True:
            if done == set(range(len(_plan(n, side)))):
                return _view(store, identity)
            _store.update_marker(store, identity, complete=False,
                                 error="resumed: chunks missing or damaged")
    else:
        side = _block_side(n, m, job.code, block, _cluster_threads(client), linear=job.rounded)
        identity = uuid.uuid4().hex
        if store is not None:
            _replaceable(store, overwrite)
            _create_store(store, n, side, _marker(job, identity, side, digest))
    try:
        d = _compute(client, job, identity, side, store, done, wait, progress, stall,
                     chosen=block is None)
        if store is not None:
            _prove(store, identity, n, side)
            # The completion marker goes last, once every task of this
            # job has confirmed its blocks in the store itself.
            _store.update_marker(store, identity, complete=True, error=None)
    except BaseException as error:
        if store is not None:
            # The store stays marked incomplete whatever; the error is the one to raise.
            with contextlib.suppress(Exception):
                _store.update_marker(store, identity, complete=False,
                                     error=f"{type(error).__name__}: {error}")
        raise
    if store is None:
        return labelled(d, job.labels)
    _store.drop_strays(store, identity)
    return _view(store, identity)


def _start(client, wait, progress, stall):
    """What every job does first: the leftovers of clients no longer
    connected removed, and a worker waited for."""
    # Housekeeping that no job depends on (a scheduler may refuse to run
    # functions for clients): cleanup() says what fails.
    with contextlib.suppress(Exception):
        _cluster.remove(client, _cluster.leftovers(client), _cluster.answer_seconds(stall))
    _cluster.wait_for_workers(client, wait, progress)


def _proven(store, marker, n, side):
    """The tasks of the store's job whose chunks are as they confirmed them
    (sizes and digests), for resume=True to keep; the others are computed again."""
    identity = marker["job"]
    if n == 0:
        return set()
    if not _store.array_exists(store, identity):
        # The array went: everything is computed again, into a new one.
        _store.update_marker(store, identity, complete=False, error="resumed: the array was lost")
        _store.recreate_array(store, identity, n, side)
        if n == 1:
            _store.job_array(store, identity, mode="r+")[:] = 0.0
        return set()
    if n == 1:
        array = _store.job_array(store, identity, mode="r+")
        if not array[0, 0] == 0.0:
            array[:] = 0.0
        return set()
    tasks = _plan(n, side)
    good, wrong = _store.check(store, identity, tasks, side, "digests")
    _store.forget(store, identity, wrong)
    return good


def _prove(store, identity, n, side):
    """Every task of the job confirmed, and every chunk there with the size
    its task wrote, as this client sees the store."""
    if n <= 1:
        return
    tasks = _plan(n, side)
    records = _store.confirmed(store, identity)
    missing = [t for t in range(len(tasks)) if t not in records]
    if missing:
        raise StoreError(f"out = {store}: {len(missing)} tasks of job {identity} did not "
                         f"confirm their blocks")
    _, wrong = _store.check(store, identity, tasks, side, "sizes", records)
    if wrong:
        raise StoreError(f"out = {store}: the blocks of {len(wrong)} tasks of job {identity} "
                         f"are not as their tasks wrote them ({_store.describe(wrong)}): "
                         f"resume=True computes them again")


def _marker(job, identity, side, digest):
    rows, rows_as_text = _store.json_labels(job.labels)
    variables, _ = _store.json_labels(job.variables)
    marker = {"complete": False, "job": identity, "measure": job.measure, "scale": job.scale,
              "n": job.table.shape[0], "rounded": job.rounded, "block": side,
              "version": read_version(),
              "fingerprint": digest, "weights": [float(w) for w in job.weights],
              "variables": variables, "rows": rows,
              "rows_name": None if job.labels is None else _store.json_labels(
                  [job.labels.name])[0][0]}
    if rows_as_text:
        marker["rows_as_text"] = True
    return marker


def _resumable(store, job, digest, block):
    """The marker of the store at out when resume=True may continue it."""
    marker = _store.marker_of(store)
    expected = {"measure": job.measure, "scale": job.scale, "n": job.table.shape[0],
                "fingerprint": digest, "version": read_version()}
    differ = [key for key, value in expected.items() if marker.get(key) != value]
    # A store that does not say was computed in the default literal order.
    if marker.get("rounded", False) is not job.rounded:
        differ.append("rounded")
    if block is not None and marker.get("block") != min(block, max(job.table.shape[0], 1)):
        differ.append("block")
    if differ or not isinstance(marker.get("job"), str) or not isinstance(marker.get("block"), int):
        raise StoreError(
            f"out = {store} holds another computation (its {', '.join(differ) or 'marker'} "
            f"differ): resume=True only continues the same one; overwrite=True replaces it")
    # The labels do not change a bit of the matrix, but a store keeps its
    # first call's: other ones are refused, never dropped silently.
    stored = _marker(job, marker["job"], marker["block"], digest)
    labels = [_label_difference(what, marker.get(key), stored[key])
              for key, what in (("rows", "row labels"), ("rows_name", "name of the row labels"),
                                ("variables", "column names"))]
    labels = [text for text in labels if text]
    if labels:
        raise StoreError(
            f"out = {store} holds this computation with other labels ({'; '.join(labels)}): "
            f"resume=True only continues the same labels; overwrite=True replaces the store")
    return marker


def _label_difference(what, stored, given):
    """What differs between the labels a store keeps and a call's, or None."""
    stored, given = json.loads(json.dumps(stored)), json.loads(json.dumps(given))
    if stored == given:
        return None
    if what == "name of the row labels":
        return f"the {what} is {stored!r} in the store, {given!r} here"
    if stored is None or given is None:
        return f"the store has {'no ' if stored is None else ''}{what}, this call " \
               f"{'none' if given is None else 'some'}"
    for i, (a, b) in enumerate(zip(stored, given)):
        if a != b:
            return f"the {what} differ at {i}: {a!r} in the store, {b!r} here"
    return f"the store has {len(stored)} {what}, this call {len(given)}"


def _view(store, identity):
    import dask.array

    return dask.array.from_zarr(_store.job_array(store, identity))


def _block_argument(block):
    return as_optional_count(block, "block", 1, _BLOCK_LIMIT)


def _seconds_argument(seconds, name):
    if seconds is None:
        return math.inf
    if isinstance(seconds, (bool, np.bool_)) or not isinstance(seconds, numbers.Real):
        raise TypeError(f"{name} must be a number of seconds or None, "
                        f"not {type(seconds).__name__}")
    if not seconds > 0:
        raise ValueError(f"{name} = {seconds} must be more than 0 seconds")
    return float(seconds)


def _available_memory():
    import psutil

    return psutil.virtual_memory().available


def _check_client_memory(n):
    need, available = 8 * n * n, _available_memory()
    if need > available:
        raise MemoryError(
            f"orvandel.distributed: the numpy result of {n} rows needs {need / 2**30:.1f} GiB "
            f"(n*n*8 bytes) of this client's memory, which has {available / 2**30:.1f} GiB "
            f"available: pass out= (a Zarr path the workers reach) to keep the matrix on disk")


def _store_path(out):
    if isinstance(out, bytes) or not isinstance(out, (str, os.PathLike)):
        raise TypeError(f"out must be None or the path of a Zarr store, not {type(out).__name__}")
    path = Path(os.fspath(out))
    if os.fspath(out) == "" or "://" in os.fspath(out):
        raise ValueError(f"out must be a directory path every worker can reach, not {os.fspath(out)!r}")
    # The workers may run in other directories.
    return path.absolute()


def _client_of(client):
    """The client to use, and whether it was opened here (to be closed here)."""
    if client is None:
        try:
            return distributed.get_client(), False
        except ValueError:
            raise ValueError(
                "orvandel.distributed needs a Dask cluster: pass client= (a distributed.Client "
                "or a scheduler address) or create a distributed.Client first") from None
    if isinstance(client, str):
        return _cluster.connect(client), True
    if isinstance(client, distributed.Client):
        return client, False
    raise TypeError(
        f"client must be a distributed.Client, a scheduler address or None, not {type(client).__name__}")


def _cluster_threads(client):
    workers = _cluster.workers(client)
    return max(1, sum(int(w.get("nthreads", 1)) for w in workers.values()))


def _block_side(n, m, code, block, threads, linear=False):
    if n <= 1:
        return 1
    if block is not None:
        return min(block, n)
    # linear: a pair costs O(m), as a nominal one does (the rounded mode).
    literal = not linear and code not in (SCALE_CODES["nominal"], 0)
    seconds_per_pair = _seconds_per_pair(n, m, literal)
    total = seconds_per_pair * n * (n - 1) / 2
    task = min(max(total / (_TASKS_PER_THREAD * threads), _SHORTEST_TASK_SECONDS),
               _LONGEST_TASK_SECONDS)
    side = math.ceil(math.sqrt(task / seconds_per_pair) / _BLOCK_ALIGNMENT) * _BLOCK_ALIGNMENT
    return max(1, min(side, _CHOSEN_BLOCK_LIMIT, n))


def _seconds_per_pair(n, m, literal):
    """One core's time for a pair: O(m n) in the literal order, O(m) by any
    other method."""
    if literal:
        return max(m, 1) * n / _TERMS_PER_SECOND
    return max(m, 1) / _CELL_VARIABLES_PER_SECOND


def _plan(n, side):
    """Tasks, each a list of blocks (r0, r1, c0, c1) covering the upper triangle once."""
    if n <= 1:
        return []
    edges = list(range(0, n, side)) + [n]
    spans = list(zip(edges[:-1], edges[1:]))
    # A diagonal block holds half the pairs of the others: two make one task.
    tasks = [[spans[i] + spans[i], *([spans[i + 1] + spans[i + 1]] if i + 1 < len(spans) else [])]
             for i in range(0, len(spans), 2)]
    tasks += [[spans[i] + spans[j]] for i in range(len(spans)) for j in range(i + 1, len(spans))]
    return tasks


# Bands per worker thread of a numpy result, for an even spread.
_BANDS_PER_THREAD = 2


def _band_pairs(n, m, method, side, chosen, threads):
    """The pairs of a band task of a numpy result: those of a block task
    (side by side) when the block was given, else a few bands per thread,
    more where a band would run past the longest task, by the plan's method."""
    if not chosen:
        return side * side
    total = n * (n - 1) // 2
    per_pair = _seconds_per_pair(n, m, literal=method == _calls.METHOD_LITERAL)
    bands = max(_BANDS_PER_THREAD * threads, math.ceil(per_pair * total / _LONGEST_TASK_SECONDS))
    return max(1, math.ceil(total / bands))


def _bands(n, pairs):
    """Tasks of one block each, (r0, r1, r0, n): bands of rows of about
    `pairs` pairs i < k each (row i has n - 1 - i), covering every pair once."""
    total = n * (n - 1) // 2
    count = max(1, min(n - 1, math.ceil(total / max(pairs, 1))))
    edges = [0]
    for b in range(1, count):
        # Rows before r hold r n - r (r + 1) / 2 pairs: the r where that reaches b / count.
        target = total * b / count
        r = int(n - 0.5 - math.sqrt(max((n - 0.5) ** 2 - 2 * target, 0.0)))
        if r > edges[-1]:
            edges.append(min(r, n - 1))
    edges.append(n - 1)
    return [[(r0, r1, r0, n)] for r0, r1 in zip(edges[:-1], edges[1:]) if r1 > r0]


class _Shared(NamedTuple):
    """A numpy result in this machine's shared memory: the name the workers
    open it by, the file's identity (this machine's boot, device, inode),
    the client's own descriptor of it, and the matrix."""

    path: str
    identity: tuple
    fd: int
    array: np.ndarray


def _shared_result(n, run):
    """The n x n result in a file of /dev/shm that the workers on this
    machine map and write, its pages zero until they are written; None
    where there is no such folder or no room in it. The file has no name
    from the start, so that nothing is left behind however the client
    ends: the workers open it through the client's descriptor
    (/proc/PID/fd/FD), which the client closes once they hold it."""
    folder, size = "/dev/shm", 8 * n * n
    if not sys.platform.startswith("linux") or not os.path.isdir(folder) or _boot_id() is None:
        return None
    try:
        room = os.statvfs(folder)
        if room.f_bavail * room.f_frsize < size:
            return None
        path = os.path.join(folder, f"orvandel-{run}")
        fd = os.open(path, os.O_RDWR | os.O_CREAT | os.O_EXCL, 0o600)
    except OSError:
        return None
    try:
        os.unlink(path)
        os.ftruncate(fd, size)
        mapped = _huge_pages(mmap.mmap(fd, size))
        status = os.fstat(fd)
    except OSError:
        os.close(fd)
        return None
    return _Shared(f"/proc/{os.getpid()}/fd/{fd}", (_boot_id(), status.st_dev, status.st_ino), fd,
                   np.frombuffer(mapped, dtype=np.float64).reshape((n, n), order="F"))


def _boot_id():
    """This machine's boot, told apart from every other machine's: a
    worker elsewhere can find a file of the same name, device, inode and
    size (identical containers running identical jobs), never this."""
    try:
        with open("/proc/sys/kernel/random/boot_id", encoding="ascii") as f:
            return f.read().strip()
    except OSError:
        return None


_MADV_POPULATE_READ = 22  # Linux 5.14


def _huge_pages(mapped):
    """Large pages for the shared result where the system gives them to
    shared memory (transparent_hugepage/shmem_enabled "advise"): a fault a
    page costs the workers more than the sweep itself."""
    with contextlib.suppress(AttributeError, OSError):
        mapped.madvise(mmap.MADV_HUGEPAGE)
    return mapped


def _map_in(array, threads=8):
    """The pages the workers wrote, mapped into this process on a few
    threads at once: a first read would map them one fault at a time. Where
    the kernel cannot (before Linux 5.14), the reads map them as they come."""
    try:
        madvise = ctypes.CDLL(None, use_errno=True).madvise
    except (OSError, AttributeError):
        return
    madvise.argtypes = [ctypes.c_void_p, ctypes.c_size_t, ctypes.c_int]
    madvise.restype = ctypes.c_int
    size, page = array.nbytes, mmap.PAGESIZE
    step = -(-size // threads // page) * page
    with concurrent.futures.ThreadPoolExecutor(threads) as pool:
        list(pool.map(lambda begin: madvise(array.ctypes.data + begin, min(step, size - begin),
                                            _MADV_POPULATE_READ), range(0, size, step)))


def _open_shared(shared):
    """On a worker: the file of the result (path, identity, n) held open,
    or None where it is not to be had (another machine, another user, a
    process of another PID namespace: another file or none by that name)."""
    path, identity, n = shared
    boot = _boot_id()
    if boot is None or boot != identity[0]:
        return None
    try:
        fd = os.open(path, os.O_RDWR)
    except OSError:
        return None
    status = os.fstat(fd)
    if (boot, status.st_dev, status.st_ino) != tuple(identity) or status.st_size != 8 * n * n:
        os.close(fd)
        return None
    return fd


@contextlib.contextmanager
def _mapped(fd, n):
    """The result as one flat array for the length of a task: its pages
    leave this worker with the task, not with the job's inputs."""
    mapped = _huge_pages(mmap.mmap(fd, 8 * n * n))
    try:
        yield np.frombuffer(mapped, dtype=np.float64)
    finally:
        with contextlib.suppress(BufferError):  # a view still held: freed with it
            mapped.close()


def _replaceable(path, overwrite):
    if path.exists():
        if not path.is_dir():
            raise FileExistsError(f"out = {path} is a file, not a Zarr store")
        if any(path.iterdir()):
            if not overwrite:
                raise FileExistsError(f"out = {path} exists: pass overwrite=True to replace it "
                                      f"(or resume=True to continue it)")
            # Replacing deletes everything below the path: only ever a Zarr store.
            if not _store.is_replaceable(path):
                raise FileExistsError(
                    f"out = {path} is not a Zarr store: it is not replaced, even with overwrite=True")


def _create_store(path, n, side, marker):
    try:
        array = _store.create(path, n, side, marker)
        if n == 1:  # no pair: only the diagonal
            array[:] = 0.0
    except OSError as error:
        raise OSError(error.errno, f"out = {path}: cannot create the Zarr store: {error}") from error


def _compute(client, job, identity, side, store, done, wait, progress, stall, chosen=True):
    """The job's tasks: into the store, or into numpy (returned). side: the
    blocks', chosen by the cluster's size (chosen) or given."""
    n = job.table.shape[0]
    if n <= 1:
        return None if store is not None else np.zeros((n, n), dtype=np.float64, order="F")
    tasks = _plan(n, side) if store is not None else None
    if store is not None and all(t in done for t in range(len(tasks))):
        return None
    watch = _cluster.Watch(client, None if store is None else str(store), identity, wait, stall)
    # Every worker there now, before it gets any task.
    watch.look(force=True)
    run = uuid.uuid4().hex
    table, plan, method = job.table, None, _calls.METHOD_NOMINAL
    if job.measure == "gdm":
        # The table's plan (its method, self-sums and the shortcut's records
        # or the table itself; the rounded mode's terms), prepared once by one
        # task; its inputs travel in it, so the scheduler can run it again.
        # The mismatch's plan is the table itself: each worker makes it.
        plan, method = _planned(client, watch, run, _prepare_plan, job.table, job.weights,
                                job.code, _calls.GDM_ROUNDED if job.rounded else _calls.GDM)
        table = None
    # The plan (or, for the mismatch, the table) reaches every worker once, as
    # a worker plugin, which the scheduler also hands to every worker that
    # joins later (a lost worker's replacement). The block tasks thus depend
    # on no data that a lost worker could take with it. The plugin is named by
    # the job and the client, so that its leftovers can be told from a live
    # job's.
    inputs = _cluster.plugin_name(identity, run, client)
    d = shared = None
    try:
        if store is None:
            # Bands of rows, each swept into the result by its worker where
            # the worker shares this machine's memory, or else sent back.
            shared = _shared_result(n, run)
            # A band sent back is a block of up to twice its pairs: as large
            # as the largest block asked for, or as one chosen where all
            # come back.
            most = (_BLOCK_LIMIT if shared is not None else _CHOSEN_BLOCK_LIMIT) ** 2 // 2
            tasks = _bands(n, min(most, _band_pairs(n, job.table.shape[1], method, side, chosen,
                                                     _cluster_threads(client))))
            d = (shared.array if shared is not None
                 else np.zeros((n, n), dtype=np.float64, order="F"))
        _register(watch, _Inputs(identity, None if store is None else str(store),
                                 read_version(), table, plan,
                                 None if shared is None else (shared.path, shared.identity, n)),
                  inputs)
        d = _compute_blocks(client, inputs, tasks, done, store, watch, progress, d, run,
                            identity)
        if shared is not None:
            _map_in(d)
        return d
    finally:
        # The result's pages stay with the array (and with the workers that
        # still map them), the name the workers open it by goes.
        if shared is not None:
            os.close(shared.fd)
        _unregister(client, watch, inputs)


def _planned(client, watch, run, prepare, *arguments):
    """prepare(*arguments) run by one task of the run, as the table's plan
    is made."""
    with warnings.catch_warnings():
        # Dask advises scattering a table past a megabyte; it is in the
        # task on purpose, so that a lost worker cannot take it along.
        warnings.filterwarnings("ignore", message="Large object of size", category=UserWarning)
        future = client.submit(prepare, *arguments, key=f"orvandel-plan-{run}", pure=False)
    ((_, result),) = _results(client, [future], watch)
    return result


def _register(watch, plugin, inputs):
    """The job's inputs, the plugin named inputs, held by every worker;
    WorkerError when one cannot take them."""
    try:
        watch.register(plugin, inputs)
    except WorkerError:
        raise
    except Exception as error:
        watch.look(force=True)  # names an unfit worker that joined meanwhile
        raise WorkerError(f"orvandel.distributed: a worker could not take the job's "
                          f"inputs: {type(error).__name__}: {error}") from error


def _unregister(client, watch, inputs):
    """The job's inputs dropped by the workers, as far as the scheduler
    can be reached."""
    # With the scheduler lost, the next job (or cleanup()) removes them.
    if _cluster.connected(client):
        with contextlib.suppress(Exception):
            _cluster.unregister_plugin(client, inputs, watch.answer_seconds)


def _compute_blocks(client, inputs, tasks, done, store, watch, progress, d, run, identity):
    futures = [client.submit(_blocks, inputs, t, blocks, pure=False,
                             key=f"orvandel-block-{run}-{t}")
               for t, blocks in enumerate(tasks) if t not in done]
    blocks_of = {future.key: (t, tasks[t]) for future, t in
                 zip(futures, [t for t in range(len(tasks)) if t not in done])}
    bar = _progress_bar(client, futures) if progress else None
    try:
        for future, result in _results(client, futures, watch):
            t, blocks = blocks_of[future.key]
            if d is None:
                if not isinstance(result, dict) or result.get("task") != t:
                    raise RuntimeError(f"orvandel.distributed: task {t} gave {result!r}, not "
                                       f"the confirmation of its blocks")
                _seen(store, identity, t, result.get("worker"))
                continue
            if isinstance(result, dict) and result.get("task") == t and result.get("shared"):
                continue  # swept into the result by its worker
            if not isinstance(result, list) or len(result) != len(blocks):
                raise RuntimeError(f"orvandel.distributed: task {t} gave no blocks")
            for (r0, r1, c0, c1), values in zip(blocks, result):
                if not isinstance(values, np.ndarray) or values.shape != (r1 - r0, c1 - c0):
                    raise RuntimeError(f"orvandel.distributed: task {t} gave a block of the "
                                       f"wrong shape")
                d[r0:r1, c0:c1] = values
                if (r0, r1) != (c0, c1):  # a band's mirror, or a block's
                    d[c0:c1, r0:r1] = values.T
            del result
    finally:
        del futures
        if bar is not None:
            bar.join(timeout=5)
    return d


def _seen(store, identity, task, worker):
    """Whether this client sees the confirmation that task's worker wrote;
    StoreError naming the worker when it does not (in time)."""
    deadline = time.monotonic() + _CONFIRMATION_SECONDS
    while not _store.is_confirmed(store, identity, task):
        if time.monotonic() > deadline:
            _store.require_owner(store, identity)
            raise StoreError(
                f"out = {store}: worker {worker} confirmed task {task} of job {identity}, but "
                f"this client does not see the confirmation there: the worker writes into "
                f"another copy of the store (out must be one path, on a file system that "
                f"the client and every worker share)")
        time.sleep(0.1)


def _results(client, futures, watch):
    """(future, result) of each future as it completes, every one checked:
    an error, a cancelled task or a lost scheduler raises, and the futures
    not yet done are cancelled."""
    completed = distributed.as_completed(futures, loop=client.loop)
    try:
        while not completed.is_empty():
            _cluster.raise_noted_interrupt()
            ready = completed.next_batch(block=False)
            if not ready:
                with completed.lock:
                    pending = [future.key for future in completed.futures]
                watch.look(pending)
                time.sleep(_POLL_SECONDS)
                continue
            for future in ready:
                if future.status in ("lost", "pending"):
                    # Its result went with a lost worker: the scheduler runs it again.
                    completed.add(future)
                    continue
                result = _result(client, future, watch)
                if result is _AGAIN:
                    completed.add(future)
                    continue
                watch.ended()
                yield future, result
    except BaseException:
        # A lost scheduler took the tasks with it (and a call to it would
        # wait for it to come back).
        if _cluster.connected(client, watch.comm):
            with contextlib.suppress(Exception):
                client.cancel(list(completed.futures))
        raise


# A result to wait for once more: its worker was removed, the task runs again.
_AGAIN = object()


def _result(client, future, watch):
    if future.status == "error":
        watch.look(force=True)  # an unfit worker that joined late is named
    try:
        if future.status == "finished":
            try:
                return future.result(timeout=watch.answer_seconds)
            except (TimeoutError, asyncio.TimeoutError):
                # Fetched from the worker that holds it, which does not give it.
                if not _cluster.connected(client, watch.comm):
                    raise _cluster.lost(watch.address, future.key) from None
                holders = list(client.who_has([future]).get(future.key, ()))
                # None: it went with a worker removed meanwhile, and runs again.
                if not holders or watch.fetch_failed(future.key, holders):
                    return _AGAIN
                raise TimeoutError(
                    f"orvandel.distributed: the result of task {future.key} did not come from "
                    f"{', '.join(f'worker {a}' for a in holders) or 'its worker'} within "
                    f"{watch.answer_seconds:g} s") from None
        if future.status == "error":
            try:
                return future.result()  # raises the task's error
            except (WorkerError, OSError):
                # Its inputs saw the store of a job that replaced this one,
                # or its files went as the store was replaced.
                _cluster.refuse_taken(watch.store, watch.job)
                raise
    except (concurrent.futures.CancelledError, asyncio.CancelledError):
        pass  # cancelled meanwhile
    except OSError:
        # A result being gathered when the scheduler goes is a closed comm,
        # not the task's own error.
        if _cluster.connected(client, watch.comm):
            raise
    if not _cluster.connected(client, watch.comm):
        raise _cluster.lost(watch.address, future.key)
    raise SchedulerLost(
        f"orvandel.distributed: task {future.key} was cancelled by another call (or the Dask "
        f"scheduler at {watch.address} lost it); a Zarr job can be continued with resume=True")


def _progress_bar(client, futures):
    """Dask's text progress bar, drawn by a thread of its own while the blocks come in."""
    from distributed.diagnostics.progressbar import TextProgressBar

    def draw():
        try:
            TextProgressBar(futures, scheduler=client.scheduler.address, complete=True)
        except Exception:  # a progress bar that cannot be drawn is no error
            pass

    thread = threading.Thread(target=draw, name="orvandel-progress", daemon=True)
    thread.start()
    return thread


# ---------------------------------------------------------------- on the workers


def _parallel():
    library = _library.parallel_library()
    if library is None:
        raise RuntimeError(
            "orvandel.distributed: this worker finds no liborvandel_parallel: set "
            "ORVANDEL_PARALLEL_LIBRARY (or ORVANDEL_LIBRARY, with liborvandel_parallel beside "
            "it) where the worker starts")
    return library


def _as_received(array):
    """The layout the library reads, whatever the transport made of the
    array: Dask may hand it over unaligned, as a view into a message."""
    return column_major_doubles(np.asarray(array))


class _Inputs(distributed.WorkerPlugin):
    """A job's identity, store and inputs (the plan for orvandel.distributed.gdm,
    the table for the mismatch, whose plan each worker makes), held by every
    worker while the job runs. A worker unfit for the job (another version
    of the package, no library, a store it cannot reach) keeps what it
    lacks, for its tasks to say."""

    def __init__(self, job, store, version, table, plan, shared=None):
        self.job, self.store = job, store
        self.version = version
        self.table, self.plan = table, plan
        # A numpy result in this machine's shared memory: (path, identity,
        # n), and on a worker that reaches it, its file held open.
        self.shared, self.result = shared, None
        self.objects = None  # the plan's n
        self.problem = None

    def setup(self, worker):
        self.address = worker.address
        self.lock = threading.Lock()
        if self.table is not None:
            self.table = _as_received(self.table)
        if self.plan is not None:
            self.plan = _aligned_bytes(self.plan)
        if self.shared is not None:
            self.result = _open_shared(self.shared)
        self.problem = _cluster.problem_text(worker.address, _cluster.report(self.store, self.job),
                                             self.version)

    def swept(self, library):
        """The plan, as (words, bytes), and its n; the mismatch's made here
        by the first task that asks."""
        with self.lock:
            if self.plan is None:
                self.plan = _calls.prepare_plan(library, _calls.MISMATCH, self.table,
                                                np.ones(0, dtype=np.float64), 0)
                self.table = None
            if self.objects is None:
                self.objects = _calls.plan_facts(library, *self.plan).n
            return self.plan, self.objects

    def teardown(self, worker):
        if self.result is not None:
            os.close(self.result)
        self.table = self.plan = self.result = None


def _aligned_bytes(data):
    """The plan's bytes at an 8-byte aligned address, as the library reads
    them, whatever the transport made of them."""
    raw = np.frombuffer(memoryview(data), dtype=np.uint8)
    words = np.zeros((raw.size + 7) // 8, dtype=np.uint64)
    words.view(np.uint8)[:raw.size] = raw
    return words, raw.size


def _prepare_plan(table, weights, code, measure):
    """The plan's bytes and its method, which sizes the tasks."""
    library = _parallel()
    words, used = _calls.prepare_plan(library, measure, _as_received(table),
                                      _as_received(weights), code)
    return words.view(np.uint8)[:used].tobytes(), _calls.plan_facts(library, words, used).method


def _abandoned(worker):
    """Whether the task running on this thread was cancelled or released, or
    its worker is closing."""
    with contextlib.suppress(Exception):
        if worker.status.name not in ("running", "paused"):
            return True
        state = worker.state.tasks.get(worker.get_current_task())
        return state is None or state.state not in ("executing", "long-running")
    return False


def _sweep_block(library, plan, n, block, values, stop, layout=_calls.BLOCK):
    """The block's cells from the plan into values (layout BLOCK), or both
    cells of each pair of its rows into the n x n values (layout SQUARE), on
    this thread; False when stop() asked it to end, which the library's
    progress callback asks about every 100 ms or so of work."""
    r0, r1, c0, c1 = block
    words, size = plan
    status = library.orvandel_plan_sweep(
        words.ctypes.data, size, n, layout, r0, r1, c0, c1, _calls.pointer(values),
        max(r1 - r0, 1), values.size, 1, _stop_callback(stop), None)
    return _completed(status)


def _stop_callback(stop):
    """The library's progress callback for a call on a worker: it asks the
    call to end once stop() says so."""

    def called(context, done, total):
        try:
            return 1 if stop() else 0
        except BaseException:  # nothing may leave a ctypes callback
            return 1

    return _library.progress_function(called)


def _completed(status):
    """Whether a call with _stop_callback's callback ran to its end (False:
    the callback ended it); the library's error raised."""
    if status == errno.ECANCELED:
        return False
    _calls.check_status(status)
    return True


def _held_inputs(inputs):
    """(worker, its _Inputs named inputs), on the worker running this task;
    an error for inputs it does not hold or a worker unfit for the job."""
    worker = distributed.get_worker()
    plugin = worker.plugins.get(inputs)
    if plugin is None:
        raise RuntimeError(f"orvandel.distributed: worker {worker.address} does not hold the "
                           f"inputs {inputs}")
    if plugin.problem:
        raise WorkerError(f"orvandel.distributed: {plugin.problem}")
    return worker, plugin


def _blocks(inputs, task, blocks):
    """Computes the blocks of one task; writes them (and their mirrors) into
    the job's store and confirms them there (the record of the chunks it
    wrote, returned), or returns them. Stops at the next block once the task
    is cancelled."""
    worker, plugin = _held_inputs(inputs)
    library = _parallel()
    store = None if plugin.store is None else Path(plugin.store)
    plan, n = plugin.swept(library)
    if store is None and plugin.result is not None:
        # Bands of rows, both cells of each pair straight into the result.
        with _mapped(plugin.result, n) as result:
            for r0, r1, _, _ in blocks:
                if _abandoned(worker) or not _sweep_block(
                        library, plan, n, (r0, r1, 0, 0), result, lambda: _abandoned(worker),
                        layout=_calls.SQUARE):
                    return None
        return {"task": task, "shared": True}
    computed, array = [], None
    for r0, r1, c0, c1 in blocks:
        if _abandoned(worker):
            return None
        values = np.empty((r1 - r0, c1 - c0), dtype=np.float64, order="F")
        if not _sweep_block(library, plan, n, (r0, r1, c0, c1), values,
                            lambda: _abandoned(worker)):
            return None
        if r0 == c0:
            np.fill_diagonal(values, 0.0)
        if store is None:
            computed.append(values)
            continue
        if _abandoned(worker):
            return None
        # Into this job's array only, and only while the store is this job's.
        _store.require_owner(store, plugin.job)
        with _writing(worker, store, f"block ({r0}:{r1}, {c0}:{c1}) of task {task}"):
            array = _store.job_array(store, plugin.job, mode="r+")
            array[r0:r1, c0:c1] = values
            if r0 != c0:
                array[c0:c1, r0:r1] = values.T
    if store is None:
        return computed
    with _writing(worker, store, f"the confirmation of task {task}"):
        keys = _store.chunk_keys(blocks, array.chunks[0])
        record = {"task": task, "worker": worker.address,
                  "chunks": _store.chunk_records(store, plugin.job, keys)}
        _store.confirm(store, plugin.job, task, record)
    return record


@contextlib.contextmanager
def _writing(worker, store, what):
    """An error of the file system (a full disk, say), naming the worker and the store."""
    try:
        yield
    except OSError as error:
        raise OSError(error.errno, f"orvandel.distributed: worker {worker.address} cannot "
                                   f"write {what} into out = {store}: "
                                   f"{error.strerror or error}") from error
