"""The words of the package's warnings and of the errors that every host
gives alike; the command-line tool and the R package use the same texts
(each with its own spelling of the options that omit missing values and
choose the rounded mode), and a
test holds all of them to tests/contract/messages.json."""

import numbers

import numpy as np

TEXTS = {
    "nominal_weights": "weights do not apply to the nominal scale",
    "no_columns": "no data columns",
    "negative_weights": "{negative} of {m} weights negative (the first: column {column}, {weight}): {consequence}",
    "negative_weights_all": "with no positive weight each distance d comes out as 1 - d, the nearest objects the farthest",
    "negative_weights_some": "a negative weight counts agreement in its column as distance",
    "degenerate": "{total} of {pairs} distances are degenerate: {parts}",
    "degenerate_nan": "{count} NaN ({causes})",
    "degenerate_infinite": "{count} infinite ({causes})",
    "degenerate_outside": "{count} outside [0, 1] ({causes})",
    "parts_joined_by": "; ",
    "causes_joined_by": ", ",
    "last_cause_joined_by": " or ",
    "cause_missing": "a missing value under the metric scale, the first at row {row}, column {column}: {na_omit} leaves such objects out",
    "cause_infinite_value": "an infinite value under the metric scale",
    "cause_negative_product": "a negative product of self-sums from negative weights",
    "cause_no_variation": "no variation at all: every weighted column holds one value",
    "cause_range": "values so small or large that products leave the range of double",
    "cause_zero_self_sum": "a self-sum of 0 from negative weights",
    "cause_negative_weights": "negative weights",
    "cause_rounding": "the rounding of the sums in their literal order, for objects equal to within rounding: {rounded} gives the exact distance rounded once",
    "label": '"{label}"',
    "extreme_below": 1e-60,
    "extreme_above": 1e+60,
    "omit_leaves_nothing": "{na_omit} leaves no object: each of the {n} rows has a missing value",
    "neighbors_k": "{asked} is outside 1..{others}: each of the {n} objects has {others} others",
    "neighbors_few": "{asked}: a table of {objects} has no neighbours to list",
}

# How this host spells the choice that drops objects with a missing value.
NA_OMIT = 'na="omit"'
# And the choice of the correctly rounded mode.
ROUNDED = "rounded=True"


def text(key, **values):
    return TEXTS[key].format(**values)


def label(value):
    """A row or column: its DataFrame label in quotes, or its position (from
    0) in an array."""
    if isinstance(value, (numbers.Integral, np.integer)) and not isinstance(value, bool):
        return str(value)
    return text("label", label=value)


def number(value):
    """The shortest decimal that reads back to the double, as the tool
    prints it (no ".0" on whole numbers)."""
    shown = repr(float(value))
    return shown[:-2] if shown.endswith(".0") else shown


def alternatives(causes):
    """"a", "a or b", "a, b or c"."""
    if len(causes) <= 1:
        return "".join(causes)
    return TEXTS["causes_joined_by"].join(causes[:-1]) + TEXTS["last_cause_joined_by"] + causes[-1]
