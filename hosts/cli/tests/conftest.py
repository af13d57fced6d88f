import os
import pty
import subprocess
import threading

import pytest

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


def degenerate_text(d, nan=None, infinite=None, outside=None):
    """What the tool says of a distance matrix's degenerate pairs i < k, or
    None when there are none; nan, infinite and outside are the causes it
    names for each kind found."""
    import numpy as np

    upper = np.asarray(d)[np.triu_indices(len(d), 1)]
    counts = {"NaN": int(np.isnan(upper).sum()), "infinite": int(np.isinf(upper).sum())}
    finite = upper[np.isfinite(upper)]
    counts["outside [0, 1]"] = int(((finite < 0) | (finite > 1)).sum())
    causes = {"NaN": nan, "infinite": infinite, "outside [0, 1]": outside}
    parts = []
    for kind, count in counts.items():
        if count > 0:
            assert causes[kind] is not None, f"no cause given for {kind}"
            parts.append(f"{count} {kind} ({causes[kind]})")
    if not parts:
        return None
    return f"{sum(counts.values())} of {upper.size} distances are degenerate: " + "; ".join(parts)


def missing_why(row, column):
    """The cause of NaN distances named for a missing value under the metric scale."""
    return (f'a missing value under the metric scale, the first at row "{row}", column "{column}": '
            "--na omit leaves such objects out")


RANGE_WHY = "values so small or large that products leave the range of double"


def run_with_terminal_stderr(*arguments, cwd, **options):
    """Runs the tool with stderr on a pseudo-terminal (options go to
    subprocess.run); returns (status, stdout, what the terminal got)."""
    try:
        controller, terminal = pty.openpty()
    except OSError as error:
        pytest.skip(f"no pseudo-terminal: {error}")
    received = []
    reader = threading.Thread(target=lambda: received.append(_drain(controller)))
    reader.start()
    try:
        result = subprocess.run([CLI, *arguments], cwd=cwd, stdout=subprocess.PIPE,
                                stderr=terminal, text=True, timeout=300, **options)
    finally:
        os.close(terminal)
        reader.join()
        os.close(controller)
    return result.returncode, result.stdout, b"".join(received).decode()


def _drain(fd):
    chunks = []
    while True:
        try:
            chunk = os.read(fd, 4096)
        except OSError:  # the terminal side closed
            break
        if not chunk:
            break
        chunks.append(chunk)
    return b"".join(chunks)
