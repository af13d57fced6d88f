"""Each object's k nearest others by the generalized distance, without the
n x n matrix: the table's plan, then one call of the threaded library's
orvandel_plan_neighbors on the team, with the progress callback."""

import ctypes
import numbers
from typing import NamedTuple

import numpy as np

from . import _calls, _degenerate, _library, _progress
from ._messages import text
from ._table_input import omit_rows, read_weighted
from ._validation import as_na, as_threads, scale_code


class _Lists(NamedTuple):
    index: np.ndarray
    distance: np.ndarray
    method: str


class Neighbors(_Lists):
    """Each object's k nearest others: index (n, k) int64, row positions
    from 0, nearest first; distance (n, k) float64, their distances, bit
    for bit the cells of the matrix; method, which bits ("rounded", or
    fngdm's by the method the table takes: "ordinal shortcut", "metric
    shortcut", "nominal", "literal"). labels: the rows' labels (a
    DataFrame's index, the rows kept with na="omit"; with na="omit" on an
    array, the positions kept; None otherwise), and omitted those dropped
    (None without na="omit")."""

    labels = None
    omitted = None


def _as_k(k):
    if isinstance(k, (bool, np.bool_)) or not isinstance(k, numbers.Integral):
        raise TypeError(f"k, the number of neighbours of each object, must be an integer, "
                        f"not {type(k).__name__}")
    return int(k)


def _as_rounded(rounded):
    if rounded is None or isinstance(rounded, (bool, np.bool_)):
        return None if rounded is None else bool(rounded)
    raise ValueError(f"rounded must be None (fngdm's bits where the table allows them fast), "
                     f"True or False, not {rounded!r}")


def _check_k(k, n):
    if n < 2:
        raise ValueError(text("neighbors_few", asked=f"k = {k}",
                              objects="1 object" if n == 1 else f"{n} objects"))
    if not 1 <= k <= n - 1:
        raise ValueError(text("neighbors_k", asked=f"k = {k}", n=n, others=n - 1))


def _parallel():
    _library.main_library()
    library = _library.parallel_library()
    if library is None:
        raise RuntimeError("neighbors needs liborvandel_parallel: set ORVANDEL_PARALLEL_LIBRARY "
                           "or place it beside liborvandel")
    return library


def measure_of(library, table, code, weights, rounded):
    """The library's measure for the choice rounded (None, True, False):
    None takes fngdm's bits unless the table would take the literal order."""
    if rounded is True:
        return _calls.GDM_ROUNDED
    if rounded is False:
        return _calls.GDM
    n, m = table.shape
    method = ctypes.c_int(_calls.METHOD_LITERAL)
    _calls.check_status(library.orvandel_gdm_method(_calls.pointer(table), n, m, code,
                                                    _calls.pointer(weights), ctypes.byref(method)))
    return _calls.GDM_ROUNDED if method.value == _calls.METHOD_LITERAL else _calls.GDM


def method_of(library, plan):
    return _calls.METHODS[_calls.plan_facts(library, *plan).method]


def lists_of(library, plan, n, rows, k, threads, call):
    """The lists of rows [r0, r1) from the plan, on `threads` (0: every
    core): (status, index, distance), each array (r1 - r0, k);
    call(entry) runs entry(callback) -> status with its progress callback."""
    r0, r1 = rows
    words, size = plan
    index = np.empty((r1 - r0, k), dtype=np.int64)
    distance = np.empty((r1 - r0, k), dtype=np.float64)

    def entry(callback):
        return library.orvandel_plan_neighbors(
            words.ctypes.data, size, n, r0, r1, k,
            index.ctypes.data_as(ctypes.POINTER(ctypes.c_longlong)),
            distance.ctypes.data_as(_library.double_p), threads, callback, None)

    return call(entry), index, distance


def _check_distances(distance, scale, strict, causes, stacklevel=4):
    """gdm's warning (ValueError when strict) for the degenerate listed
    distances, counted over the n k of them, on the caller's line."""
    if _degenerate.can_degenerate(scale):
        _degenerate.report(_degenerate.classify(distance), distance.size, causes, strict,
                           stacklevel)


