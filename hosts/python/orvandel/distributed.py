"""One distance matrix over a Dask cluster, with the bits of orvandel.gdm.

    from distributed import Client
    import orvandel.distributed

    client = Client("tcp://scheduler:8786")
    d = orvandel.distributed.gdm(x, "metric", client=client)              # numpy
    z = orvandel.distributed.gdm(x, client=client, out="/shared/d.zarr")  # dask.array over Zarr

The table's plan (one task: the method chosen from the data, the n
self-sums, and the whole-table shortcut's records or the table itself, as
bytes) goes to each worker once, as a worker plugin, so no block task
depends on data that a lost worker could take with it; the upper triangle of
the matrix is cut into square blocks of about equal work (the blocks on the
diagonal are triangles: two of them make one task), and each task sweeps its
blocks over the plan through liborvandel_parallel, on one thread: integer
tables take the shortcut on the cluster, with the bits of one machine. A
worker thus holds the plan (the table, for the mismatch) and its block,
never the matrix, and n is bounded only by n x m <= 2^31 - 1. The result is either gathered block by block into a numpy array
or written into a Zarr array, mirrored, with 0 on the diagonal. Every cell
holds the bits that orvandel.gdm / orvandel.mismatch give (any NaN for NaN).

The workers load the library as this package does anywhere:
ORVANDEL_PARALLEL_LIBRARY, else beside liborvandel (ORVANDEL_LIBRARY), else
beside the package, so those variables (and PYTHONPATH, if the package is not
installed) must be set where the workers start; a LocalCluster's worker
processes inherit them from the client's process.

A Zarr store is never left looking complete when it is not: its attribute
"orvandel" holds {"complete": false, ...} from its creation until the last
block is written, a call that fails raises and leaves it false (with the
error), unwritten chunks read as NaN, and open_matrix() refuses a store that
is not complete. An existing store is replaced only with overwrite=True.
"""

import contextlib
import ctypes
import errno
import math
import os
import threading
import uuid
from pathlib import Path

import distributed
import numpy as np

from . import _calls, _library
from ._labels import column_labels, labelled, row_labels
from ._layout import column_major_doubles
from ._validation import as_optional_count, as_table, as_weights, scale_code

__all__ = ["gdm", "mismatch", "open_matrix"]

_MARKER = "orvandel"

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


def gdm(x, scale="metric", weights=None, client=None, out=None, block=None, overwrite=False,
        progress=True, rounded=False):
    """Generalized distance matrix of the rows of x, computed on a Dask cluster.

    x, scale and weights as for orvandel.gdm. client: a distributed.Client,
    a scheduler address ("tcp://host:8786"), or None for the current client.
    out: None to get the matrix back as numpy (a DataFrame for a DataFrame
    x), or the path of a Zarr array to create, which every worker must reach;
    a dask.array over it is returned. block: the side of the square blocks,
    one task each (None: chosen so that a task is at least about a second of
    work). overwrite: replace an existing Zarr array at out. progress: show
    Dask's progress bar. rounded: the exact distance of the stored numbers
    rounded once, as orvandel.gdm(rounded=True); last bits may differ from
    the default literal order.
    """
    code = scale_code(scale)
    labels = row_labels(x)
    table = as_table(x, scale, whole_matrix=False)
    weights = as_weights(weights, table.shape[1], column_labels(x))
    return _run(table, weights, code, "gdm_rounded" if rounded else "gdm", scale, labels, client,
                out, block, overwrite, progress)


def mismatch(x, client=None, out=None, block=None, overwrite=False, progress=True):
    """Mismatch proportions of the rows of x (as orvandel.mismatch) on a Dask cluster.

    The other arguments as for gdm.
    """
    labels = row_labels(x)
    table = as_table(x, "nominal", whole_matrix=False)
    weights = np.ones(0, dtype=np.float64)
    return _run(table, weights, 0, "mismatch", None, labels, client, out, block, overwrite,
                progress)


def open_matrix(path):
    """The dask.array of a Zarr matrix that gdm or mismatch completed.

    Raises ValueError for a store whose computation did not complete.
    """
    import dask.array
    import zarr

    array = zarr.open_array(store=os.fspath(path), mode="r")
    marker = array.attrs.get(_MARKER)
    if not isinstance(marker, dict) or marker.get("complete") is not True:
        raise ValueError(f"{os.fspath(path)}: the matrix is incomplete (attribute {_MARKER!r}: {marker!r})")
    return dask.array.from_zarr(array)


# ---------------------------------------------------------------- on the client


