"""The one note before a long default gdm run: a table on the literal
order (m n^3 / 2 coefficient evaluations) estimated past about 10 seconds
on the run's threads is told once on standard error, with the estimate and
--rounded. Only on a terminal, never under --quiet, never on standard
output, and never for a table the library computes by its whole-table
shortcut, for the nominal scale or under --rounded.

The tables here are a few rows: ORVANDEL_CLI_LITERAL_RATE, the tool's test
hook, stands in for the per-thread rate of literal evaluations, so the
estimate passes 10 seconds on a run that takes milliseconds."""

import os
import re
import subprocess

import numpy as np
import pytest

from conftest import CLI, run_with_terminal_stderr, write

pytestmark = pytest.mark.skipif(not os.environ.get("ORVANDEL_PARALLEL_LIBRARY"),
                                reason="--rounded, which the note points to, needs the threaded library")

SLOW = {**os.environ, "ORVANDEL_CLI_LITERAL_RATE": "1"}  # one evaluation a second and thread
ROUNDED_WHY = ("the exact distance of the stored numbers rounded once; last bits may differ from the default "
               "literal order")
NOTE = re.compile(r"orvandel: note: this table takes the literal order, (\S+) coefficient evaluations "
                  r"\(m n\^3 / 2\): about (\S+) on (\d+) threads?\. --rounded takes well under a second: "
                  + re.escape(ROUNDED_WHY) + r"\r?\n")


def table(kind, n=30, m=3):
    rng = np.random.default_rng(len(kind) + n)
    x = rng.normal(size=(n, m)) if kind == "real" else rng.integers(0, 5, (n, m)).astype(float)
    if kind == "dyadic":
        x = x / 8
    return "".join(",".join(repr(float(v)) for v in row) + "\n" for row in x)


def notes(terminal):
    return NOTE.findall(terminal)


# (table, flags, whether the note is given): the library's answer decides,
# so real weights put an integer ordinal table on the literal order.
CASES = {
    "real metric": ("real", ["--scale", "metric"], True),
    "real metric, one thread": ("real", ["--scale", "metric", "--threads", "1"], True),
    "integer ordinal, real weights": ("integer", ["--scale", "ordinal", "--weights", "0.3,1.7,1"], True),
    "integer ordinal: the shortcut": ("integer", ["--scale", "ordinal"], False),
    "integer metric: the shortcut": ("integer", ["--scale", "metric"], False),
    "dyadic metric: the shortcut": ("dyadic", ["--scale", "metric", "--weights", "0.5,2,1"], False),
    "nominal": ("integer", ["--scale", "nominal"], False),
    "rounded": ("real", ["--scale", "metric", "--rounded"], False),
    "quiet": ("real", ["--scale", "metric", "--quiet"], False),
}


@pytest.mark.parametrize("case", list(CASES), ids=list(CASES))
def test_note_on_a_terminal_for_long_literal_runs_only(tmp_path, case):
    kind, flags, noted = CASES[case]
    write(tmp_path, "data.csv", table(kind))
    status, stdout, terminal = run_with_terminal_stderr("gdm", *flags, "data.csv", cwd=tmp_path, env=SLOW)
    assert status == 0
    assert len(notes(terminal)) == (1 if noted else 0), terminal
    assert "note" not in stdout and stdout.startswith(",")
    if not noted:
        assert "literal order" not in terminal


def test_the_estimate_is_the_evaluations_over_the_rate_and_threads(tmp_path):
    # 30 objects, 3 variables: 40,500 evaluations; at 450 a second and
    # thread, 90 s on one thread and 45 s on two.
    write(tmp_path, "data.csv", table("real"))
    for threads, seconds in (("1", "1m30s"), ("2", "45s")):
        env = {**os.environ, "ORVANDEL_CLI_LITERAL_RATE": "450"}
        status, _, terminal = run_with_terminal_stderr("gdm", "--scale", "metric", "--threads", threads,
                                                       "-o", "d.csv", "data.csv", cwd=tmp_path, env=env)
        assert status == 0
        assert notes(terminal) == [("4e+04", seconds, threads)], terminal


def test_no_note_below_ten_seconds(tmp_path):
    # At 900 a second on one thread, 45 s; at 9000, 4.5 s: no note. Without
    # the hook a table of 30 rows is a matter of microseconds.
    write(tmp_path, "data.csv", table("real"))
    for env in ({**os.environ, "ORVANDEL_CLI_LITERAL_RATE": "9000"}, os.environ):
        status, _, terminal = run_with_terminal_stderr("gdm", "--scale", "metric", "--threads", "1", "data.csv",
                                                       cwd=tmp_path, env=env)
        assert status == 0 and terminal == "", terminal


def test_no_note_when_standard_error_is_no_terminal(tmp_path):
    write(tmp_path, "data.csv", table("real"))
    with open(tmp_path / "err.txt", "w") as err:
        result = subprocess.run([CLI, "gdm", "--scale", "metric", "data.csv"], cwd=tmp_path, env=SLOW,
                                stdout=subprocess.PIPE, stderr=err, text=True, timeout=60)
    assert result.returncode == 0 and result.stdout.startswith(",")
    assert (tmp_path / "err.txt").read_text() == ""
    piped = subprocess.run([CLI, "gdm", "--scale", "metric", "data.csv"], cwd=tmp_path, env=SLOW,
                           capture_output=True, text=True, timeout=60)
    assert piped.returncode == 0 and piped.stderr == ""


def test_the_note_is_no_warning_and_comes_once_beside_one(tmp_path):
    # A missing value: the degenerate-result warning after the result, the
    # note before it, each once and each in its own words.
    text = table("real").replace("\n", "\nNA,1,2\n", 1)
    write(tmp_path, "data.csv", text)
    status, _, terminal = run_with_terminal_stderr("gdm", "--scale", "metric", "data.csv", cwd=tmp_path, env=SLOW)
    assert status == 0
    lines = [line for line in terminal.replace("\r", "").split("\n") if line.startswith("orvandel:")]
    assert len(lines) == 2 and NOTE.match(lines[0] + "\n") and lines[1].startswith("orvandel: warning: ")
