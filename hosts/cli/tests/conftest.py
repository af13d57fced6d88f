import os
import subprocess

CLI = os.environ.get("ORVANDEL_CLI", "orvandel")


def run_cli(*args, cwd=None, stdin=None, **options):
    return subprocess.run(
        [CLI, *args], cwd=cwd, input=stdin, capture_output=True, text=True, timeout=300, **options
    )


def write(folder, name, content):
    """Writes content (text as is, without newline translation) to folder/name."""
    path = folder / name
    path.parent.mkdir(parents=True, exist_ok=True)
    if isinstance(content, bytes):
        path.write_bytes(content)
    else:
        path.write_text(content, newline="")
    return path


def degenerate_text(d):
    """What the tool says of a distance matrix's degenerate pairs i < k, or
    None when there are none."""
    import numpy as np

    upper = np.asarray(d)[np.triu_indices(len(d), 1)]
    nan = int(np.isnan(upper).sum())
    infinite = int(np.isinf(upper).sum())
    finite = upper[np.isfinite(upper)]
    outside = int(((finite < 0) | (finite > 1)).sum())
    parts = [f"{count} {why}" for count, why in [
        (nan, "NaN (a missing value under the metric scale, a negative product of self-sums, "
              "or no variation at all)"),
        (infinite, "infinite (values so small or large that products leave the range of double)"),
        (outside, "outside [0, 1] (negative weights)"),
    ] if count > 0]
    if not parts:
        return None
    return f"{nan + infinite + outside} of {upper.size} distances are degenerate: " + "; ".join(parts)