def _run(table, weights, code, measure, scale, labels, client, out, block, overwrite, progress):
    n, m = table.shape
    block = _block_argument(block)
    store = _store_path(out) if out is not None else None
    client, own_client = _client_of(client)
    try:
        side = _block_side(n, m, code, block, _cluster_threads(client),
                           linear=measure == "gdm_rounded")
        array = None
        if store is not None:
            array = _create_store(store, n, side, overwrite,
                                  {"complete": False, "measure": measure, "scale": scale, "n": n,
                                   "block": side})
        try:
            d = _compute(client, table, weights, code, measure, n, side, store, progress)
        except BaseException as error:
            if array is not None:
                # The store stays marked incomplete whatever; the error is the one to raise.
                with contextlib.suppress(Exception):
                    _mark(array, complete=False, error=f"{type(error).__name__}: {error}")
            raise
        if array is None:
            return labelled(d, labels)
        # The completion marker goes last, once every block is in the store.
        _mark(array, complete=True)
        import dask.array

        return dask.array.from_zarr(array)
    finally:
        if own_client:
            client.close()


def _block_argument(block):
    return as_optional_count(block, "block", 1, _BLOCK_LIMIT)


def _store_path(out):
    if isinstance(out, bytes) or not isinstance(out, (str, os.PathLike)):
        raise TypeError(f"out must be None or the path of a Zarr array, not {type(out).__name__}")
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
        try:
            return distributed.Client(client, set_as_default=False), True
        except OSError as error:
            raise OSError(
                errno.ECONNREFUSED,
                f"orvandel.distributed: cannot reach the Dask scheduler at {client}: {error}") from error
    if isinstance(client, distributed.Client):
        return client, False
    raise TypeError(
        f"client must be a distributed.Client, a scheduler address or None, not {type(client).__name__}")


def _cluster_threads(client):
    workers = client.scheduler_info().get("workers", {})
    return max(1, sum(int(w.get("nthreads", 1)) for w in workers.values()))


def _block_side(n, m, code, block, threads, linear=False):
    if n <= 1:
        return 1
    if block is not None:
        return min(block, n)
    # linear: a pair costs O(m), as a nominal one does (the rounded mode).
    if code == 3 or code == 0 or linear:
        seconds_per_pair = max(m, 1) / _CELL_VARIABLES_PER_SECOND
    else:
        seconds_per_pair = max(m, 1) * n / _TERMS_PER_SECOND
    total = seconds_per_pair * n * (n - 1) / 2
    task = min(max(total / (_TASKS_PER_THREAD * threads), _SHORTEST_TASK_SECONDS),
               _LONGEST_TASK_SECONDS)
    side = math.ceil(math.sqrt(task / seconds_per_pair) / _BLOCK_ALIGNMENT) * _BLOCK_ALIGNMENT
    return max(1, min(side, _CHOSEN_BLOCK_LIMIT, n))


def _plan(n, side):
    """Tasks, each a list of blocks (r0, r1, c0, c1) covering the upper triangle once."""
    edges = list(range(0, n, side)) + [n]
    spans = list(zip(edges[:-1], edges[1:]))
    # A diagonal block holds half the pairs of the others: two make one task.
    tasks = [[spans[i] + spans[i], *([spans[i + 1] + spans[i + 1]] if i + 1 < len(spans) else [])]
             for i in range(0, len(spans), 2)]
    tasks += [[spans[i] + spans[j]] for i in range(len(spans)) for j in range(i + 1, len(spans))]
    return tasks


def _create_store(path, n, side, overwrite, marker):
    import zarr

    if path.exists():
        if not path.is_dir():
            raise FileExistsError(f"out = {path} is a file, not a Zarr array")
        if any(path.iterdir()):
            if not overwrite:
                raise FileExistsError(f"out = {path} exists: pass overwrite=True to replace it")
            # Replacing deletes everything below the path: only ever a Zarr array.
            if not (path / ".zarray").is_file():
                raise FileExistsError(
                    f"out = {path} is not a Zarr array: it is not replaced, even with overwrite=True")
    try:
        path.mkdir(parents=True, exist_ok=True)
        array = zarr.open_array(store=str(path), mode="w", shape=(n, n), chunks=(side, side),
                                dtype=np.float64, fill_value=np.nan)
        array.attrs[_MARKER] = marker
    except OSError as error:
        raise OSError(error.errno, f"out = {path}: cannot create the Zarr array: {error}") from error
    return array


def _mark(array, **fields):
    marker = dict(array.attrs.get(_MARKER, {}))
    marker.update(fields)
    array.attrs[_MARKER] = marker


def _compute(client, table, weights, code, measure, n, side, store, progress):
    d = None if store is not None else np.zeros((n, n), dtype=np.float64, order="F")
    if n <= 1:
        if store is not None and n == 1:  # no pair: only the diagonal
            import zarr

            zarr.open_array(store=str(store), mode="r+")[:] = 0.0
        return d
    token = uuid.uuid4().hex
    plan = None
    if measure == "gdm":
        # The table's plan (its method, self-sums and the shortcut's records
        # or the table itself), prepared once by one task; its inputs travel
        # in it, so the scheduler can run it again.
        plan = client.submit(_prepare_plan, table, weights, code,
                             key=f"orvandel-plan-{token}", pure=False).result()
        table = weights = None
    # The plan (or, for the mismatch, the table) reaches every worker once, as
    # a worker plugin, which the scheduler also hands to every worker that
    # joins later (a lost worker's replacement). The block tasks thus depend
    # on no data that a lost worker could take with it.
    inputs = f"orvandel-inputs-{token}"
    # The rounded mode's blocks prepare their terms from the table and the
    # weights themselves.
    client.register_worker_plugin(
        _Inputs(table, plan, weights if measure == "gdm_rounded" else None), name=inputs)
    try:
        return _compute_blocks(client, inputs, code, measure, n, side, store, progress, token, d)
    finally:
        try:
            client.unregister_worker_plugin(inputs)
        except Exception:  # the job's outcome stands; the workers drop the inputs when they end
            pass


