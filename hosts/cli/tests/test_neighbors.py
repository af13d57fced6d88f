"""orvandel neighbors: each row's list is the stable argsort of its row of
the matrix that the Python package gives for the same choice of
computation, bit for bit, in every output form; k and the input are
refused with the messages of gdm's rules; the default choice is said."""

import csv
import io
import os
import zipfile

import numpy as np
import pytest

import orvandel
from conftest import RANGE_WHY, degenerate_text, missing_why, run_cli, run_with_terminal_stderr, write
from test_results import bits, random_table, table_csv

SHORTCUT_NOTE = "orvandel: note: the table takes the exact shortcut: the distances are gdm's, bit for bit\n"
ROUNDED_NOTE = ("orvandel: note: the table does not take the exact shortcut: the distances are the exact "
                "ones of the stored numbers rounded once (as gdm --rounded); --literal for gdm's own "
                "(m n^3 / 2 evaluations)\n")


def nearest(d, k):
    """Each row's k nearest others: numpy's stable argsort of the row, the
    diagonal left out, NaN last."""
    n = len(d)
    index = np.empty((n, k), dtype=np.int64)
    for i in range(n):
        others = np.array([o for o in range(n) if o != i])
        order = others[np.argsort(d[i, others], kind="stable")]
        index[i] = order[:k]
    return index, np.take_along_axis(d, index, axis=1)


def parse_long(text, delimiter=","):
    rows = list(csv.reader(io.StringIO(text), delimiter=delimiter))
    assert rows[0] == ["object", "rank", "neighbor", "distance"]
    return rows[1:]


def lists_of(rows, labels, k):
    """The long form's lines as index and distance arrays."""
    position = {label: i for i, label in enumerate(labels)}
    index = np.empty((len(labels), k), dtype=np.int64)
    distance = np.empty((len(labels), k))
    assert len(rows) == len(labels) * k
    for line, (obj, rank, other, value) in enumerate(rows):
        i, r = divmod(line, k)
        assert obj == labels[i] and rank == str(r + 1)
        index[i, r] = position[other]
        distance[i, r] = float(value)
    return index, distance


def likert(seed, n, m, levels=5):
    x = random_table(seed, n, m, levels=levels) + 1
    x[n - 5:] = x[:5]  # duplicates: ties at 0 to the lower row
    return x


# scale, table, weights, extra flags, the note, whether the distances are
# the rounded ones.
CASES = [
    ("ordinal", likert(1, 60, 8), None, [], SHORTCUT_NOTE, False),
    ("ordinal", likert(2, 60, 8), [0.3] * 8, [], ROUNDED_NOTE, True),
    ("metric", likert(3, 50, 4), [1, 2, 1, 1], [], SHORTCUT_NOTE, False),
    ("metric", random_table(4, 40, 3), [0.5, 2.0, 1.0], [], ROUNDED_NOTE, True),
    ("ordinal", random_table(5, 30, 5, levels=4, nan_share=0.1), [1, 0, 2, 1, 3], [], SHORTCUT_NOTE, False),
    ("nominal", random_table(6, 35, 6, levels=3, nan_share=0.2), None, [], "", False),
    ("ordinal", likert(7, 40, 4), [0.3, 1, 1, 2], ["--rounded"], "", True),
    ("ordinal", likert(8, 25, 3), [0.3, 1, 1], ["--literal"], "", False),
    ("metric", random_table(9, 20, 2), None, ["--literal"], "", False),
]