def _lists(x, scale, k, weights, rounded, threads, progress, strict, na):
    code = scale_code(scale)
    k = _as_k(k)
    rounded = _as_rounded(rounded)
    na = as_na(na)
    _progress.check_argument(progress)
    # The user's frame: above _lists, neighbors or neighbors_graph.
    labels, columns, table, weights = read_weighted(x, scale, weights, stacklevel=3)
    threads = as_threads(threads)
    table, kept, omitted = omit_rows(table, na)
    n, m = table.shape
    _check_k(k, n)
    library = _parallel()
    plan = _calls.prepare_plan(library, measure_of(library, table, code, weights, rounded), table,
                               weights, code)
    status, index, distance = lists_of(
        library, plan, n, (0, n), k, _calls.team(threads),
        lambda entry: _progress.run(entry, "neighbors", progress, n, m))
    _calls.check_status(status)
    rows = labels[kept] if labels is not None and kept is not None else labels
    _check_distances(distance, scale, strict,
                     lambda: _degenerate.causes_of(table, scale, weights, rows, columns))
    result = Neighbors(index, distance, method_of(library, plan))
    if kept is not None:
        names = labels if labels is not None else np.arange(kept.size)
        result.labels, result.omitted = names[kept], list(names[omitted])
    else:
        result.labels = labels
    return result


def neighbors(x, scale, k, weights=None, rounded=None, threads=0, progress=None, *, strict=False,
              na="keep"):
    """The k nearest other rows of each row of x by the generalized
    distance, without the n x n matrix (memory n k).

    x, scale, weights, strict and na as for gdm: the same tables, warnings
    and errors (degenerate distances are counted among the n k listed).
    k: from 1 to n - 1; a row is never its own neighbour.
    rounded: None (the default) gives fngdm's bits, those of gdm(x), where
    the table takes a method in O(m n^2) (ordinal with integer or dyadic
    weights, metric tables of integers or dyadic values of modest range,
    nominal), and the correctly rounded distance of gdm(x, rounded=True)
    where fngdm would take the literal order (O(m n^3)); True the rounded
    distance always; False fngdm's bits always, the literal order where
    the table needs it (hours at n = 10,000).
    threads: 0 (the default) every core, or a count; the lists are the same.
    progress: as for gdm (None: a bar on a terminal for a long call; True,
    False, or a function of (done, total), the cells done of n (n - 1));
    Ctrl-C stops the call, KeyboardInterrupt and no result.

    Returns a Neighbors named tuple (index, distance, method): row i of
    index holds the positions of row i's k nearest others, nearest first,
    exactly the first k of np.argsort(d[i], kind="stable") with i itself
    left out, d the matrix of gdm with the same bits: ties to the lower
    position, NaN after +inf, a duplicate of row i at distance 0. Its
    .labels gives the rows' labels (a DataFrame's index), so
    result.labels.to_numpy()[result.index] names the neighbours.
    """
    return _lists(x, scale, k, weights, rounded, threads, progress, strict, na)


def neighbors_graph(x, scale, k, weights=None, rounded=None, threads=0, progress=None, *,
                    include_self=False, strict=False, na="keep"):
    """The k nearest neighbours of each row as a scipy.sparse.csr_matrix of
    shape (n, n), laid out as scikit-learn lays a graph of
    mode="distance" out: row i holds the distances to its k neighbours,
    nearest first (a duplicate's 0 a stored entry).

    include_self: False, the row itself left out, as
    sklearn.neighbors.kneighbors_graph gives it; True, the row itself
    first at distance 0 and then its k neighbours, as KNeighborsTransformer
    gives it, which estimators that look up the neighbours of the graph's
    own rows need: Isomap, TSNE, SpectralClustering(affinity=
    "precomputed_nearest_neighbors") and the neighbour classifiers with
    metric="precomputed" and n_neighbors=k. DBSCAN takes either. The other
    arguments as for neighbors; the graph's .labels and .omitted as a
    Neighbors result's (scipy's operations do not carry them over)."""
    from scipy.sparse import csr_matrix

    lists = _lists(x, scale, k, weights, rounded, threads, progress, strict, na)
    index, distance = lists.index, lists.distance
    n = index.shape[0]
    if include_self:
        index = np.hstack([np.arange(n, dtype=np.int64)[:, None], index])
        distance = np.hstack([np.zeros((n, 1)), distance])
    width = index.shape[1]
    graph = csr_matrix((distance.ravel(), index.ravel(),
                        np.arange(0, n * width + 1, width, dtype=np.int64)), shape=(n, n))
    graph.labels, graph.omitted = lists.labels, lists.omitted
    return graph
