"""Good invocations: the tool's numbers are the library's, bit for bit, and
its reading of tables (header, row names, quoting, BOM, CRLF, missing
values) and its output forms hold."""

import csv
import io
import os
import pty
import subprocess
import threading

import numpy as np
import pytest

import orvandel
from conftest import CLI, degenerate_text, run_cli, write


def bits(values):
    """Doubles as integers, with every NaN the same."""
    values = np.asarray(values, dtype=np.float64)
    out = values.view(np.uint64).copy()
    out[np.isnan(values)] = 0x7FF8000000000000
    return out


def parse_matrix(text, delimiter=","):
    rows = list(csv.reader(io.StringIO(text), delimiter=delimiter))
    labels = rows[0][1:]
    assert rows[0][0] == ""
    assert [row[0] for row in rows[1:]] == labels
    return labels, np.array([[float(cell) for cell in row[1:]] for row in rows[1:]])


def table_csv(x, labels=None, header=True):
    out = io.StringIO()
    writer = csv.writer(out, lineterminator="\n")
    if header:
        writer.writerow(([""] if labels else []) + [f"v{j}" for j in range(x.shape[1])])
    for i, row in enumerate(x):
        cells = ["NA" if np.isnan(v) else repr(float(v)) for v in row]
        writer.writerow(([labels[i]] if labels else []) + cells)
    return out.getvalue()


def random_table(seed, n, m, levels=None, nan_share=0.0):
    rng = np.random.default_rng(seed)
    x = rng.integers(0, levels, (n, m)).astype(float) if levels else rng.normal(size=(n, m))
    x[rng.random((n, m)) < nan_share] = np.nan
    return x


GDM_CASES = [
    ("metric", random_table(1, 9, 4), None),
    ("metric", random_table(2, 7, 3), [0.5, 2.0, 1.0]),
    ("ordinal", random_table(3, 12, 5, levels=4, nan_share=0.1), [1, 0, 2, 1, 3]),
    ("nominal", random_table(4, 10, 6, levels=3, nan_share=0.2), None),
    ("metric", random_table(5, 6, 2, nan_share=0.1), None),  # NaN everywhere
]


