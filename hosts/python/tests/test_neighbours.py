"""orvandel.neighbors and neighbors_graph against a stable argsort of every
row of the full matrix that orvandel.gdm gives for the same table and bits,
the graph as scikit-learn's estimators take it, progress and stopping."""

import signal
import threading
import warnings

import numpy as np
import pandas as pd
import pytest

import orvandel
from orvandel import _library, _progress

pytestmark = pytest.mark.skipif(_library.parallel_library() is None, reason="needs liborvandel_parallel")

RNG = np.random.default_rng(24)
LEVELS = RNG.integers(1, 5, size=(40, 3)).astype(float)
LEVELS[7] = LEVELS[3]
REALS = RNG.normal(size=(30, 4))
# Rows 1 and 4 alike, weights of both signs: -inf, +inf and NaN in the
# rows of finite distances.
SIGNED = np.array([[3, 1], [1, 1], [1, 3], [3, 2], [1, 1]], dtype=float)
WITH_MISSING = LEVELS.copy()
WITH_MISSING[[5, 17, 33], [0, 1, 2]] = np.nan
CATEGORIES = pd.DataFrame({"a": RNG.choice(["u", "v", None], 25), "b": RNG.choice(["x", "y"], 25)})

# name: (x, scale, weights, rounded, k, the method)
CASES = {
    "reals, rounded where fngdm's bits are literal": (REALS, "metric", None, None, 3, "rounded"),
    "reals, fngdm's literal order": (REALS, "metric", [1, 2, 0.5, 1], False, 1, "literal"),
    "levels, ties and a duplicate, k = n - 1": (LEVELS, "ordinal", None, None, 39, "ordinal shortcut"),
    "levels, rounded though they take the shortcut": (LEVELS, "ordinal", [2, 1, 1], True, 5, "rounded"),
    "metric levels, the shortcut": (LEVELS, "metric", None, None, 4, "metric shortcut"),
    "ordinal, missing values": (WITH_MISSING, "ordinal", None, None, 6, "ordinal shortcut"),
    "metric, a missing value: all NaN": (WITH_MISSING, "metric", None, None, 2, "rounded"),
    "weights of both signs": (SIGNED, "ordinal", [1, -1], None, 4, "ordinal shortcut"),
    "nominal categories, a missing one": (CATEGORIES, "nominal", None, None, 7, "nominal"),
    "two objects": (np.array([[1.0, 3.0], [2.0, 5.0]]), "metric", None, None, 1, "metric shortcut"),
}


def sorted_rows(d, k):
    """The first k others of each row of d by a stable argsort (ties to the
    lower position, NaN after +inf)."""
    n = d.shape[0]
    index = np.empty((n, k), dtype=np.int64)
    for i in range(n):
        others = np.delete(np.arange(n), i)
        index[i] = others[np.argsort(d[i, others], kind="stable")[:k]]
    return index, np.take_along_axis(d, index, axis=1)


def bits(a):
    """The doubles' bits, every NaN as one."""
    a = np.where(np.isnan(a), np.nan, a)
    return a.view(np.uint64)


def quiet(call, *args, **options):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        return call(*args, **options)


@pytest.mark.parametrize("name", list(CASES))
def test_each_list_is_the_stable_argsort_of_its_row_of_the_matrix(name):
    x, scale, weights, rounded, k, method = CASES[name]
    result = quiet(orvandel.neighbors, x, scale, k, weights=weights, rounded=rounded)
    assert result.method == method
    d = np.asarray(quiet(orvandel.gdm, x, scale, weights=weights, rounded=method == "rounded"))
    index, distance = sorted_rows(d, k)
    assert result.index.dtype == np.int64 and result.distance.dtype == np.float64
    assert np.array_equal(result.index, index)
    assert np.array_equal(bits(result.distance), bits(distance))
    for threads in (1, 3):
        again = quiet(orvandel.neighbors, x, scale, k, weights=weights, rounded=rounded,
                      threads=threads)
        assert np.array_equal(again.index, result.index)
        assert np.array_equal(bits(again.distance), bits(result.distance))


def test_the_signed_table_holds_what_its_case_is_for():
    # -inf, a number, +inf and NaN in one row's list: the argsort's order.
    row = quiet(orvandel.neighbors, SIGNED, "ordinal", 4, weights=[1, -1]).distance[1]
    assert row[0] == -np.inf and row[1] == np.inf and row[2] == np.inf and np.isnan(row[3])
    row = quiet(orvandel.neighbors, SIGNED, "ordinal", 4, weights=[1, -1]).distance[3]
    assert row[0] == -np.inf and row[1] == -np.inf and np.isfinite(row[2]) and np.isnan(row[3])


