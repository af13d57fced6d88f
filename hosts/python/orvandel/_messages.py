"""The words of the package's warnings and of the errors that every host
gives alike; the command-line tool and the R package use the same texts,
and a test holds all of them to tests/contract/messages.json."""

import numbers

TEXTS = {
    "nominal_weights": "weights do not apply to the nominal scale",
    "no_columns": "has no columns",
    "negative_weights": "negative weights (the first for {column}): distances can fall outside [0, 1], and weights that are all negative give 1 - d, which makes the nearest rows the farthest",
    "degenerate": "{total} of {pairs} distances are degenerate: {parts}",
    "degenerate_nan": "{count} NaN ({causes})",
    "degenerate_infinite": "{count} infinite (values so small or large that products leave the range of double)",
    "degenerate_outside": "{count} outside [0, 1] ({causes})",
    "cause_missing": "a missing value under the metric scale, the first in {column}, {row}",
    "cause_negative_product": "a negative product of self-sums from negative weights",
    "cause_no_variation": "no variation at all",
    "cause_negative_weights": "negative weights",
    "cause_rounding": "the rounding of the literal order of operations, for rows nearly equal",
    "causes_joined_by": " or ",
    "parts_joined_by": "; ",
    "column_label": 'column "{label}"',
    "column_position": "column {position}",
    "row_label": 'row "{label}"',
    "row_position": "row {position}",
}


def text(key, **values):
    return TEXTS[key].format(**values)


def column_name(label):
    """A column by its DataFrame label, or by its position (from 0) in an
    array."""
    return text("column_position", position=label) if isinstance(label, numbers.Integral) else \
        text("column_label", label=label)


def row_name(label):
    return text("row_position", position=label) if isinstance(label, numbers.Integral) else \
        text("row_label", label=label)