@pytest.mark.parametrize("scale,x,weights", GDM_CASES)
def test_gdm_equals_the_library(tmp_path, scale, x, weights):
    write(tmp_path, "data.csv", table_csv(x))
    arguments = ["gdm", "--scale", scale, "data.csv"]
    if weights is not None:
        arguments[3:3] = ["--weights", ",".join(str(w) for w in weights)]
    result = run_cli(*arguments, cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    labels, d = parse_matrix(result.stdout)
    assert labels == [str(i + 1) for i in range(x.shape[0])]
    expected = orvandel.gdm(x, scale, weights, threads=1)
    assert (bits(d) == bits(expected)).all()
    text = degenerate_text(expected)
    assert result.stderr == (f"orvandel: warning: {text}\n" if text else "")


def test_mismatch_equals_the_library_in_every_output_form(tmp_path):
    x = random_table(6, 11, 7, levels=3, nan_share=0.15)
    labels = [f"obj {i}" for i in range(11)]
    labels[3] = 'with "quotes", comma'
    write(tmp_path, "data.csv", table_csv(x, labels))
    expected = orvandel.mismatch(x, threads=1)

    stdout = run_cli("mismatch", "data.csv", cwd=tmp_path).stdout
    read_labels, d = parse_matrix(stdout)
    assert read_labels == labels and (bits(d) == bits(expected)).all()

    tsv = run_cli("mismatch", "--format", "tsv", "data.csv", cwd=tmp_path).stdout
    read_labels, d = parse_matrix(tsv, "\t")
    assert read_labels == labels and (bits(d) == bits(expected)).all()

    result = run_cli("mismatch", "-o", "out.csv", "data.csv", cwd=tmp_path)
    assert result.returncode == 0 and result.stdout == ""
    assert (tmp_path / "out.csv").read_text() == stdout
    assert sorted(os.listdir(tmp_path)) == ["data.csv", "out.csv"]


@pytest.mark.parametrize("command", [["gdm", "--scale", "metric"], ["gdm", "--scale", "nominal"], ["mismatch"]])
def test_thread_counts_give_the_same_bytes(tmp_path, command):
    write(tmp_path, "data.csv", table_csv(random_table(7, 150, 6, levels=3)))
    outputs = {
        threads: run_cli(*command, "--threads", threads, "data.csv", cwd=tmp_path).stdout
        for threads in ("1", "2", "7", "0")
    }
    assert len(set(outputs.values())) == 1 and outputs["1"]


# The same table written in several ways, all read as the one below.
SAME_TABLE = np.array([[1.0, np.nan, 3.5], [2.0, 0.25, np.nan], [-1e-3, 4.0, np.inf]])
SAME_LABELS = ["r1", "r,2", "r3"]
TABLE_FORMS = {
    "plain": ("data.csv", ",a,b,c\nr1,1,NA,3.5\n\"r,2\",2,0.25,\nr3,-1e-3,4,inf\n", []),
    "BOM and CRLF": ("data.csv", "\ufeffid,a,b,c\r\nr1,1,NaN,3.5\r\n\"r,2\",2,0.25,nan\r\nr3,-0.001,+4,inf\r\n", []),
    "quoted numbers, spaces": ("data.csv", "id,a,b,c\n r1 , \"1\", ,3.5\n\"r,2\",2 ,\"0.25\",NA\nr3,-1E-3,4.0,inf", []),
    "tab-separated": ("data.tsv", "\ta\tb\tc\nr1\t1\t\t3.5\nr,2\t2\t0.25\tNA\nr3\t-0.001\t4\tinf\n", []),
    "flags, no header": ("data.csv", "r1,1,NA,3.5\n\"r,2\",2,0.25,NA\nr3,-0.001,4,inf\n", ["--no-header", "--row-names"]),
}


@pytest.mark.parametrize("form", list(TABLE_FORMS), ids=list(TABLE_FORMS))
def test_table_forms_read_alike(tmp_path, form):
    name, text, flags = TABLE_FORMS[form]
    write(tmp_path, name, text.encode("utf-8"))
    result = run_cli("gdm", "--scale", "ordinal", *flags, name, cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    labels, d = parse_matrix(result.stdout)
    assert labels == SAME_LABELS
    assert (bits(d) == bits(orvandel.gdm(SAME_TABLE, "ordinal", threads=1))).all()


def test_numeric_first_row_and_column_are_data_unless_flagged(tmp_path):
    write(tmp_path, "data.csv", "1,2\n3,4\n5,7\n")
    labels, d = parse_matrix(run_cli("mismatch", "data.csv", cwd=tmp_path).stdout)
    assert labels == ["1", "2", "3"] and d.shape == (3, 3)
    labels, d = parse_matrix(run_cli("mismatch", "--header", "--row-names", "data.csv", cwd=tmp_path).stdout)
    assert labels == ["3", "5"] and d[0, 1] == 1.0


def test_standard_input_and_weights_file(tmp_path):
    x = random_table(8, 8, 3)
    write(tmp_path, "w.txt", "1,2\n0.5\n")
    result = run_cli("gdm", "--scale", "metric", "--weights-file", "w.txt", "-", cwd=tmp_path,
                     stdin=table_csv(x))
    _, d = parse_matrix(result.stdout)
    assert (bits(d) == bits(orvandel.gdm(x, "metric", [1, 2, 0.5], threads=1))).all()


def test_dominance_from_two_files_and_from_two_columns(tmp_path):
    x = [1.0, 2.0, 3.0, 4.0, np.nan]
    y = [2.0, 3.0, 5.0]
    write(tmp_path, "x.csv", "before\n1\n2\n3\n4\nNA\n")
    write(tmp_path, "y.csv", "2\n3\n5\n")
    write(tmp_path, "both.csv", "id,before,after\na,1,2\nb,2,3\nc,3,5\nd,4,\ne,NA,\n")

    def value(*arguments):
        result = run_cli("dominance", *arguments, cwd=tmp_path)
        assert result.returncode == 0, result.stderr
        return float(result.stdout)

    with_nan = orvandel.dominance(x, y)
    without_nan = orvandel.dominance(x[:4], y)
    assert value("x.csv", "y.csv") == with_nan
    assert value("--drop-missing", "x.csv", "y.csv") == without_nan
    assert value("--x", "before", "--y", "after", "--drop-missing", "both.csv") == without_nan
    assert value("--x", "1", "--y", "2", "--drop-missing", "both.csv") == without_nan
    assert value("--x", "after", "--y", "before", "--drop-missing", "both.csv") == orvandel.dominance(y, x[:4])
    assert value("--x", "before", "--y", "after", "both.csv") == orvandel.dominance(x, y + [np.nan, np.nan])


def test_demo_and_help_run():
    demo = run_cli("demo")
    assert demo.returncode == 0 and demo.stderr == ""
    for title in ("metric scale", "ordinal scale", "nominal scale", "Mismatch proportion", "Dominance"):
        assert title in demo.stdout
    for command in ("gdm", "mismatch", "dominance", "demo"):
        help_text = run_cli(command, "--help")
        assert help_text.returncode == 0 and "Example" in help_text.stdout


def run_with_terminal_stderr(*arguments, cwd):
    """Runs the tool with stderr on a pseudo-terminal; returns (stdout, what the terminal got)."""
    try:
        controller, terminal = pty.openpty()
    except OSError as error:
        pytest.skip(f"no pseudo-terminal: {error}")
    received = []
    reader = threading.Thread(target=lambda: received.append(_drain(controller)))
    reader.start()
    try:
        result = subprocess.run([CLI, *arguments], cwd=cwd, stdout=subprocess.PIPE,
                                stderr=terminal, text=True, timeout=300)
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


@pytest.mark.skipif(not os.environ.get("ORVANDEL_PARALLEL_LIBRARY"), reason="no threaded library")
def test_progress_bar_only_on_a_terminal_and_with_the_same_bits(tmp_path):
    # Long enough for a bar: 700 objects on the cubic metric path.
    write(tmp_path, "data.csv", table_csv(random_table(9, 700, 1)))
    piped = run_cli("gdm", "--scale", "metric", "data.csv", cwd=tmp_path)
    assert piped.returncode == 0 and piped.stderr == ""

    status, stdout, terminal = run_with_terminal_stderr("gdm", "--scale", "metric", "data.csv", cwd=tmp_path)
    assert status == 0 and "gdm [" in terminal and "100%" in terminal
    assert stdout == piped.stdout

    status, stdout, terminal = run_with_terminal_stderr("gdm", "--scale", "metric", "--quiet", "data.csv",
                                                        cwd=tmp_path)
    assert status == 0 and terminal == "" and stdout == piped.stdout
