"""The dominance coefficient of two samples."""

from . import _calls
from ._columns import _pandas
from ._validation import as_sample


def _levels(values):
    """The categories of an ordered pandas Categorical (or a Series of
    one), None for anything else. A Categorical comes in as a Series."""
    pandas = _pandas()
    if pandas is None:
        return values, None
    if isinstance(values, pandas.Categorical):
        values = pandas.Series(values)
    if isinstance(values, pandas.Series) and isinstance(values.dtype, pandas.CategoricalDtype) \
            and values.cat.ordered:
        return values, list(values.cat.categories)
    return values, None


def _same_levels(x_levels, y_levels):
    if x_levels is None and y_levels is None:
        return
    if x_levels == y_levels:
        return
    which = "x" if x_levels is not None else "y"
    raise ValueError(
        f"{which} is an ordered Categorical: its categories have an order but no values, so it "
        f"compares only with another ordered Categorical of the same categories in the same order")


def dominance(x, y):
    """How far the values of y tend to lie above those of x, in [-1, 1].

    2*G/(N - T) - 1 over all N pairs (x[a], y[b]): G pairs with y greater, T
    tied pairs; (G - L)/(G + L) without NaN. A pair holding NaN (None,
    pd.NA) counts against y. 0.0 when no pair is untied. Ordered pandas
    Categoricals compare by the order of their categories, two of the same
    categories in the same order; one against numbers or other categories
    is refused. Each sample holds at most 2,147,483,647 values; N may be
    larger.
    """
    x, x_levels = _levels(x)
    y, y_levels = _levels(y)
    _same_levels(x_levels, y_levels)
    x = as_sample(x, "x")
    y = as_sample(y, "y")
    return _calls.dominance(x, y)
