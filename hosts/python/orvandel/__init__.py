"""Generalized distance, nearest neighbours, mismatch and dominance of numpy and pandas data.

A thin host of the orvandel library: every result is computed by the
library's exported routines (or its threaded companion), loaded by path
from ORVANDEL_LIBRARY or from beside this package. Arrays are checked and
converted here, before any call.
"""

from ._library import libraries
from ._version import read_version
from .distance import Distances, coefficient, gdm, mismatch
from ._neighbours import Neighbors, neighbors, neighbors_graph
from .sample import dominance
from . import plot  # matplotlib only when a picture is drawn

__version__ = read_version()

__all__ = ["Distances", "Neighbors", "coefficient", "dominance", "gdm", "libraries", "mismatch",
           "neighbors", "neighbors_graph"]