def _compute_blocks(client, inputs, code, measure, n, side, store, progress, token, d):
    tasks = _plan(n, side)
    prefix = f"orvandel-{measure}-block"
    futures = [client.submit(_blocks, inputs, code, measure, blocks,
                             None if store is None else str(store), pure=False,
                             key=f"{prefix}-{token}-{t}")
               for t, blocks in enumerate(tasks)]
    blocks_of = {future.key: blocks for future, blocks in zip(futures, tasks)}
    bar = _progress_bar(client, futures) if progress else None
    completed = distributed.as_completed(futures, loop=client.loop, with_results=True)
    del futures
    try:
        for future, result in completed:
            if d is not None:
                for (r0, r1, c0, c1), values in zip(blocks_of[future.key], result):
                    d[r0:r1, c0:c1] = values
                    if r0 != c0:
                        d[c0:c1, r0:r1] = values.T
            del future, result
    except BaseException:
        client.cancel(list(completed.futures))
        raise
    finally:
        if bar is not None:
            bar.join(timeout=5)
    return d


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
    """A job's plan (orvandel.distributed.gdm) or table (mismatch; with the
    weights, gdm(rounded=True)), held by every worker while the job runs."""

    def __init__(self, table, plan, weights=None):
        self.table, self.plan, self.weights = table, plan, weights

    def setup(self, worker):
        if self.table is not None:
            self.table = _as_received(self.table)
        if self.weights is not None:
            self.weights = _as_received(self.weights)
        if self.plan is not None:
            self.plan = _aligned_bytes(self.plan)


def _aligned_bytes(data):
    """The plan's bytes at an 8-byte aligned address, as the library reads
    them, whatever the transport made of them."""
    raw = np.frombuffer(memoryview(data), dtype=np.uint8)
    words = np.zeros((raw.size + 7) // 8, dtype=np.uint64)
    words.view(np.uint8)[:raw.size] = raw
    return words, raw.size


def _prepare_plan(table, weights, code):
    table, weights = _as_received(table), _as_received(weights)
    n, m = table.shape
    library = _parallel()
    size = ctypes.c_size_t(0)
    _calls._check_status(library.orvandel_plan_size(n, m, code, ctypes.byref(size)))
    words = np.zeros((size.value + 7) // 8, dtype=np.uint64)
    _calls._check_status(library.orvandel_plan_prepare(
        _calls.pointer(table), n, m, code, _calls.pointer(weights), words.ctypes.data,
        size.value, 1))
    # The plan's own size is in its header (bytes 16 to 24); the rest of the
    # buffer was working space.
    used = int(words[2])
    return words.view(np.uint8)[:used].tobytes()


def _blocks(inputs, code, measure, blocks, store):
    """Computes the blocks of one task; writes them (and their mirrors) into
    the store, or returns them."""
    library = _parallel()
    plugin = distributed.get_worker().plugins.get(inputs)
    if plugin is None:
        raise RuntimeError(f"orvandel.distributed: this worker does not hold the inputs {inputs}")
    table, plan = plugin.table, plugin.plan
    if table is not None:
        n, m = table.shape
    computed = []
    for r0, r1, c0, c1 in blocks:
        values = np.empty((r1 - r0, c1 - c0), dtype=np.float64, order="F")
        if measure == "gdm":
            words, size = plan
            status = library.orvandel_plan_block(
                words.ctypes.data, size, r0, r1, c0, c1, _calls.pointer(values), max(r1 - r0, 1))
        elif measure == "gdm_rounded":
            status = library.orvandel_gdm_rounded_block(
                _calls.pointer(table), n, m, code, _calls.pointer(plugin.weights),
                r0, r1, c0, c1, _calls.pointer(values), max(r1 - r0, 1))
        else:
            status = library.orvandel_mismatch_block(
                _calls.pointer(table), n, m, r0, r1, c0, c1, _calls.pointer(values), r1 - r0)
        _calls._check_status(status)
        if r0 == c0:
            np.fill_diagonal(values, 0.0)
        computed.append(values)
    if store is None:
        return computed
    import zarr

    array = zarr.open_array(store=store, mode="r+")
    for (r0, r1, c0, c1), values in zip(blocks, computed):
        array[r0:r1, c0:c1] = values
        if r0 != c0:
            array[c0:c1, r0:r1] = values.T
    return None