def test_labels_and_omitted_rows():
    x = pd.DataFrame({"a": [1, 2, np.nan, 4, 6], "b": [2, 2, 3, 1, 0]}, index=list("pqrst"))
    kept = orvandel.neighbors(x, "ordinal", 2, na="omit")
    assert list(kept.labels) == ["p", "q", "s", "t"] and kept.omitted == ["r"]
    index, _ = sorted_rows(np.asarray(orvandel.gdm(x.drop("r"), "ordinal")), 2)
    assert np.array_equal(kept.index, index)
    assert kept.labels.to_numpy()[kept.index].shape == (4, 2)
    whole = orvandel.neighbors(x, "ordinal", 2)
    assert list(whole.labels) == list("pqrst") and whole.omitted is None
    array = orvandel.neighbors(x.to_numpy(), "ordinal", 2, na="omit")
    assert list(array.labels) == [0, 1, 3, 4] and array.omitted == [2]
    assert orvandel.neighbors(x.to_numpy(), "ordinal", 2).labels is None
    # The tuple unpacks as three.
    index, distance, method = whole
    assert method == "ordinal shortcut" and index is whole.index


REFUSALS = [
    (0, ValueError, "k = 0 is outside 1..3: each of the 4 objects has 3 others"),
    (4, ValueError, "k = 4 is outside 1..3: each of the 4 objects has 3 others"),
    (-1, ValueError, "k = -1 is outside 1..3"),
    (2.0, TypeError, "k, the number of neighbours of each object, must be an integer, not float"),
    (True, TypeError, "must be an integer, not bool"),
    (None, TypeError, "must be an integer, not NoneType"),
]


@pytest.mark.parametrize("k, kind, words", REFUSALS)
def test_k_is_refused_outside_one_to_n_minus_one(k, kind, words):
    x = RNG.normal(size=(4, 2))
    for call in (orvandel.neighbors, orvandel.neighbors_graph):
        with pytest.raises(kind) as error:
            call(x, "metric", k)
        assert words in str(error.value)


def test_other_arguments_are_refused_as_gdm_refuses_them():
    x = RNG.normal(size=(4, 2))
    with pytest.raises(ValueError, match="k = 1: a table of 1 object has no neighbours to list"):
        orvandel.neighbors(x[:1], "metric", 1)
    with pytest.raises(ValueError, match="rounded must be None"):
        orvandel.neighbors(x, "metric", 1, rounded="yes")
    with pytest.raises(ValueError, match="scale must be one of"):
        orvandel.neighbors(x, "interval", 1)
    with pytest.raises(ValueError, match="8 of 8 distances are degenerate: 8 NaN"):
        orvandel.neighbors(np.where(np.eye(4, 2) > 0, np.nan, x), "metric", 2, strict=True)
    with pytest.warns(UserWarning, match="1 of 2 weights negative"):
        quiet_degenerate = orvandel.neighbors(x, "metric", 1, weights=[1, -0.5], strict=False)
    assert quiet_degenerate.index.shape == (4, 1)


def test_a_table_past_the_matrix_limit_has_lists():
    # 50,000 rows: n x n is past 2^31 - 1 (a 20 GB matrix), the lists 50,000 x 3.
    x = RNG.integers(1, 6, size=(50_000, 2)).astype(float)
    result = orvandel.neighbors(x, "ordinal", 3)
    assert result.index.shape == (50_000, 3)
    assert not np.any(result.index == np.arange(50_000)[:, None])
    assert result.index.min() >= 0 and result.index.max() < 50_000


# The graph, as scikit-learn lays a kNN graph out and takes it.

def test_the_graph_is_laid_out_as_kneighbors_graph_lays_it_out():
    from sklearn.neighbors import NearestNeighbors

    x = RNG.normal(size=(60, 3))
    graph = orvandel.neighbors_graph(x, "metric", 6)
    d = np.asarray(orvandel.gdm(x, rounded=True))
    theirs = NearestNeighbors(n_neighbors=6, metric="precomputed").fit(d).kneighbors_graph(mode="distance")
    assert graph.format == "csr" and graph.shape == (60, 60)
    assert np.array_equal(graph.indptr, theirs.indptr)
    assert np.array_equal(graph.indices, theirs.indices)
    assert np.array_equal(graph.data, theirs.data)


def test_duplicates_stay_stored_zeros_and_the_rows_stay_in_distance_order():
    from sklearn.neighbors import sort_graph_by_row_values

    graph = orvandel.neighbors_graph(LEVELS, "ordinal", 5)
    assert graph.nnz == 40 * 5
    assert graph[3, 7] == 0.0 and 7 in graph.indices[graph.indptr[3]:graph.indptr[4]]
    assert np.count_nonzero(graph.data == 0.0) >= 2
    assert np.all(graph.diagonal() == 0.0) and not np.any(graph.indices.reshape(40, 5) ==
                                                          np.arange(40)[:, None])
    with warnings.catch_warnings():
        warnings.simplefilter("error")  # sklearn warns of a graph it must sort
        again = sort_graph_by_row_values(graph.copy(), warn_when_not_sorted=True)
    assert np.array_equal(again.indices, graph.indices)


def two_groups():
    rng = np.random.default_rng(5)
    return np.vstack([rng.integers(1, 3, size=(30, 3)), rng.integers(9, 11, size=(30, 3)),
                      [[5, 5, 5]]]).astype(float)


