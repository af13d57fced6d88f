"""Pictures of a distance matrix: the matrix in cluster order with its
dendrogram, the dendrogram alone, and a 2-D map of the objects.

The order comes from a hierarchical clustering of the distances themselves
(scipy's linkage on the condensed pairs), never from re-clustering the
matrix's rows as if they were observations. Cells that are not finite (NaN,
and the infinities of degenerate results) are drawn in grey and enter the
clustering and the map as the largest finite distance of the matrix (1 when
none is finite); each picture says how many there were.

matplotlib and scipy are imported when a function is called, so that
`import orvandel` needs neither.
"""

import math

import numpy as np

__all__ = ["dendrogram", "embedding", "heatmap", "OPTIMAL_ORDERING_UP_TO", "HEATMAP_ROWS_UP_TO"]

# Optimal leaf ordering costs about n^3 steps: half a second at 1000 objects,
# six at 2000. Past this size the linkage's own order is kept.
OPTIMAL_ORDERING_UP_TO = 1000
# A heatmap of more objects is drawn from every k-th object of the leaf order.
HEATMAP_ROWS_UP_TO = 2000
# The map of more objects takes its two axes by Lanczos iteration.
DENSE_SCALING_UP_TO = 400
# The shares of the variance need the whole spectrum, n^3 steps (9 s at 3000
# objects with the reference LAPACK); past this size the axes give their
# eigenvalues instead.
SHARES_UP_TO = 3000

METHODS = ("average", "complete", "single", "weighted")
# Linkages defined by Euclidean geometry: a tree of them from a dissimilarity
# that is not Euclidean means nothing.
EUCLIDEAN_METHODS = ("ward", "centroid", "median")

NOT_FINITE_COLOUR = "0.72"
LINE_COLOUR = "0.2"
MISSING_MATPLOTLIB = ("orvandel.plot needs matplotlib, which is not installed "
                      "(Debian: apt-get install python3-matplotlib; pip: pip install matplotlib)")
MISSING_SCIPY = ("orvandel.plot needs scipy for the clustering, which is not installed "
                 "(Debian: apt-get install python3-scipy; pip: pip install scipy)")


def _matplotlib():
    try:
        import matplotlib
        import matplotlib.pyplot
    except ImportError as error:
        raise ImportError(MISSING_MATPLOTLIB) from error
    return matplotlib


def _hierarchy():
    try:
        from scipy.cluster import hierarchy
    except ImportError as error:
        raise ImportError(MISSING_SCIPY) from error
    return hierarchy


# ------------------------------------------------------------------ input

