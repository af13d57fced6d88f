"""The dominance coefficient of two samples."""

from . import _calls
from ._validation import as_sample


def dominance(x, y):
    """How far the values of y tend to lie above those of x, in [-1, 1].

    2*G/(N - T) - 1 over all N pairs (x[a], y[b]): G pairs with y greater, T
    tied pairs; (G - L)/(G + L) without NaN. A pair holding NaN (None,
    pd.NA) counts against y. 0.0 when no pair is untied. Each sample holds
    at most 2,147,483,647 values; N may be larger.
    """
    x = as_sample(x, "x")
    y = as_sample(y, "y")
    return _calls.dominance(x, y)
