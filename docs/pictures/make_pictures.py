"""Draws the Python pictures of docs/pictures.md into a folder (default:
this one). From the repository root, after a build:

    PYTHONPATH=hosts/python ORVANDEL_LIBRARY=build/release/src/liborvandel.so \\
        /usr/bin/python3 docs/pictures/make_pictures.py

The docs' tests draw them again into a scratch folder and compare the
pixels with the files here. The pictures are made to come out the same on
every run: fixed sizes, resolution and fonts, no metadata that changes.
mtcars comes from R (Rscript), iris from scikit-learn.
"""

import subprocess
import sys
import tempfile
from pathlib import Path

import matplotlib

matplotlib.use("Agg")
matplotlib.rcParams.update({"font.family": "DejaVu Sans", "svg.hashsalt": "orvandel", "path.simplify": True})

import pandas as pd  # noqa: E402
import matplotlib.pyplot as plt  # noqa: E402
from sklearn.datasets import load_iris  # noqa: E402

import orvandel  # noqa: E402
from orvandel import plot  # noqa: E402

HERE = Path(__file__).resolve().parent
DPI = 72
PYTHON_PICTURES = ("iris-heatmap.png", "iris-map.png", "mtcars-heatmap.png", "mtcars-dendrogram.png")


def mtcars():
    with tempfile.TemporaryDirectory() as folder:
        path = Path(folder) / "mtcars.csv"
        subprocess.run(["Rscript", "-e", f'write.csv(mtcars, "{path}")'], check=True, capture_output=True)
        return pd.read_csv(path, index_col=0)


def save(figure, folder, name):
    figure.savefig(folder / name, dpi=DPI, metadata={"Software": None})
    plt.close(figure)


def main(folder):
    folder.mkdir(parents=True, exist_ok=True)
    iris = load_iris(as_frame=True)
    species = pd.Series(iris.target_names[iris.target], name="species")
    d = orvandel.gdm(iris.data, "metric")
    figure, _ = plot.heatmap(d, title="iris, metric GDM of the four measurements")
    save(figure, folder, "iris-heatmap.png")
    # Each flower's 5 nearest others, by the bits of d.
    nearest = orvandel.neighbors(iris.data, "metric", 5, rounded=False)
    save(plot.embedding(d, color=species, neighbors=nearest, title="iris, metric GDM"), folder, "iris-map.png")

    cars = mtcars()
    d = orvandel.gdm(cars, "ordinal")
    figure, _ = plot.heatmap(d, title="mtcars, ordinal GDM of the 11 columns")
    save(figure, folder, "mtcars-heatmap.png")
    save(plot.dendrogram(d, title="mtcars, ordinal GDM of the 11 columns"), folder, "mtcars-dendrogram.png")


if __name__ == "__main__":
    main(Path(sys.argv[1]) if len(sys.argv) > 1 else HERE)