def test_dbscan_takes_the_graph_and_finds_what_it_finds_on_the_matrix():
    from sklearn.cluster import DBSCAN

    x = two_groups()
    graph = orvandel.neighbors_graph(x, "metric", 35)
    # Every object's neighbours within eps are in its row: its last is farther.
    assert np.all(graph.data.reshape(61, 35)[:, -1] > 0.05)
    labels = DBSCAN(eps=0.05, min_samples=5, metric="precomputed").fit(graph).labels_
    dense = DBSCAN(eps=0.05, min_samples=5, metric="precomputed").fit(np.asarray(orvandel.gdm(x))).labels_
    assert np.array_equal(labels, dense)
    assert len(set(labels[:30])) == 1 and labels[0] != labels[30] and labels[60] == -1


def test_with_itself_the_graph_is_laid_out_as_the_transformer_lays_it_out():
    from sklearn.neighbors import KNeighborsTransformer

    x = RNG.normal(size=(60, 3))
    graph = orvandel.neighbors_graph(x, "metric", 6, include_self=True)
    d = np.asarray(orvandel.gdm(x, rounded=True))
    theirs = KNeighborsTransformer(n_neighbors=6, metric="precomputed").fit_transform(d)
    assert np.array_equal(graph.indptr, theirs.indptr)
    assert np.array_equal(graph.indices, theirs.indices)
    assert np.array_equal(graph.data, theirs.data)


def test_isomap_takes_the_graph_as_it_takes_the_matrix():
    from sklearn.manifold import Isomap

    x = RNG.normal(size=(80, 3))
    graph = orvandel.neighbors_graph(x, "metric", 8, include_self=True)
    d = np.asarray(orvandel.gdm(x, rounded=True))
    ours = Isomap(n_neighbors=8, metric="precomputed", eigen_solver="dense").fit_transform(graph)
    theirs = Isomap(n_neighbors=8, metric="precomputed", eigen_solver="dense").fit_transform(d)
    assert np.allclose(ours, theirs, rtol=0, atol=1e-12)


def test_the_embedding_picture_takes_the_lists():
    pytest.importorskip("matplotlib")
    x = RNG.normal(size=(20, 3))
    lists = orvandel.neighbors(x, "metric", 3)
    figure = orvandel.plot.embedding(orvandel.gdm(x, rounded=True), neighbors=lists)
    assert figure.axes[0].get_legend().get_texts()[0].get_text() == "3 nearest neighbours"


# Progress and stopping, as for gdm.

X = RNG.normal(size=(300, 3))


def test_the_callers_function_sees_every_cell_on_the_calling_thread():
    seen = []
    result = orvandel.neighbors(X, "metric", 4, threads=3,
                                progress=lambda done, total: seen.append((done, total, threading.get_ident())))
    assert {total for _, total, _ in seen} == {300 * 299}
    assert {thread for _, _, thread in seen} == {threading.get_ident()}
    done = [d for d, _, _ in seen]
    assert done == sorted(done) and done[-1] == 300 * 299
    assert np.array_equal(result.index, orvandel.neighbors(X, "metric", 4, progress=False).index)


def test_the_bar_shows_for_a_long_call(capsys, monkeypatch):
    monkeypatch.setattr(_progress, "LONG_CALL", 0)
    shown = orvandel.neighbors_graph(X, "metric", 4, progress=True)
    bar = capsys.readouterr().err
    assert "orvandel neighbors: [" in bar and "100%" in bar
    assert np.array_equal(shown.indices, orvandel.neighbors_graph(X, "metric", 4, progress=False).indices)


class Stop(Exception):
    pass


def reported_many_times():
    """A table whose literal lists on two threads, left to their end, get
    many reports: sized from this machine's speed, as the library reports
    by the clock."""
    n = 1000
    while True:
        x = np.random.default_rng(n).normal(size=(n, 3))
        calls = []
        orvandel.neighbors(x, "metric", 4, rounded=False, threads=2,
                           progress=lambda done, total: calls.append(done))
        if len(calls) >= 10 or n >= 20_000:
            return x
        n = n * 3 // 2


def test_an_exception_in_the_function_or_ctrl_c_stops_the_call_with_no_result():
    def stop(done, total):
        raise Stop(f"at {done}")

    result = None
    with pytest.raises(Stop, match="at "):
        result = orvandel.neighbors(X, "metric", 4, progress=stop)
    calls = []

    def first_call_sends_sigint(done, total):
        if not calls:
            signal.pthread_kill(threading.main_thread().ident, signal.SIGINT)
        calls.append(done)

    x = reported_many_times()
    with pytest.raises(KeyboardInterrupt):
        result = orvandel.neighbors(x, "metric", 4, rounded=False, threads=2,
                                    progress=first_call_sends_sigint)
    assert result is None
    assert calls and calls[-1] < len(x) * (len(x) - 1)
    assert signal.getsignal(signal.SIGINT) is signal.default_int_handler