@pytest.mark.parametrize("scale,x,weights,flags,note,rounded", CASES)
@pytest.mark.parametrize("k", [1, 7])
def test_lists_are_the_matrix_rows_argsort(tmp_path, scale, x, weights, flags, note, rounded, k):
    write(tmp_path, "data.csv", table_csv(x))
    arguments = ["neighbors", "--scale", scale, "-k", str(k), *flags, "data.csv"]
    if weights is not None:
        arguments[5:5] = ["--weights", ",".join(str(w) for w in weights)]
    result = run_cli(*arguments, cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    assert result.stderr == note
    labels = [str(i + 1) for i in range(len(x))]
    index, distance = lists_of(parse_long(result.stdout), labels, k)
    want_index, want_distance = nearest(orvandel.gdm(x, scale, weights, rounded=rounded), k)
    assert (index == want_index).all()
    assert (bits(distance) == bits(want_distance)).all()


def test_every_output_form_and_thread_count_the_same(tmp_path):
    x = likert(11, 90, 6)
    labels = [f"obj {i}" for i in range(90)]
    labels[3] = 'with "quotes", comma'
    write(tmp_path, "data.csv", table_csv(x, labels))
    k = 89
    want_index, want_distance = nearest(orvandel.gdm(x, "ordinal", [0.3] * 6, rounded=True), k)
    base = ["neighbors", "--scale", "ordinal", "-k", str(k), "--weights", ",".join(["0.3"] * 6)]
    for threads in ("1", "4"):
        result = run_cli(*base, "--threads", threads, "data.csv", cwd=tmp_path)
        assert result.returncode == 0, result.stderr
        index, distance = lists_of(parse_long(result.stdout), labels, k)
        assert (index == want_index).all() and (bits(distance) == bits(want_distance)).all()
    result = run_cli(*base, "-o", "nn.tsv", "data.csv", cwd=tmp_path)
    assert result.returncode == 0 and result.stdout == ""
    index, distance = lists_of(parse_long((tmp_path / "nn.tsv").read_text(), "\t"), labels, k)
    assert (index == want_index).all() and (bits(distance) == bits(want_distance)).all()
    for output, flags in (("nn.npz", []), ("nn.bin", ["--format", "npz"])):
        result = run_cli(*base, *flags, "-o", output, "data.csv", cwd=tmp_path)
        assert result.returncode == 0, result.stderr
        assert zipfile.ZipFile(tmp_path / output).testzip() is None
        with np.load(tmp_path / output) as lists:
            assert sorted(lists.files) == ["distance", "index"]
            assert lists["index"].dtype == np.int64 and lists["index"].shape == (90, k)
            assert lists["distance"].dtype == np.float64 and lists["distance"].shape == (90, k)
            assert (lists["index"] == want_index).all()
            assert (bits(lists["distance"]) == bits(want_distance)).all()


def test_na_omit_lists_the_rows_kept(tmp_path):
    x = random_table(12, 12, 3)
    x[4, 1] = np.nan
    write(tmp_path, "data.csv", table_csv(x))
    result = run_cli("neighbors", "--scale", "metric", "-k", "2", "--literal", "--na", "omit", "data.csv",
                     cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    assert 'note: --na omit left out 1 of 12 objects for a missing value: "5"' in result.stderr
    kept = [i for i in range(12) if i != 4]
    index, distance = lists_of(parse_long(result.stdout), [str(i + 1) for i in kept], 2)
    want_index, want_distance = nearest(orvandel.gdm(x[kept], "metric"), 2)
    assert (index == want_index).all() and (bits(distance) == bits(want_distance)).all()


@pytest.mark.parametrize("arguments,message", [
    (["-k", "0"], "-k 0 is outside 1..9: each of the 10 objects has 9 others"),
    (["-k", "10"], "-k 10 is outside 1..9: each of the 10 objects has 9 others"),
    (["-k", "-3"], "-k -3 is outside 1..9: each of the 10 objects has 9 others"),
    ([], "-k is required"),
    (["-k", "2", "--rounded", "--literal"], "--rounded excludes --literal"),
    (["-k", "2", "--format", "npy"], "--format"),
])
def test_bad_k_and_flags_are_refused(tmp_path, arguments, message):
    write(tmp_path, "data.csv", table_csv(random_table(13, 10, 2)))
    result = run_cli("neighbors", "--scale", "metric", *arguments, "-o", "out.csv", "data.csv", cwd=tmp_path)
    assert result.returncode == 2 and result.stdout == ""
    assert message in result.stderr
    assert not (tmp_path / "out.csv").exists()


def test_a_table_of_one_object_has_no_neighbours(tmp_path):
    x = random_table(14, 3, 2)
    x[[0, 2], 0] = np.nan
    write(tmp_path, "data.csv", table_csv(x))
    result = run_cli("neighbors", "--scale", "metric", "-k", "1", "--na", "omit", "data.csv", cwd=tmp_path)
    assert result.returncode == 2 and result.stdout == ""
    assert "-k 1: a table of 1 object has no neighbours to list" in result.stderr


def test_nominal_weights_are_refused(tmp_path):
    write(tmp_path, "data.csv", table_csv(random_table(15, 6, 2, levels=3)))
    result = run_cli("neighbors", "--scale", "nominal", "-k", "2", "--weights", "1,1", "data.csv", cwd=tmp_path)
    assert result.returncode == 2
    assert "weights do not apply to the nominal scale" in result.stderr


def test_warnings_as_gdm_gives_them(tmp_path):
    # A missing value under the metric scale: every listed distance NaN.
    x = random_table(16, 8, 3)
    x[2, 1] = np.nan
    write(tmp_path, "data.csv", table_csv(x))
    result = run_cli("neighbors", "--scale", "metric", "-k", "3", "--literal", "data.csv", cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    assert result.stderr == (f"orvandel: warning: 24 of 24 distances are degenerate: 24 NaN "
                             f"({missing_why(3, 'v1')})\n")
    strict = run_cli("neighbors", "--scale", "metric", "-k", "3", "--literal", "--strict", "-o", "nn.csv",
                     "data.csv", cwd=tmp_path)
    assert strict.returncode == 2 and "(--strict)" in strict.stderr
    assert not (tmp_path / "nn.csv").exists()
    # A negative weight: said first, as gdm says it.
    write(tmp_path, "ints.csv", table_csv(likert(17, 12, 3)))
    result = run_cli("neighbors", "--scale", "ordinal", "-k", "2", "--weights", "1,-0.5,2", "ints.csv",
                     cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    assert result.stderr.splitlines()[0] == ("orvandel: warning: 1 of 3 weights negative (the first: column "
                                             '"v1", -0.5): a negative weight counts agreement in its '
                                             "column as distance")


def test_progress_bar_on_a_terminal(tmp_path):
    x = likert(18, 3000, 8)
    write(tmp_path, "data.csv", table_csv(x))
    status, stdout, terminal = run_with_terminal_stderr(
        "neighbors", "--scale", "ordinal", "-k", "5", "--weights", ",".join(["0.3"] * 8), "-o", "nn.npz",
        "data.csv", cwd=tmp_path)
    assert status == 0, terminal
    assert "neighbors" in terminal and "%" in terminal
    quiet, _, terminal = run_with_terminal_stderr(
        "neighbors", "--scale", "ordinal", "-k", "5", "--weights", ",".join(["0.3"] * 8), "-q", "-o", "nn.npz",
        "data.csv", cwd=tmp_path)
    assert quiet == 0 and "%" not in terminal


def test_literal_runs_get_gdms_note(tmp_path):
    write(tmp_path, "data.csv", table_csv(random_table(19, 40, 3)))
    status, _, terminal = run_with_terminal_stderr(
        "neighbors", "--scale", "metric", "-k", "2", "--literal", "-o", "nn.csv", "data.csv", cwd=tmp_path,
        env={**os.environ, "ORVANDEL_CLI_LITERAL_RATE": "100"})
    assert status == 0, terminal
    assert "note: this table takes the literal order" in terminal
