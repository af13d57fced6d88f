"""The dominance coefficient of two samples."""

from . import _calls
from ._validation import as_sample, check_product


def dominance(x, y):
    """How far the values of y tend to lie above those of x, in [-1, 1].

    2*G/(N - T) - 1 over all N pairs (x[a], y[b]): G pairs with y greater, T
    tied pairs; (G - L)/(G + L) without NaN. A pair holding NaN counts
    against y. 0.0 when no pair is untied.
    """
    x = as_sample(x, "x")
    y = as_sample(y, "y")
    check_product(x.shape[0], y.shape[0], "x and y have too many pairs")
    return _calls.dominance(x, y)
