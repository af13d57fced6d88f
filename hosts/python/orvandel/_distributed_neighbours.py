"""Each object's k nearest others over a Dask cluster, with the lists of
orvandel.neighbors.

The table's plan is made by one task (the method chosen there, where the
library is) and reaches every worker once, as the matrix jobs send theirs:
a worker plugin named by the job. Each task then takes a band of rows
against all objects, one orvandel_plan_neighbors on its worker's thread,
and returns the band's (rows x k) arrays, which the client puts in place.
A range's rows are those of the whole table's answer, so the bands give
the bits of one process. The faults are handled as the matrix jobs handle
them (_distributed_matrix.py): a lost worker's bands run again, a lost scheduler is
an error and never a partial answer, the stall watch removes workers that
hang, and a band under way stops soon after its task is cancelled."""

import contextlib
import math
import uuid

import numpy as np

from . import _calls, _degenerate, _neighbours
from . import _distributed_cluster as _cluster
from . import _distributed_matrix as _matrix
from ._table_input import read_weighted
from ._validation import as_optional_count, scale_code
from ._version import read_version

# The most rows a band is chosen to hold (its arrays travel back whole).
_CHOSEN_BAND_LIMIT = 1 << 16
_BAND_LIMIT = 1 << 24


def neighbors(x, scale, k, weights=None, rounded=None, client=None, band=None,
              wait_for_workers=60, progress=True, stall_timeout=300, strict=False):
    """The k nearest other rows of each row of x, computed on a Dask cluster:
    an orvandel.Neighbors (index, distance, method), bit for bit that of
    orvandel.neighbors with the same arguments.

    x, scale, k, weights, rounded and strict as for orvandel.neighbors (the
    same warnings and errors, before anything reaches the cluster); .labels
    the rows' labels of a DataFrame x. band: the rows of one task, each
    against all n objects (None: chosen so that a task is at least about a
    second of work). client, wait_for_workers, progress and stall_timeout
    (default 300 s) as for gdm. The client holds only the n x k lists; each worker holds the
    plan and one band's lists.
    """
    code = scale_code(scale)
    k = _neighbours._as_k(k)
    rounded = _neighbours._as_rounded(rounded)
    labels, columns, table, weights = read_weighted(x, scale, weights, stacklevel=2)
    _neighbours._check_k(k, table.shape[0])
    band = as_optional_count(band, "band", 1, _BAND_LIMIT)
    wait = _matrix._seconds_argument(wait_for_workers, "wait_for_workers")
    stall = _matrix._seconds_argument(stall_timeout, "stall_timeout")
    client, own_client = _matrix._client_of(client)
    with _cluster.own(client) if own_client else contextlib.nullcontext(), \
            _cluster.noting_interrupts():
        index, distance, method = _job(client, table, code, weights, rounded, k, band, wait,
                                       progress, stall)
    _neighbours._check_distances(distance, scale, strict,
                                 lambda: _degenerate.causes_of(table, scale, weights, labels,
                                                               columns), stacklevel=3)
    result = _neighbours.Neighbors(index, distance, method)
    result.labels = labels
    return result


def _band_rows(n, m, method, band, threads):
    if band is not None:
        return min(band, n)
    row = _matrix._seconds_per_pair(n, m, literal=method == "literal") * n
    task = min(max(row * n / (_matrix._TASKS_PER_THREAD * threads), _matrix._SHORTEST_TASK_SECONDS),
               _matrix._LONGEST_TASK_SECONDS)
    return max(1, min(math.ceil(task / row), _CHOSEN_BAND_LIMIT, n))


def _job(client, table, code, weights, rounded, k, band, wait, progress, stall):
    n, m = table.shape
    _matrix._start(client, wait, progress, stall)
    identity, run = uuid.uuid4().hex, uuid.uuid4().hex
    watch = _cluster.Watch(client, None, identity, wait, stall)
    watch.look(force=True)
    plan, method = _matrix._planned(client, watch, run, _prepare, table, weights, code, rounded)
    rows = _band_rows(n, m, method, band, _matrix._cluster_threads(client))
    bands = [(r0, min(r0 + rows, n)) for r0 in range(0, n, rows)]
    inputs = _cluster.plugin_name(identity, run, client)
    try:
        _matrix._register(watch, _matrix._Inputs(identity, None, read_version(), None, plan),
                          inputs)
        index, distance = _compute_bands(client, inputs, bands, n, k, watch, progress, run)
    finally:
        _matrix._unregister(client, watch, inputs)
    return index, distance, method


def _compute_bands(client, inputs, bands, n, k, watch, progress, run):
    index = np.empty((n, k), dtype=np.int64)
    distance = np.empty((n, k), dtype=np.float64)
    futures = [client.submit(_band, inputs, t, r0, r1, k, pure=False, key=f"orvandel-band-{run}-{t}")
               for t, (r0, r1) in enumerate(bands)]
    band_of = {future.key: (t, bands[t]) for t, future in enumerate(futures)}
    bar = _matrix._progress_bar(client, futures) if progress else None
    try:
        for future, result in _matrix._results(client, futures, watch):
            t, (r0, r1) = band_of[future.key]
            if (not isinstance(result, tuple) or len(result) != 2
                    or not all(isinstance(a, np.ndarray) and a.shape == (r1 - r0, k) for a in result)):
                raise RuntimeError(f"orvandel.distributed: task {t} gave no lists of rows {r0} to {r1}")
            index[r0:r1], distance[r0:r1] = result
            del result
    finally:
        del futures
        if bar is not None:
            bar.join(timeout=5)
    return index, distance


# ---------------------------------------------------------------- on the workers


def _prepare(table, weights, code, rounded):
    """The plan's bytes for the choice rounded, and its method's name."""
    library = _matrix._parallel()
    table, weights = _matrix._as_received(table), _matrix._as_received(weights)
    measure = _neighbours.measure_of(library, table, code, weights, rounded)
    words, used = _calls.prepare_plan(library, measure, table, weights, code)
    return words.view(np.uint8)[:used].tobytes(), _neighbours.method_of(library, (words, used))


def _band(inputs, task, r0, r1, k):
    """The lists of rows [r0, r1) against all objects, on this thread; None
    when the task was cancelled or its worker is closing meanwhile."""
    worker, plugin = _matrix._held_inputs(inputs)
    library = _matrix._parallel()
    plan, n = plugin.swept(library)
    callback = _matrix._stop_callback(lambda: _matrix._abandoned(worker))
    status, index, distance = _neighbours.lists_of(library, plan, n, (r0, r1), k, 1,
                                                   lambda entry: entry(callback))
    return (index, distance) if _matrix._completed(status) else None
