"""orvandel.plot rendered with the Agg backend: the order, what the pixels
show, and the errors."""

import collections
import subprocess
import sys
from pathlib import Path

import matplotlib

matplotlib.use("Agg")

import matplotlib.colors  # noqa: E402
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402
import pandas as pd  # noqa: E402
import pytest  # noqa: E402
from scipy.cluster.hierarchy import leaves_list, linkage, optimal_leaf_ordering  # noqa: E402
from scipy.spatial.distance import pdist, squareform  # noqa: E402

import orvandel  # noqa: E402
from orvandel import plot  # noqa: E402

PACKAGE = Path(__file__).resolve().parents[1]
SIZES = (12, 9, 15)  # three planted groups, shuffled


def planted():
    """A metric GDM of three groups of points far apart, rows shuffled, and
    each row's group."""
    rng = np.random.default_rng(7)
    centres = np.array([[0.0, 0.0, 0.0], [9.0, 1.0, -4.0], [-3.0, 8.0, 6.0]])
    groups = np.repeat(np.arange(3), SIZES)
    x = centres[groups] + rng.normal(scale=0.8, size=(groups.size, 3))
    shuffle = rng.permutation(groups.size)
    frame = pd.DataFrame(x[shuffle], index=[f"r{i}" for i in range(groups.size)], columns=["a", "b", "c"])
    return orvandel.gdm(frame, "metric"), groups[shuffle]


@pytest.fixture(autouse=True)
def close_figures():
    yield
    plt.close("all")


def pixels(figure):
    figure.canvas.draw()
    return np.asarray(figure.canvas.buffer_rgba())[:, :, :3].astype(float) / 255.0


def cell_pixels(figure, ax, rows):
    """The rendered matrix as rows x rows cells, each the mean colour of the
    middle of its square."""
    image = pixels(figure)
    box = ax.get_window_extent()
    height = image.shape[0]
    cells = np.empty((rows, rows, 3))
    step_x, step_y = box.width / rows, box.height / rows
    for r in range(rows):
        top = height - (box.y1 - (r + 0.3) * step_y)
        bottom = height - (box.y1 - (r + 0.7) * step_y)
        for c in range(rows):
            left, right = box.x0 + (c + 0.3) * step_x, box.x0 + (c + 0.7) * step_x
            cells[r, c] = image[int(top):int(bottom) + 1, int(left):int(right) + 1].mean(axis=(0, 1))
    return cells


def darkness(colours):
    return 1.0 - colours @ np.array([0.299, 0.587, 0.114])


def test_planted_groups_stay_together_and_show_as_dark_blocks():
    d, groups = planted()
    figure, order = plot.heatmap(d)
    runs = [g for i, g in enumerate(groups[order]) if i == 0 or g != groups[order][i - 1]]
    assert sorted(runs) == [0, 1, 2], f"a group is split along the leaf order: {groups[order]}"
    cells = darkness(cell_pixels(figure, figure.axes[0], len(order)))
    same = groups[order][:, None] == groups[order][None, :]
    inside, outside = cells[same].mean(), cells[~same].mean()
    assert inside - outside > 0.3, (inside, outside)


def scipy_order(square, method, optimal):
    y = squareform(square, checks=False)
    tree = linkage(y, method)
    return leaves_list(optimal_leaf_ordering(tree, y) if optimal else tree)


@pytest.mark.parametrize("method", plot.METHODS)
@pytest.mark.parametrize("optimal", [True, False])
def test_the_order_is_scipys_for_the_same_linkage(method, optimal):
    d, _ = planted()
    square = d.to_numpy()
    expected = scipy_order(square, method, optimal)
    _, order = plot.heatmap(d, method=method, optimal_ordering=optimal)
    np.testing.assert_array_equal(order, expected)
    tree_labels = [t.get_text() for t in plot.dendrogram(d, method=method, optimal_ordering=optimal)
                   .axes[0].get_xticklabels()]
    assert tree_labels == list(d.index[expected])