class _Matrix:
    """The square matrix of d, its labels, and its cells as the clustering
    and the map take them."""

    def __init__(self, d, labels):
        given_labels = None
        try:
            import pandas
        except ImportError:
            pandas = None
        if pandas is not None and isinstance(d, pandas.DataFrame):
            given_labels = list(d.index)
            d = d.to_numpy()
        elif getattr(d, "labels", None) is not None:  # orvandel.Distances
            given_labels = list(d.labels)
        if np.iscomplexobj(d):
            raise ValueError("d must hold real numbers, not complex")
        try:
            values = np.asarray(d, dtype=np.float64)
        except (TypeError, ValueError) as error:
            raise ValueError(f"d must hold numbers: {error}") from None
        if values.ndim == 1:
            values = _square_of(values)
        elif values.ndim != 2 or values.shape[0] != values.shape[1]:
            raise ValueError(f"d must be a square distance matrix or its condensed pairs (scipy's pdist "
                             f"order), not an array of shape {values.shape}")
        n = values.shape[0]
        if n < 2:
            raise ValueError(f"d holds {n} object{'s' if n != 1 else ''}: a picture needs at least 2")
        diagonal = np.diagonal(values)
        if np.any(diagonal != 0.0):
            i = int(np.flatnonzero(diagonal != 0.0)[0])
            raise ValueError(f"d's diagonal must be 0, as a distance matrix's is: d[{i}, {i}] = {diagonal[i]!r}")
        asymmetric = ~((values == values.T) | (np.isnan(values) & np.isnan(values.T)))
        if asymmetric.any():
            i, k = (int(v) for v in np.argwhere(asymmetric)[0])
            raise ValueError(f"d must be symmetric: d[{i}, {k}] = {values[i, k]!r} but d[{k}, {i}] = {values[k, i]!r}")
        if labels is None:
            labels = given_labels if given_labels is not None else list(range(n))
        labels = [str(label) for label in labels]
        if len(labels) != n:
            raise ValueError(f"labels: {len(labels)} for {n} objects")
        self.values = values
        self.labels = labels
        self.n = n
        off_diagonal = ~np.eye(n, dtype=bool)
        finite = np.isfinite(values)
        self.not_finite = int(np.count_nonzero(~finite & off_diagonal) // 2)  # pairs
        finite_pairs = values[finite & off_diagonal]
        self.fill = float(finite_pairs.max()) if finite_pairs.size else 1.0
        self.filled = np.where(finite, values, self.fill)
        np.fill_diagonal(self.filled, 0.0)

    def condensed(self):
        upper = np.triu_indices(self.n, 1)
        return self.filled[upper]

    def note(self):
        """What the picture says about cells that are not finite."""
        if not self.not_finite:
            return None
        pairs = self.n * (self.n - 1) // 2
        return (f"{self.not_finite} of {pairs} distances not finite (grey), "
                f"taken as the largest, {self.fill:.4g}")


def _square_of(condensed):
    length = condensed.size
    n = int(round((1.0 + math.sqrt(1.0 + 8.0 * length)) / 2.0))
    if n * (n - 1) // 2 != length:
        raise ValueError(f"d of {length} values is no condensed distance matrix: that holds n(n-1)/2 "
                         "values for n objects (scipy's pdist order)")
    square = np.zeros((n, n))
    upper = np.triu_indices(n, 1)
    square[upper] = condensed
    square.T[upper] = condensed
    return square


def _method(method):
    if method in EUCLIDEAN_METHODS:
        raise ValueError(f"method {method!r} assumes Euclidean distances, and these need not be: "
                         f"use one of {', '.join(METHODS)}")
    if method not in METHODS:
        raise ValueError(f"method must be one of {', '.join(METHODS)}, not {method!r}")
    return method


def _tree(matrix, method, optimal_ordering):
    """scipy's linkage of the distances, in optimal leaf order when asked
    (None: when the matrix is small enough)."""
    hierarchy = _hierarchy()
    if optimal_ordering is None:
        optimal_ordering = matrix.n <= OPTIMAL_ORDERING_UP_TO
    y = matrix.condensed()
    tree = hierarchy.linkage(y, method=_method(method))
    if optimal_ordering:
        tree = hierarchy.optimal_leaf_ordering(tree, y)
    return tree, hierarchy.leaves_list(tree), bool(optimal_ordering)


def _branches(tree, order):
    """The dendrogram's lines as (height, leaf position) pairs: each merge
    a U from its two children, a child at the mean position of its leaves'
    ends as scipy draws it. Leaf k of the order stands at position k."""
    n = len(order)
    position = np.empty(2 * n - 1)
    position[order] = np.arange(n)
    height = np.zeros(2 * n - 1)
    lines = np.empty((n - 1, 4, 2))
    for i, (a, b, h, _) in enumerate(tree):
        a, b = int(a), int(b)
        position[n + i] = (position[a] + position[b]) / 2.0
        height[n + i] = h
        lines[i] = [(height[a], position[a]), (h, position[a]), (h, position[b]), (height[b], position[b])]
    return lines


# ---------------------------------------------------------------- drawing

def _label_size(space_points):
    """A font size for labels spaced this many points apart, or None when
    they would not be readable."""
    if space_points < 5.5:
        return None
    return min(9.0, 0.8 * space_points)


def _text_width(texts, size):
    """The width in points of the widest of these texts."""
    from matplotlib.font_manager import FontProperties
    from matplotlib.textpath import TextPath

    properties = FontProperties(size=size)
    return max((TextPath((0, 0), t, prop=properties).get_extents().width for t in texts), default=0.0)


def _new_figure(size):
    plt = _matplotlib().pyplot
    return plt.figure(figsize=size)


def _title(parts):
    return "\n".join(p for p in parts if p)


def heatmap(d, labels=None, method="average", ax=None, *, cmap="viridis", vmin=None, vmax=None,
            optimal_ordering=None, max_rows=HEATMAP_ROWS_UP_TO, title=None):
    """The distance matrix in the leaf order of a hierarchical clustering
    of d itself, with the dendrogram at its left and a colour bar.

    d: a square distance matrix (numpy, or a DataFrame as orvandel.gdm
    returns it, whose index labels it) or its condensed pairs (scipy's pdist
    order, as condensed=True gives them). labels: one per object (default
    the DataFrame's index, a Distances' labels, or the positions 0..n-1);
    drawn when they fit. method: the linkage, "average", "complete",
    "single" or "weighted" (Ward, centroid and median assume Euclidean
    distances and are refused). optimal_ordering: scipy's optimal leaf
    ordering of the tree; None uses it up to OPTIMAL_ORDERING_UP_TO objects.
    A matrix of more than max_rows objects is drawn from every k-th object
    of the leaf order, as the title says. Cells that are not finite are
    grey and count as the largest finite distance in the clustering. ax: an
    Axes whose place the picture takes (default: a new figure).

    Returns (figure, order): order holds the rows of d in leaf order, all n
    of them.
    """
    mpl = _matplotlib()
    from matplotlib.collections import LineCollection
    from matplotlib.patches import Patch

    matrix = _Matrix(d, labels)
    tree, order, optimal = _tree(matrix, method, optimal_ordering)
    n = matrix.n
    if not isinstance(max_rows, (int, np.integer)) or max_rows < 2:
        raise ValueError(f"max_rows must be an integer of at least 2, not {max_rows!r}")
    step = -(-n // max_rows)
    shown = order[::step]
    rows = len(shown)
    image = np.ma.masked_invalid(matrix.values[np.ix_(shown, shown)])
    finite = matrix.values[np.isfinite(matrix.values)]
    vmin = float(finite.min()) if vmin is None and finite.size else (0.0 if vmin is None else vmin)
    vmax = float(finite.max()) if vmax is None and finite.size else (1.0 if vmax is None else vmax)

    ordering = "optimal leaf order" if optimal else "leaf order"
    parts = [title, f"{n} objects, {method} linkage, {ordering}"]
    if step > 1:
        parts.append(f"drawn from 1 in {step} of the {n} objects in leaf order ({rows} rows)")
    parts.append(matrix.note())
    heading = _title(parts)

    own_figure = ax is None
    figure = _new_figure((8.0, 7.4)) if own_figure else ax.figure
    width, height = figure.get_size_inches()
    texts = [matrix.labels[i] for i in shown]
    # Above the matrix, in inches: the title's lines, then the colour bar
    # with its ticks over it.
    above = 0.19 * heading.count("\n") + 0.3 + 0.6
    if own_figure:
        # Room for the labels at the right and below, the rest for the picture.
        size = _label_size((height - above - 1.4) * 72.0 / rows)
        label_room = (_text_width(texts, size) + 8.0) / 72.0 if size else 0.3
        x0, y0 = 0.15, label_room + 0.1
        w, h = width - x0 - label_room - 0.1, height - y0 - 0.1
    else:
        box = ax.get_position()
        x0, y0, w, h = box.x0 * width, box.y0 * height, box.width * width, box.height * height
        size = _label_size((h - above) * 72.0 / rows)
    tree_share = 0.17
    heat = (x0 + tree_share * w, y0, (1.0 - tree_share) * w, h - above)
    tree_box = (x0, y0, tree_share * w - 0.04, heat[3])
    bar_box = (heat[0] + 0.9, heat[1] + heat[3] + 0.32, min(3.2, heat[2] - 1.8), 0.14)

    def place(box):
        return (box[0] / width, box[1] / height, box[2] / width, box[3] / height)

    if own_figure:
        ax = figure.add_axes(place(heat))
    else:
        ax.set_position(place(heat))
    tree_ax = figure.add_axes(place(tree_box), sharey=ax)
    bar_ax = figure.add_axes(place(bar_box))

    colours = mpl.colormaps[cmap].copy() if isinstance(cmap, str) else cmap.copy()
    colours.set_bad(NOT_FINITE_COLOUR)
    picture = ax.imshow(image, cmap=colours, vmin=vmin, vmax=vmax, aspect="auto", interpolation="nearest",
                        extent=(-0.5, rows - 0.5, rows - 0.5, -0.5))
    ax.yaxis.tick_right()
    if size:
        ticks = np.arange(rows)
        ax.set_xticks(ticks, texts, rotation=90, fontsize=size)
        ax.set_yticks(ticks, texts, fontsize=size)
        ax.tick_params(length=2, pad=2)
    else:
        ax.set_xticks([])
        ax.set_yticks([])
        shown_objects = f"{rows} of the {n} objects" if step > 1 else f"{n} objects"
        ax.set_xlabel(f"{shown_objects} in leaf order (too many to label)", fontsize=9)

    # Leaf k of the full order at the place of its row in the picture.
    lines = _branches(tree, order)
    lines[:, :, 1] = (lines[:, :, 1] + 0.5) * (rows / n) - 0.5
    tree_ax.add_collection(LineCollection(lines, colors=LINE_COLOUR, linewidths=0.7))
    top_height = float(tree[:, 2].max()) if len(tree) else 1.0
    tree_ax.set_xlim(top_height * 1.03 if top_height > 0 else 1.0, 0.0)
    tree_ax.set_ylim(rows - 0.5, -0.5)
    tree_ax.set_axis_off()

    bar = figure.colorbar(picture, cax=bar_ax, orientation="horizontal")
    bar_ax.xaxis.set_ticks_position("top")
    bar_ax.xaxis.set_label_position("top")
    bar_ax.set_ylabel("distance", fontsize=9, rotation=0, ha="right", va="center", labelpad=6)
    bar_ax.tick_params(labelsize=8)
    if matrix.not_finite:
        bar_ax.legend(handles=[Patch(color=NOT_FINITE_COLOUR, label="not finite")], loc="center left",
                      bbox_to_anchor=(1.03, 0.5), frameon=False, fontsize=8, handlelength=1.2)

    figure.text((heat[0] + heat[2] / 2.0) / width, (y0 + h) / height, heading, ha="center", va="top",
                fontsize=10)
    return figure, np.asarray(order, dtype=np.intp)


def dendrogram(d, labels=None, method="average", ax=None, *, optimal_ordering=None, title=None):
    """The dendrogram of the hierarchical clustering of d itself, root at
    the top, leaves in the order heatmap draws them, labelled when they fit.
    d, labels, method and optimal_ordering as for heatmap. Returns the
    figure."""
    _matplotlib()
    from matplotlib.collections import LineCollection

    matrix = _Matrix(d, labels)
    tree, order, optimal = _tree(matrix, method, optimal_ordering)
    n = matrix.n
    texts = [matrix.labels[i] for i in order]
    own_figure = ax is None
    figure = _new_figure((8.0, 4.8)) if own_figure else ax.figure
    width, height = figure.get_size_inches()
    if own_figure:
        size = _label_size((width - 1.0) * 72.0 / n)
        label_room = (_text_width(texts, size) + 6.0) / 72.0 if size else 0.3
        ax = figure.add_axes((0.8 / width, (label_room + 0.15) / height, (width - 1.0) / width,
                              (height - label_room - 0.6) / height))
    else:
        size = _label_size(ax.get_position().width * width * 72.0 / n)
    lines = _branches(tree, order)[:, :, ::-1]
    ax.add_collection(LineCollection(lines, colors=LINE_COLOUR, linewidths=0.8))
    top_height = float(tree[:, 2].max())
    ax.set_xlim(-0.5 - 0.01 * n, n - 0.5 + 0.01 * n)
    ax.set_ylim(0.0, top_height * 1.04 if top_height > 0 else 1.0)
    ax.set_ylabel(f"{method} linkage height (distance)", fontsize=9)
    ax.tick_params(axis="y", labelsize=8)
    for side in ("top", "right"):
        ax.spines[side].set_visible(False)
    if size:
        ax.set_xticks(np.arange(n), texts, rotation=90, fontsize=size)
        ax.tick_params(axis="x", length=0, pad=2)
    else:
        ax.set_xticks([])
        ax.set_xlabel(f"{n} objects in leaf order (too many to label)", fontsize=9)
    ax.spines["bottom"].set_visible(False)
    ordering = "optimal leaf order" if optimal else "leaf order"
    ax.set_title(_title([title, f"{n} objects, {method} linkage, {ordering}", matrix.note()]), fontsize=10)
    return figure


def _classical_scaling(filled):
    """Classical multidimensional scaling: the two leading eigenvectors of
    the doubly centred squared distances B, scaled by the roots of their
    eigenvalues, and each eigenvalue's share of the sum of the absolute
    values of all of them (distances that are not Euclidean have negative
    eigenvalues too, which this sum counts: R's cmdscale measures its fit
    by the same sum)."""
    n = filled.shape[0]
    squared = filled * filled
    b = -0.5 * (squared - squared.mean(axis=0) - squared.mean(axis=1)[:, None] + squared.mean())
    b = (b + b.T) / 2.0
    total = float(np.sum(np.abs(np.linalg.eigvalsh(b)))) if n <= SHARES_UP_TO else None
    if n <= DENSE_SCALING_UP_TO:
        values, vectors = np.linalg.eigh(b)
        values, vectors = values[::-1][:2], vectors[:, ::-1][:, :2]
    else:
        # Lanczos for the two leading pairs: n^2 a step, where the
        # eigenvectors of the whole spectrum take several times the n^3 of
        # its values alone. A fixed start gives the same axes every run.
        from scipy.sparse.linalg import eigsh

        start = np.random.default_rng(0).standard_normal(n)
        values, vectors = eigsh(b, k=2, which="LA", v0=start)
        values, vectors = values[::-1], vectors[:, ::-1]
    points = np.zeros((n, 2))
    leading = np.zeros(2)
    for axis in range(min(2, n)):
        if values[axis] > 0.0:
            vector = vectors[:, axis]
            # One sign for every run: the largest coordinate positive.
            if vector[np.argmax(np.abs(vector))] < 0.0:
                vector = -vector
            points[:, axis] = vector * math.sqrt(values[axis])
            leading[axis] = values[axis]
    shares = None if total is None else leading / total if total > 0.0 else np.zeros(2)
    return points, shares, leading


def _neighbour_index(neighbors, n):
    index = getattr(neighbors, "index", neighbors)
    index = np.asarray(index)
    if index.ndim != 2 or index.shape[0] != n:
        raise ValueError(f"neighbors must hold one row of neighbours per object, an ({n}, k) array, "
                         f"not an array of shape {index.shape}")
    if index.size and not np.issubdtype(index.dtype, np.integer):
        raise ValueError(f"neighbors must hold row positions (integers from 0), not {index.dtype}")
    if index.size and (index.min() < 0 or index.max() >= n):
        bad = index[(index < 0) | (index >= n)][0]
        raise ValueError(f"neighbors: {int(bad)} is no row of d (rows 0 to {n - 1})")
    return index.astype(np.intp)


def embedding(d, labels=None, color=None, ax=None, *, neighbors=None, title=None):
    """The objects on the first two axes of a classical multidimensional
    scaling of d, each axis titled with its share of the variance: its
    eigenvalue over the sum of the absolute values of all eigenvalues
    (a dissimilarity that is not Euclidean has negative ones too).

    d and labels as for heatmap; the labels are written beside the points
    up to 60 objects. color: one value per object, categories (a legend)
    or numbers (a colour bar when there are more than 10 distinct ones).
    neighbors: the k nearest neighbours of each object, as an (n, k) array
    of row positions from 0 or an object with such an .index, drawn as
    lines. Cells that are not finite count as the largest finite distance.
    Returns the figure.
    """
    _matplotlib()
    from matplotlib.collections import LineCollection

    matrix = _Matrix(d, labels)
    n = matrix.n
    points, shares, eigenvalues = _classical_scaling(matrix.filled)
    own_figure = ax is None
    figure = _new_figure((7.2, 6.0)) if own_figure else ax.figure
    if own_figure:
        ax = figure.add_axes((0.12, 0.1, 0.62, 0.78))
    if neighbors is not None:
        index = _neighbour_index(neighbors, n)
        pairs = {(min(i, int(k)), max(i, int(k))) for i in range(n) for k in index[i] if k != i}
        pairs = sorted(pairs)
        segments = np.array([(points[i], points[k]) for i, k in pairs]).reshape(-1, 2, 2)
        ax.add_collection(LineCollection(segments, colors="0.6", linewidths=0.6, zorder=1,
                                         label=f"{index.shape[1]} nearest neighbours"))
    if color is None:
        ax.scatter(points[:, 0], points[:, 1], s=18, color="C0", edgecolors="white", linewidths=0.4, zorder=2)
    else:
        values = np.asarray(getattr(color, "to_numpy", lambda: color)())
        if values.shape != (n,):
            raise ValueError(f"color: {values.shape[0] if values.ndim else 1} values for {n} objects")
        numeric = np.issubdtype(values.dtype, np.number) and not np.issubdtype(values.dtype, np.bool_)
        if numeric and len(np.unique(values)) > 10:
            drawn = ax.scatter(points[:, 0], points[:, 1], s=18, c=values, cmap="viridis", edgecolors="white",
                               linewidths=0.4, zorder=2)
            figure.colorbar(drawn, ax=ax, fraction=0.05, pad=0.03)
        else:
            kinds = list(dict.fromkeys(values.tolist()))
            try:
                kinds = sorted(kinds)
            except TypeError:
                pass  # mixed kinds: in the order they come
            for number, kind in enumerate(kinds):
                chosen = np.array([v == kind for v in values.tolist()])
                ax.scatter(points[chosen, 0], points[chosen, 1], s=18, color=f"C{number % 10}",
                           edgecolors="white", linewidths=0.4, zorder=2, label=str(kind))
    if neighbors is not None or (color is not None and ax.get_legend_handles_labels()[0]):
        ax.legend(loc="upper left", bbox_to_anchor=(1.02, 1.0), frameon=False, fontsize=8,
                  title=getattr(color, "name", None), title_fontsize=8, alignment="left")
    if n <= 60:
        for (x, y), text in zip(points, matrix.labels):
            ax.annotate(text, (x, y), xytext=(3, 2), textcoords="offset points", fontsize=6.5, color="0.25",
                        zorder=3)
    for axis, name in enumerate((ax.set_xlabel, ax.set_ylabel)):
        if shares is not None:
            name(f"axis {axis + 1} ({100.0 * shares[axis]:.1f}% of the variance)", fontsize=9)
        else:
            name(f"axis {axis + 1} (eigenvalue {eigenvalues[axis]:.4g}; shares of the variance up to "
                 f"{SHARES_UP_TO} objects)", fontsize=9)
    ax.tick_params(labelsize=8)
    ax.set_aspect("equal", adjustable="datalim")
    ax.set_title(_title([title, f"{n} objects, classical scaling of the distances", matrix.note()]),
                 fontsize=10)
    return figure
