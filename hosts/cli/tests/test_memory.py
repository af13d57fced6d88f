"""--condensed holds the n(n-1)/2 pairs alone, never the n x n matrix: the
tool's peak resident memory, read from the kernel's account of the finished
child, stays well below what the square matrix alone would take. And past
n = 46,340 only memory bounds a result: one that cannot be had is refused
before any work."""

import io
import os
import pty
import re
import subprocess
import sys

import numpy as np
import pytest

import orvandel
from conftest import CLI, write

N = 5000  # the square matrix: 200 MB; the pairs: 100 MB
TABLE = np.random.default_rng(21).integers(0, 5, (N, 4)).astype(float)


# The kernel keeps a process's peak across exec, so a child forked from this
# large test process would report this process's peak: the tool runs as the
# child of a small interpreter instead, which writes its status and peak.
STARTER = """
import os, sys
pid = os.fork()
if pid == 0:
    os.execv(sys.argv[2], sys.argv[2:])
_, status, usage = os.wait4(pid, 0)
with open(sys.argv[1], "w") as report:
    report.write(f"{os.waitstatus_to_exitcode(status)} {usage.ru_maxrss}")
"""


def peak_of_run(arguments, cwd, terminal):
    """Runs the tool with its result on a pipe, standard error on a terminal
    (the progress bar drawn from the library's reports) or a pipe; returns the result's bytes,
    the exit status and the tool's peak resident set in bytes."""
    report = cwd / "peak.txt"
    stderr, keep = subprocess.PIPE, None
    if terminal:
        keep, stderr = pty.openpty()
    process = subprocess.Popen([sys.executable, "-c", STARTER, str(report), CLI, *arguments], cwd=cwd,
                               stdout=subprocess.PIPE, stderr=stderr)
    if terminal:
        os.close(stderr)
    data = process.stdout.read()
    if terminal:
        try:
            while os.read(keep, 65536):
                pass
        except OSError:  # the terminal's far end closed
            pass
        os.close(keep)
    else:
        process.stderr.read()
    process.communicate()
    assert process.returncode == 0
    status, peak = (int(word) for word in report.read_text().split())
    return data, status, peak * 1024  # Linux counts in KiB


def sanitized():
    """True for a tool built with AddressSanitizer, whose shadow memory and
    quarantine of freed blocks are no measure of the tool's own."""
    with open(CLI, "rb") as tool:
        return b"__asan_init" in tool.read()


@pytest.mark.skipif(sanitized(), reason="a sanitizer's own memory hides the tool's")
@pytest.mark.parametrize("terminal", [False, True], ids=["one call", "progress bar"])
@pytest.mark.parametrize("command", [["gdm", "--scale", "ordinal"], ["gdm", "--scale", "metric"],
                                     ["gdm", "--scale", "metric", "--rounded"], ["mismatch"]],
                         ids=lambda c: " ".join(c))
def test_condensed_keeps_only_the_pairs(tmp_path, command, terminal):
    write(tmp_path, "data.csv", "a,b,c,d\n" + "".join(",".join(f"{v:g}" for v in row) + "\n" for row in TABLE))
    # Two threads, each sweeping its bands straight into the pairs.
    data, status, peak = peak_of_run([*command, "--condensed", "--format", "npy", "--threads", "2", "data.csv"],
                                     tmp_path, terminal)
    assert status == 0
    square = N * N * 8
    pairs = N * (N - 1) // 2 * 8
    assert pairs < peak < 0.75 * square, f"peak {peak / 2**20:.0f} MiB"

    got = np.load(io.BytesIO(data), allow_pickle=False)
    want = (orvandel.gdm(TABLE, command[2], condensed=True, threads=2, rounded="--rounded" in command)
            if command[0] == "gdm"
            else orvandel.mismatch(TABLE, condensed=True, threads=2))
    assert got.shape == (N * (N - 1) // 2,)
    assert (got.view(np.uint64) == np.asarray(want).view(np.uint64)).all()


def limited_to(address_space):
    def limit():
        import resource
        resource.setrlimit(resource.RLIMIT_AS, (address_space, resource.RLIM_INFINITY))
    return limit


# 46,341 rows: n x n is past 2^31 - 1, which the threaded library does not
# bound; in 2 GiB of address space neither the square matrix (17 GB) nor the
# pairs (8.6 GB) can be had, and the run ends before any work.
@pytest.mark.skipif(sanitized(), reason="a sanitizer reserves more address space than the limit")
@pytest.mark.parametrize("command", [["gdm", "--scale", "metric"], ["gdm", "--scale", "ordinal", "--condensed"],
                                     ["gdm", "--scale", "metric", "--rounded", "--condensed"],
                                     ["mismatch"], ["mismatch", "--condensed"]],
                         ids=lambda c: " ".join(c))
def test_rows_past_46340_are_bounded_by_memory_alone(tmp_path, command):
    write(tmp_path, "big.csv", "".join(f"{i % 7}\n" for i in range(46341)))
    write(tmp_path, "old.npy", "as it was")
    result = subprocess.run([CLI, *command, "--format", "npy", "-o", "old.npy", "big.csv"], cwd=tmp_path,
                            capture_output=True, text=True, timeout=300, preexec_fn=limited_to(2 << 30))
    assert (result.returncode, result.stderr, result.stdout) == (1, "orvandel: out of memory\n", "")
    assert (tmp_path / "old.npy").read_text() == "as it was"
    assert sorted(p.name for p in tmp_path.iterdir()) == ["big.csv", "old.npy"]


# 2,000,000 rows of one column: a result of 16 TB condensed and 32 TB
# square, more than any machine has; refused for the memory available,
# whatever the kernel would grant.
@pytest.mark.parametrize("command, message", [
    (["gdm", "--scale", "ordinal"], r"the 2000000 x 2000000 matrix needs 29802\.3 GiB, and this machine has "
                                    r"[0-9.]+ GiB of memory available \(--condensed needs half\)"),
    (["mismatch", "--condensed"], r"the condensed result of 2000000 rows needs 14901\.2 GiB, and this machine "
                                  r"has [0-9.]+ GiB of memory available"),
], ids=["square", "condensed"])
def test_a_result_past_the_memory_available_is_refused_before_any_work(tmp_path, command, message):
    write(tmp_path, "huge.csv", "".join(f"{i % 5}\n" for i in range(2_000_000)))
    result = subprocess.run([CLI, *command, "-o", "out.npy", "huge.csv"], cwd=tmp_path, capture_output=True,
                            text=True, timeout=300)
    assert result.returncode == 1
    assert re.fullmatch(f"orvandel: out of memory: {message}\n", result.stderr), result.stderr
    assert not (tmp_path / "out.npy").exists()