def test_optimal_ordering_by_default_only_up_to_its_size(monkeypatch):
    d, _ = planted()
    square = d.to_numpy()
    _, order = plot.heatmap(d)
    np.testing.assert_array_equal(order, scipy_order(square, "average", True))
    monkeypatch.setattr(plot, "OPTIMAL_ORDERING_UP_TO", len(square) - 1)
    figure, order = plot.heatmap(d)
    np.testing.assert_array_equal(order, scipy_order(square, "average", False))
    assert "optimal" not in figure.texts[-1].get_text()


def test_the_dendrogram_stands_beside_its_rows():
    d, _ = planted()
    figure, order = plot.heatmap(d)
    lines = figure.axes[1].collections[0].get_segments()
    ends = sorted(y for line in lines for x, y in line if x == 0.0)
    assert ends == list(range(len(order)))
    # The closest pair, merged first, joins the rows where those two stand.
    tree = optimal_leaf_ordering(linkage(squareform(d.to_numpy()), "average"), squareform(d.to_numpy()))
    first = [list(order).index(int(leaf)) for leaf in tree[0, :2]]
    assert sorted(y for x, y in lines[0] if x == 0.0) == sorted(first)


def test_condensed_square_and_labelled_inputs_give_the_same_picture():
    d, _ = planted()
    square = d.to_numpy()
    labels = list(d.index)
    inputs = {"DataFrame": (d, None), "square": (square, labels), "condensed": (squareform(square), labels)}
    drawn = {}
    for name, (data, given) in inputs.items():
        figure, order = plot.heatmap(data, labels=given)
        drawn[name] = (pixels(figure), order)
    first = drawn["DataFrame"]
    for name, (image, order) in drawn.items():
        np.testing.assert_array_equal(order, first[1], err_msg=name)
        assert np.array_equal(image, first[0]), f"{name} draws another picture"


def test_labels_are_drawn_when_they_fit():
    d, _ = planted()
    figure, order = plot.heatmap(d)
    heat = figure.axes[0]
    assert [t.get_text() for t in heat.get_yticklabels()] == list(d.index[order])
    assert [t.get_text() for t in heat.get_xticklabels()] == list(d.index[order])
    rng = np.random.default_rng(2)
    many = squareform(pdist(rng.normal(size=(400, 2))))
    figure, _ = plot.heatmap(many)
    assert figure.axes[0].get_yticklabels() == []
    assert figure.axes[0].get_xlabel() == "400 objects in leaf order (too many to label)"
    # Labels that fit stay inside the figure.
    figure, _ = plot.heatmap(d, labels=[f"a rather long label {i}" for i in range(len(d))])
    figure.canvas.draw()
    renderer = figure.canvas.get_renderer()
    whole = figure.bbox
    for text in figure.axes[0].get_yticklabels() + figure.axes[0].get_xticklabels():
        box = text.get_window_extent(renderer)
        assert whole.x0 <= box.x0 and box.x1 <= whole.x1 and whole.y0 <= box.y0 and box.y1 <= whole.y1, \
            text.get_text()


def test_cells_that_are_not_finite_are_grey_and_count_as_the_largest_distance():
    d, groups = planted()
    square = d.to_numpy().copy()
    largest = square.max()
    square[3, 17] = square[17, 3] = np.nan
    square[5, 8] = square[8, 5] = np.inf
    figure, order = plot.heatmap(square)
    filled = np.where(np.isfinite(square), square, largest)
    np.testing.assert_array_equal(order, scipy_order(filled, "average", True))
    cells = cell_pixels(figure, figure.axes[0], len(order))
    grey = np.array(matplotlib.colors.to_rgb(plot.NOT_FINITE_COLOUR))
    where = {int(i): r for r, i in enumerate(order)}
    for i, k in ((3, 17), (17, 3), (5, 8), (8, 5)):
        np.testing.assert_allclose(cells[where[i], where[k]], grey, atol=0.02)
    finite_cells = np.isfinite(square[np.ix_(order, order)])
    assert np.abs(cells[finite_cells] - grey).max(axis=-1).min() > 0.05
    assert "2 of 630 distances not finite (grey), taken as the largest" in figure.texts[-1].get_text()
    legend = figure.axes[2].get_legend()
    assert [t.get_text() for t in legend.get_texts()] == ["not finite"]


