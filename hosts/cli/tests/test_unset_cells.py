"""The tool allocates its distances without setting them, so every way of
computing them must write every cell itself: one thread, many, under the
progress bar, the rounded measure, the condensed pairs, and
the edge cases (n = 1 and 2, a missing value making every metric distance
NaN). glibc's MALLOC_PERTURB_ fills each new block with a junk byte, so a
cell left unwritten shows as a number no distance has."""

import os

import numpy as np
import pytest
from scipy.spatial.distance import squareform

import orvandel
from conftest import run_cli, run_with_terminal_stderr, write

JUNK = {**os.environ, "MALLOC_PERTURB_": "165"}  # new blocks filled with 0x5a bytes
THREADED = bool(os.environ.get("ORVANDEL_PARALLEL_LIBRARY"))


def bits(values):
    values = np.asarray(values, dtype=np.float64)
    out = values.view(np.uint64).copy()
    out[np.isnan(values)] = 0x7FF8000000000000
    return out


def table(seed, n, m, levels=None, nan_at=None):
    rng = np.random.default_rng(seed)
    x = rng.integers(0, levels, (n, m)).astype(float) if levels else rng.normal(size=(n, m))
    if nan_at is not None:
        x[nan_at] = np.nan
    return x


def csv_of(x):
    head = ",".join(f"v{j}" for j in range(x.shape[1]))
    rows = ["NA" if np.isnan(v) else repr(float(v)) for v in x.ravel()]
    m = x.shape[1]
    return head + "\n" + "".join(",".join(rows[i * m:(i + 1) * m]) + "\n" for i in range(x.shape[0]))


# (command, table, extra flags); gdm's weights 0.3-style keep the real-valued
# tables off the whole-table shortcut, integer tables take it.
CASES = {
    "metric literal": (["gdm", "--scale", "metric"], table(1, 40, 3), []),
    "metric shortcut": (["gdm", "--scale", "metric"], table(2, 40, 3, levels=7), []),
    "ordinal real weights": (["gdm", "--scale", "ordinal", "--weights", "0.3,1.7,0.1"], table(3, 40, 3, levels=4), []),
    "ordinal shortcut": (["gdm", "--scale", "ordinal"], table(4, 40, 3, levels=4, nan_at=(5, 1)), []),
    "nominal": (["gdm", "--scale", "nominal"], table(5, 40, 3, levels=3), []),
    "mismatch": (["mismatch"], table(6, 40, 3, levels=3), []),
    "metric rounded": (["gdm", "--scale", "metric"], table(7, 40, 3), ["--rounded"]),
    "ordinal rounded": (["gdm", "--scale", "ordinal", "--weights", "0.3,1.7,0.1"], table(8, 40, 3, levels=4),
                        ["--rounded"]),
    "metric all NaN": (["gdm", "--scale", "metric"], table(9, 30, 2, nan_at=(3, 0)), []),
    "metric all NaN rounded": (["gdm", "--scale", "metric"], table(10, 30, 2, nan_at=(3, 0)), ["--rounded"]),
    "one object": (["gdm", "--scale", "metric"], table(11, 1, 3), []),
    "one object rounded": (["gdm", "--scale", "metric"], table(12, 1, 3), ["--rounded"]),
    "two objects": (["gdm", "--scale", "ordinal"], table(13, 2, 3), []),
    "two objects rounded": (["gdm", "--scale", "metric"], table(14, 2, 3), ["--rounded"]),
}


def expected_of(command, x, flags):
    if command[0] == "mismatch":
        return orvandel.mismatch(x, threads=1)
    weights = [float(w) for w in command[command.index("--weights") + 1].split(",")] if "--weights" in command else None
    return orvandel.gdm(x, command[2], weights, threads=1, rounded="--rounded" in flags)


@pytest.mark.parametrize("threads", ["1", "3"])
@pytest.mark.parametrize("case", list(CASES), ids=list(CASES))
def test_every_cell_is_written(tmp_path, case, threads):
    command, x, flags = CASES[case]
    if "--rounded" in flags and not THREADED:
        pytest.skip("--rounded needs the threaded library")
    write(tmp_path, "data.csv", csv_of(x))
    expected = expected_of(command, x, flags)
    for form in (["-o", "d.npy"], ["--condensed", "-o", "d.npy"]):
        result = run_cli(*command, *flags, "--threads", threads, *form, "data.csv", cwd=tmp_path, env=JUNK)
        assert result.returncode == 0, result.stderr
        got = np.load(tmp_path / "d.npy")
        want = squareform(expected, checks=False) if "--condensed" in form else expected
        assert (bits(got) == bits(want)).all(), (case, form)


@pytest.mark.skipif(not THREADED, reason="no threaded library")
@pytest.mark.parametrize("command,x", [
    (["gdm", "--scale", "metric"], table(15, 700, 1)),
    (["gdm", "--scale", "metric", "--rounded"], table(16, 1000, 8)),
    (["mismatch"], table(17, 3000, 23, levels=3)),
], ids=["literal", "rounded", "mismatch"])
def test_every_cell_is_written_under_the_progress_bar(tmp_path, command, x):
    # Long enough for the bar, so the library reports as it sweeps.
    write(tmp_path, "data.csv", csv_of(x))
    rounded = "--rounded" in command
    expected = orvandel.mismatch(x, threads=1) if command[0] == "mismatch" else \
        orvandel.gdm(x, "metric", threads=1, rounded=rounded)
    for form in (["-o", "d.npy"], ["--condensed", "-o", "d.npy"]):
        status, _, terminal = run_with_terminal_stderr(*command, "--threads", "3", *form, "data.csv",
                                                       cwd=tmp_path, env=JUNK)
        assert status == 0
        assert "100%" in terminal, terminal
        want = squareform(expected, checks=False) if "--condensed" in form else expected
        assert (bits(np.load(tmp_path / "d.npy")) == bits(want)).all(), form
