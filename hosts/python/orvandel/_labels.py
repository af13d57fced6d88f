"""pandas in, pandas out: a DataFrame's row labels label the result."""


def row_labels(x):
    """The DataFrame's index, or None for anything else."""
    try:
        import pandas
    except ImportError:
        return None
    return x.index if isinstance(x, pandas.DataFrame) else None


def column_labels(x):
    """The DataFrame's columns, or None for anything else."""
    try:
        import pandas
    except ImportError:
        return None
    return x.columns if isinstance(x, pandas.DataFrame) else None


def labelled(matrix, labels):
    if labels is None:
        return matrix
    import pandas

    return pandas.DataFrame(matrix, index=labels, columns=labels)