def test_a_large_matrix_is_drawn_from_every_kth_object_and_says_so():
    rng = np.random.default_rng(5)
    square = squareform(pdist(rng.normal(size=(121, 2))))
    figure, order = plot.heatmap(square, max_rows=40)
    assert len(order) == 121
    shown = figure.axes[0].images[0].get_array()
    assert shown.shape == (31, 31)
    np.testing.assert_array_equal(shown, square[np.ix_(order[::4], order[::4])])
    assert "drawn from 1 in 4 of the 121 objects in leaf order (31 rows)" in figure.texts[-1].get_text()
    # The whole tree, its leaves spread over the rows drawn.
    ends = [y for line in figure.axes[1].collections[0].get_segments() for x, y in line if x == 0.0]
    assert len(ends) == 121 and -0.5 < min(ends) and max(ends) < 30.5


def test_into_a_given_axes():
    d, _ = planted()
    figure, ax = plt.subplots(1, 2, figsize=(12, 5))
    returned, order = plot.heatmap(d, ax=ax[0])
    assert returned is figure and ax[0].images
    np.testing.assert_array_equal(order, scipy_order(d.to_numpy(), "average", True))
    assert plot.embedding(d, ax=ax[1]) is figure


def planar(n, seed):
    rng = np.random.default_rng(seed)
    points = rng.normal(size=(n, 2)) * [3.0, 1.0]
    return points, squareform(pdist(points))


def drawn_points(figure):
    return np.concatenate([c.get_offsets() for c in figure.axes[0].collections
                           if c.__class__.__name__ == "PathCollection"])


@pytest.mark.parametrize("n", [5, 60, plot.DENSE_SCALING_UP_TO + 50])
def test_the_map_of_points_in_a_plane_is_the_plane(n):
    points, square = planar(n, n)
    figure = plot.embedding(square)
    drawn = drawn_points(figure)
    np.testing.assert_allclose(squareform(pdist(drawn)), square, atol=1e-8)
    axis_1, axis_2 = figure.axes[0].get_xlabel(), figure.axes[0].get_ylabel()
    centred = points - points.mean(axis=0)
    variances = np.linalg.eigvalsh(centred.T @ centred)[::-1] / centred.T.dot(centred).trace()
    assert axis_1 == f"axis 1 ({100 * variances[0]:.1f}% of the variance)"
    assert axis_2 == f"axis 2 ({100 * variances[1]:.1f}% of the variance)"


def test_the_map_draws_the_neighbours_and_the_colours():
    points, square = planar(30, 1)
    index = np.argsort(square, axis=1, kind="stable")[:, 1:4]
    expected = {tuple(sorted((i, int(k)))) for i in range(30) for k in index[i]}
    Neighbours = collections.namedtuple("Neighbours", "index distance method")
    for given in (index, Neighbours(index, np.take_along_axis(square, index, 1), "gdm")):
        figure = plot.embedding(square, neighbors=given)
        edges, dots = figure.axes[0].collections
        drawn = dots.get_offsets()
        nearest = [tuple(sorted(int(np.argmin(np.abs(drawn - end).sum(axis=1))) for end in segment))
                   for segment in edges.get_segments()]
        assert sorted(nearest) == sorted(expected)
    figure = plot.embedding(square, color=pd.Series(["odd" if i % 2 else "even" for i in range(30)], name="kind"),
                            neighbors=index)
    legend = figure.axes[0].get_legend()
    assert legend.get_title().get_text() == "kind"
    assert [t.get_text() for t in legend.get_texts()] == ["3 nearest neighbours", "even", "odd"]
    figure = plot.embedding(square, color=np.arange(30.0))
    assert len(figure.axes) == 2  # a colour bar, not 30 categories


BAD_CALLS = {
    "not square": (lambda: plot.heatmap(np.zeros((3, 4))), "square distance matrix or its condensed pairs"),
    "3-D": (lambda: plot.heatmap(np.zeros((2, 2, 2))), r"not an array of shape \(2, 2, 2\)"),
    "asymmetric": (lambda: plot.heatmap(np.array([[0, 1, 2], [1, 0, 3], [2, 4, 0.0]])),
                   r"symmetric: d\[1, 2\] = 3.0 but d\[2, 1\] = 4.0"),
    "diagonal": (lambda: plot.dendrogram(np.array([[0, 1], [1, 0.5]])), r"diagonal must be 0.*d\[1, 1\] = 0.5"),
    "condensed length": (lambda: plot.heatmap(np.ones(4)), "4 values is no condensed distance matrix"),
    "one object": (lambda: plot.embedding(np.zeros((1, 1))), "d holds 1 object: a picture needs at least 2"),
    "text": (lambda: plot.heatmap([["a", "b"], ["c", "d"]]), "d must hold numbers"),
    "complex": (lambda: plot.heatmap(np.ones(3) * 1j), "real numbers, not complex"),
    "Ward": (lambda: plot.heatmap(np.ones(3), method="ward"), "'ward' assumes Euclidean distances"),
    "unknown method": (lambda: plot.dendrogram(np.ones(3), method="mean"), "method must be one of average"),
    "labels": (lambda: plot.heatmap(np.ones(3), labels=["a"]), "labels: 1 for 3 objects"),
    "max_rows": (lambda: plot.heatmap(np.ones(3), max_rows=1), "max_rows must be an integer of at least 2"),
    "neighbour rows": (lambda: plot.embedding(np.ones(3), neighbors=np.zeros((2, 1), int)),
                       r"an \(3, k\) array, not an array of shape \(2, 1\)"),
    "neighbour out of range": (lambda: plot.embedding(np.ones(3), neighbors=np.array([[1], [2], [3]])),
                               "neighbors: 3 is no row of d"),
    "neighbour floats": (lambda: plot.embedding(np.ones(3), neighbors=np.ones((3, 1))), "integers from 0"),
    "colour count": (lambda: plot.embedding(np.ones(3), color=[1, 2]), "color: 2 values for 3 objects"),
}


@pytest.mark.parametrize("name", BAD_CALLS)
def test_bad_calls_are_refused(name):
    call, message = BAD_CALLS[name]
    with pytest.raises(ValueError, match=message):
        call()


def test_without_matplotlib_the_package_imports_and_the_pictures_say_what_is_missing():
    script = (
        "import sys\n"
        "sys.modules['matplotlib'] = None\n"
        "import orvandel\n"
        "print(orvandel.gdm([[1.0], [2.0], [4.0]], condensed=True).size)\n"
        "try:\n"
        "    orvandel.plot.heatmap([0.5, 0.25, 0.75])\n"
        "except ImportError as error:\n"
        "    print(error)\n")
    result = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, check=True)
    assert result.stdout.splitlines() == ["3", plot.MISSING_MATPLOTLIB]
    assert "apt-get install python3-matplotlib" in plot.MISSING_MATPLOTLIB


def test_past_the_spectrums_size_the_axes_give_their_eigenvalues(monkeypatch):
    points, square = planar(60, 60)
    monkeypatch.setattr(plot, "SHARES_UP_TO", 59)
    figure = plot.embedding(square)
    centred = points - points.mean(axis=0)
    first = np.linalg.eigvalsh(centred.T @ centred)[-1]
    assert figure.axes[0].get_xlabel() == f"axis 1 (eigenvalue {first:.4g}; shares of the variance up to 59 objects)"
