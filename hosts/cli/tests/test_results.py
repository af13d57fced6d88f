"""Good invocations: the tool's numbers are the library's, bit for bit, and
its reading of tables (header, row names, quoting, BOM, CRLF, missing
values) and its output forms hold."""

import csv
import io
import os
import pathlib
import pty
import re
import subprocess
import threading

import numpy as np
import pandas as pd
import pytest
from scipy.spatial.distance import squareform

import orvandel
from conftest import CLI, RANGE_WHY, degenerate_text, missing_why, run_cli, run_with_terminal_stderr, write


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
    missing = np.argwhere(np.isnan(x))  # row by row, as the file is read
    nan_why = missing_why(missing[0][0] + 1, f"v{missing[0][1]}") if scale == "metric" and missing.size else None
    text = degenerate_text(expected, nan=nan_why)
    assert result.stderr == (f"orvandel: warning: {text}\n" if text else "")


@pytest.mark.parametrize("scale,threads", [("metric", "1"), ("metric", "3"), ("ordinal", "2")])
def test_gdm_rounded_equals_the_library_rounded(tmp_path, scale, threads):
    x = random_table(21, 70, 4) if scale == "metric" else random_table(22, 70, 4, levels=5)
    weights = [0.3, 1.7, 0.7, 0.1]
    write(tmp_path, "data.csv", table_csv(x))
    result = run_cli("gdm", "--scale", scale, "--rounded", "--threads", threads,
                     "--weights", ",".join(str(w) for w in weights), "-o", "d.npy", "data.csv",
                     cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    d = np.load(tmp_path / "d.npy")
    expected = orvandel.gdm(x, scale, weights, rounded=True)
    assert (bits(d) == bits(expected)).all()
    # The condensed pairs, computed in blocks of their own, hold the same bits.
    result = run_cli("gdm", "--scale", scale, "--rounded", "--threads", threads, "--condensed",
                     "--weights", ",".join(str(w) for w in weights), "-o", "c.npy", "data.csv",
                     cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    assert (bits(np.load(tmp_path / "c.npy")) == bits(squareform(expected, checks=False))).all()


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
    "BOM and CRLF": ("data.csv", "\ufeffid,a,b,c\r\nr1,1,NaN,3.5\r\n\"r,2\",2,0.25,nan\r\nr3,-0.001,+4,inf\r\n", ["--row-names"]),
    "quoted numbers, spaces": ("data.csv", "id,a,b,c\n r1 , \"1\", ,3.5\n\"r,2\",2 ,\"0.25\",NA\nr3,-1E-3,4.0,inf", ["--row-names"]),
    "tab-separated": ("data.tsv", "\ta\tb\tc\nr1\t1\t\t3.5\nr,2\t2\t0.25\tNA\nr3\t-0.001\t4\tinf\n", []),
    "flags, no header": ("data.csv", "r1,1,NA,3.5\n\"r,2\",2,0.25,NA\nr3,-0.001,4,inf\n", ["--no-header", "--row-names"]),
    "tab-separated, name in capitals": ("DATA.TSV", "\ta\tb\tc\nr1\t1\t\t3.5\nr,2\t2\t0.25\tNA\nr3\t-0.001\t4\tinf\n", []),
    "tab-separated on standard input": ("-", "\ta\tb\tc\nr1\t1\t\t3.5\nr,2\t2\t0.25\tNA\nr3\t-0.001\t4\tinf\n",
                                        ["--input-format", "tsv"]),
    "tabs detected in a .txt": ("data.txt", "id\ta\tb\tc\nr1\t1\t\t3.5\nr,2\t2\t0.25\tNA\nr3\t-0.001\t4\tinf\n", ["--row-names"]),
    "semicolons detected": ("data.csv", "id;a;b;c\nr1;1;NA;3.5\nr,2;2;0.25;\nr3;-1e-3;4;inf\n", ["--row-names"]),
    # write.csv2: semicolons, decimal commas, quoted labels, "" corner
    "R's write.csv2": ("data.csv", '"";"a";"b";"c"\n"r1";1;NA;3,5\n"r,2";2;0,25;NA\n"r3";-0,001;4;Inf\n',
                       ["--decimal-comma"]),
    "R's write.csv2 by --input-format": ("-", '"";"a";"b";"c"\n"r1";1;NA;3,5\n"r,2";2;0,25;NA\n"r3";-0,001;4;Inf\n',
                                         ["--input-format", "csv2"]),
    # write.table(sep = " "): the header one cell short above the row names
    "R's write.table, blanks": ("data.txt", '"a" "b" "c"\n"r1" 1 NA 3.5\n"r,2" 2 0.25 NA\n"r3" -0.001 4 Inf\n', []),
    "aligned by blanks": ("data.dat", "  id     a     b    c\n  r1     1    NA  3.5\n r,2     2  0.25   NA\n  r3 -1e-3     4  inf\n", ["--row-names"]),
    "pipes by --sep": ("data.csv", "id|a|b|c\nr1|1|NA|3.5\nr,2|2|0.25|NA\nr3|-0.001|4|inf\n", ["--sep", "|", "--row-names"]),
    "whitespace by --sep": ("-", "id a  b c\nr1 1 NA 3.5\nr,2 2 0.25 NA\nr3 -0.001 4 inf\n", ["--sep", "whitespace", "--row-names"]),
    "extra columns left out": ("data.csv", "id,a,label,b,c,class\nr1,1,x,NA,3.5,1\n\"r,2\",2,y,0.25,,2\nr3,-1e-3,z,4,inf,1\n",
                               ["--drop", "label,5", "--row-names"]),  # 5: class, counted after the row names
    "columns chosen": ("data.csv", "id,c,label,b,a\nr1,3.5,x,NA,1\n\"r,2\",,y,0.25,2\nr3,inf,z,4,-1e-3\n",
                       ["--columns", "a,b,1", "--row-names"]),
}


@pytest.mark.parametrize("form", list(TABLE_FORMS), ids=list(TABLE_FORMS))
def test_table_forms_read_alike(tmp_path, form):
    name, text, flags = TABLE_FORMS[form]
    stdin = None
    if name == "-":
        stdin = text
    else:
        write(tmp_path, name, text.encode("utf-8"))
    result = run_cli("gdm", "--scale", "ordinal", *flags, name, cwd=tmp_path, stdin=stdin)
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
    write(tmp_path, "both.csv", ",before,after\na,1,2\nb,2,3\nc,3,5\nd,4,\ne,NA,\n")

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
    for command in ("gdm", "mismatch", "dominance", "coefficient", "demo"):
        help_text = run_cli(command, "--help")
        assert help_text.returncode == 0 and "Example" in help_text.stdout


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


@pytest.mark.skipif(not os.environ.get("ORVANDEL_PARALLEL_LIBRARY"), reason="no threaded library")
def test_progress_bar_tells_the_time_left(tmp_path):
    # Some tenths of a second on one thread: the bar is drawn before the end.
    write(tmp_path, "data.csv", table_csv(random_table(16, 3000, 2)))
    status, _, terminal = run_with_terminal_stderr("gdm", "--scale", "metric", "--threads", "1", "data.csv",
                                                   cwd=tmp_path)
    assert status == 0
    assert re.search(r"gdm \[[#.]{40}\] +\d+%  \d+s left", terminal), terminal
    assert terminal.endswith("\r\x1b[K")


def load_npy(data):
    return np.load(io.BytesIO(data), allow_pickle=False)


def run_binary(*arguments, cwd):
    result = subprocess.run([CLI, *arguments], cwd=cwd, capture_output=True, timeout=300)
    assert result.returncode == 0, result.stderr
    return result.stdout


OUTPUT_TABLE = random_table(10, 9, 4, levels=3, nan_share=0.1)
OUTPUT_LABELS = [f"obj {i}" for i in range(9)]
OUTPUT_LABELS[2] = 'a "quoted", comma\tand tab'


@pytest.mark.parametrize("command", [["gdm", "--scale", "ordinal"], ["mismatch"]])
def test_every_output_form_holds_the_librarys_matrix(tmp_path, command):
    write(tmp_path, "data.csv", table_csv(OUTPUT_TABLE, OUTPUT_LABELS))
    expected = (orvandel.gdm(OUTPUT_TABLE, "ordinal", threads=1) if command[0] == "gdm"
                else orvandel.mismatch(OUTPUT_TABLE, threads=1))
    condensed = squareform(expected, checks=False)

    def output(*flags, name=None):
        arguments = [*command, *flags, "data.csv"]
        if name is None:
            return run_binary(*arguments, cwd=tmp_path)
        assert run_binary(*arguments, "-o", name, cwd=tmp_path) == b""
        return (tmp_path / name).read_bytes()

    # npy: by the name in any case, or by --format (to standard output too);
    # the matrix bit for bit, in Fortran order, and mappable from the file.
    for data in (output(name="out.npy"), output(name="OUT.NPY"), output("--format", "npy"),
                 output("--format", "npy", name="out.bin")):
        square = load_npy(data)
        assert square.dtype == np.dtype("<f8") and square.shape == expected.shape
        assert (bits(square) == bits(expected)).all()
    mapped = np.load(tmp_path / "out.npy", mmap_mode="r")
    assert mapped.flags.f_contiguous and (bits(mapped) == bits(expected)).all()
    header_length = int.from_bytes((tmp_path / "out.npy").read_bytes()[8:10], "little")
    assert (10 + header_length) % 64 == 0

    # TSV by the name's extension, CSV by --format over it.
    for data, delimiter in ((output(name="out.tsv"), "\t"), (output(name="out.TAB"), "\t"),
                            (output("--format", "csv", name="out.tsv"), ","),
                            (output("--format", "tsv"), "\t"), (output(name="out.txt"), ",")):
        labels, d = parse_matrix(data.decode(), delimiter)
        assert labels == OUTPUT_LABELS and (bits(d) == bits(expected)).all()

    # Condensed: scipy's squareform of the square matrix.
    for data in (output("--condensed"), output("--condensed", name="c.tsv")):
        values = np.array([float(line) for line in data.decode().splitlines()])
        assert (bits(values) == bits(condensed)).all()
    for data in (output("--condensed", name="c.npy"), output("--condensed", "--format", "npy")):
        values = load_npy(data)
        assert values.shape == condensed.shape and (bits(values) == bits(condensed)).all()

    # Long form: one line per pair i < k in pdist order, with labels.
    for data, delimiter in ((output("--format", "long"), ","), (output("--format", "long", name="l.tsv"), "\t")):
        rows = list(csv.reader(io.StringIO(data.decode()), delimiter=delimiter))
        assert rows[0] == ["row", "column", "distance"]
        i, k = np.triu_indices(len(OUTPUT_LABELS), 1)
        assert [row[:2] for row in rows[1:]] == [[OUTPUT_LABELS[a], OUTPUT_LABELS[b]] for a, b in zip(i, k)]
        assert (bits([float(row[2]) for row in rows[1:]]) == bits(condensed)).all()


# Text forms of a matrix large enough for many bands of lines: (flags,
# separator, the form's reader).
BAND_FORMS = {
    "csv": ([], ","),
    "tsv": (["--format", "tsv"], "\t"),
    "condensed": (["--condensed"], None),
    "long": (["--format", "long"], ","),
}


@pytest.mark.parametrize("form", list(BAND_FORMS))
def test_text_in_many_bands_on_several_threads(tmp_path, form):
    # 1200 objects: some tens of bands of about 1 MiB each, formatted on
    # the run's threads and written in order, the same bytes as on one
    # thread and the library's numbers (negative, tiny, NaN among them:
    # negative weights and a missing value).
    flags, separator = BAND_FORMS[form]
    x = random_table(12, 1200, 3)
    x[7, 1] = np.nan
    labels = [f"o{i}" if i % 97 else f'o "{i}", {i}\t' for i in range(1200)]
    write(tmp_path, "data.csv", table_csv(x, labels))
    command = ["gdm", "--scale", "ordinal", "--weights", "1,-0.5,0.25", *flags]
    expected = orvandel.gdm(x, "ordinal", [1, -0.5, 0.25], threads=1)
    condensed = squareform(expected, checks=False)
    outputs = {threads: run_binary(*command, "--threads", threads, "data.csv", cwd=tmp_path)
               for threads in ("1", "5", "0")}
    assert outputs["1"] == outputs["5"] == outputs["0"]
    run_binary(*command, "--threads", "3", "-o", "out.txt", "data.csv", cwd=tmp_path)
    assert (tmp_path / "out.txt").read_bytes() == outputs["1"]
    text = outputs["5"].decode()
    if form == "condensed":
        assert (bits([float(line) for line in text.splitlines()]) == bits(condensed)).all()
    elif form == "long":
        rows = list(csv.reader(io.StringIO(text), delimiter=separator))
        i, k = np.triu_indices(len(labels), 1)
        assert [row[:2] for row in rows[1:]] == [[labels[a], labels[b]] for a, b in zip(i, k)]
        assert (bits([float(row[2]) for row in rows[1:]]) == bits(condensed)).all()
    else:
        read_labels, d = parse_matrix(text, separator)
        assert read_labels == labels and (bits(d) == bits(expected)).all()


def test_large_npy_streams_the_matrix(tmp_path):
    # Past the writer's 1 MiB buffer: the matrix goes out in blocks.
    x = random_table(11, 400, 3, levels=5)
    write(tmp_path, "data.csv", table_csv(x))
    expected = orvandel.mismatch(x, threads=1)
    for flags in ([], ["--condensed"]):
        run_binary("mismatch", *flags, "-o", "out.npy", "data.csv", cwd=tmp_path)
        got = np.load(tmp_path / "out.npy")
        want = expected if not flags else squareform(expected, checks=False)
        assert (bits(got) == bits(want)).all()
    assert sorted(os.listdir(tmp_path)) == ["data.csv", "out.npy"]


@pytest.mark.parametrize("output", ["file", "replaced file", "pipe", "condensed file"])
def test_large_results_go_out_whole(tmp_path, output):
    # Past 64 MiB of doubles: a file is written past the page cache in
    # aligned blocks by a thread of its own (with a short tail), a pipe is
    # widened. Every byte must still be the library's.
    n = 3000 if output != "condensed file" else 4200
    x = random_table(12, n, 2, levels=4)
    write(tmp_path, "data.csv", table_csv(x))
    expected = orvandel.mismatch(x, threads=1)
    flags = ["--condensed"] if output == "condensed file" else []
    if output == "replaced file":
        write(tmp_path, "out.npy", "old\n")
    if output == "pipe":
        data = run_binary("mismatch", "--format", "npy", "data.csv", cwd=tmp_path)
        got = load_npy(data)
    else:
        run_binary("mismatch", *flags, "-o", "out.npy", "data.csv", cwd=tmp_path)
        got = np.load(tmp_path / "out.npy")
        assert sorted(os.listdir(tmp_path)) == ["data.csv", "out.npy"]
    want = squareform(expected, checks=False) if flags else expected
    assert got.shape == want.shape and (bits(got) == bits(want)).all()


def mismatch_transcription(columns):
    """Mismatch proportions of rows over columns of objects, missing (None)
    unequal to everything."""
    n = len(columns[0])
    d = np.zeros((n, n))
    for i in range(n):
        for k in range(n):
            if i != k:
                unequal = sum(1 for col in columns if col[i] is None or col[k] is None or col[i] != col[k])
                d[i, k] = unequal / len(columns)
    return d


def test_text_columns_are_categories_for_mismatch_and_nominal(tmp_path):
    text = (",colour,size,code,mixed\n"
            "a,red,1,x1,3\n"
            "b,blue,1.0,x1,3.0\n"
            "c,red,2,NA,three\n"
            "d,,2,x2,3\n"
            "e,Red,1,x2,\n")
    write(tmp_path, "data.csv", text)
    # size is numbers (1 equals 1.0); mixed holds a word, so it is text
    # throughout and "3" differs from "3.0".
    columns = [["red", "blue", "red", None, "Red"], [1.0, 1.0, 2.0, 2.0, 1.0],
               ["x1", "x1", None, "x2", "x2"], ["3", "3.0", "three", "3", None]]
    expected = mismatch_transcription(columns)
    for command in (["mismatch"], ["gdm", "--scale", "nominal"]):
        result = run_cli(*command, "data.csv", cwd=tmp_path)
        assert result.returncode == 0 and result.stderr == "", result.stderr
        labels, d = parse_matrix(result.stdout)
        assert labels == list("abcde") and (bits(d) == bits(expected)).all()
    # Metric and ordinal refuse the first word, in the order of the file.
    for scale in ("metric", "ordinal"):
        result = run_cli("gdm", "--scale", scale, "data.csv", cwd=tmp_path)
        assert result.returncode == 2
        assert result.stderr == 'orvandel: data.csv: line 2, column 2: not a number: "red"\n'
        result = run_cli("gdm", "--scale", scale, "--columns", "size", "data.csv", cwd=tmp_path)
        assert result.returncode == 0, result.stderr


def exact_key(cell):
    """A cell's number as it is meant: an integer cell exactly, any other as
    its double (Python compares the two exactly)."""
    return int(cell) if re.fullmatch(r"[+-]?[0-9]+", cell) else float(cell)


def dense_ranks(cells):
    keys = [None if cell == "NA" else exact_key(cell) for cell in cells]
    order = sorted(set(k for k in keys if k is not None))
    return [np.nan if k is None else float(order.index(k)) for k in keys]


# Columns of numbers holding integers past 2^53, which doubles no longer
# tell apart (NA missing).
WIDE_INTEGER_COLUMNS = {
    "2^53 + 1 beside 2^53": ["9007199254740993", "9007199254740992", "9007199254740993", "0"],
    "signs and leading zeros": ["+9007199254740993", "009007199254740993", "-9007199254740993",
                                "-9007199254740992", "NA"],
    "beside decimals of their double": ["9007199254740993", "9007199254740992.0", "9.007199254740993e15",
                                        "9007199254740992", "inf", "-1.5"],
    "past 2^64, both signs": ["18446744073709551617", "18446744073709551616", "1e30",
                              "-18446744073709551617", "-1.8446744073709552e19"],
    "thirty digits": ["123456789012345678901234567891", "123456789012345678901234567890",
                      "1.2345678901234568e29", "123456789012345678901234567889"],
}


@pytest.mark.filterwarnings("ignore:.*degenerate:RuntimeWarning")
@pytest.mark.parametrize("case", list(WIDE_INTEGER_COLUMNS), ids=list(WIDE_INTEGER_COLUMNS))
def test_integers_past_2_53_keep_their_order_and_equality(tmp_path, case):
    cells = WIDE_INTEGER_COLUMNS[case]
    other = [float(i % 3) for i in range(len(cells))]
    write(tmp_path, "data.csv", "id,b\n" + "".join(f"{c},{b!r}\n" for c, b in zip(cells, other)))
    ranked = np.array([dense_ranks(cells), other]).T
    nearest = np.array([[np.nan if c == "NA" else float(c) for c in cells], other]).T
    expected = {("mismatch",): orvandel.mismatch(ranked),
                ("gdm", "--scale", "nominal"): orvandel.gdm(ranked, "nominal"),
                ("gdm", "--scale", "ordinal"): orvandel.gdm(ranked, "ordinal"),
                # Differences are taken in double, as any arithmetic would.
                ("gdm", "--scale", "metric"): orvandel.gdm(nearest, "metric")}
    for command, want in expected.items():
        result = run_cli(*command, "-q", "data.csv", cwd=tmp_path)
        assert result.returncode == 0, result.stderr
        np.fill_diagonal(want, 0.0)
        assert (bits(parse_matrix(result.stdout)[1]) == bits(want)).all(), command
    result = run_cli("coefficient", "--scale", "ordinal", "--rows", "1,2", "--column", "id", "data.csv", cwd=tmp_path)
    assert float(result.stdout) == np.sign(ranked[0, 0] - ranked[1, 0])


def test_wide_table_is_read_row_by_row(tmp_path):
    # 3 x 2000: a table whose transposed reading would still fit its shape.
    rng = np.random.default_rng(12)
    x = rng.integers(0, 3, (3, 2000)).astype(float)
    write(tmp_path, "data.csv", table_csv(x))
    expected = (x[:, None, :] != x[None, :, :]).sum(axis=2) / x.shape[1]
    for command in (["mismatch"], ["gdm", "--scale", "nominal"]):
        _, d = parse_matrix(run_cli(*command, "data.csv", cwd=tmp_path).stdout)
        assert (bits(d) == bits(expected)).all()
        assert d[0, 1] == np.count_nonzero(x[0] != x[1]) / 2000


def test_columns_and_weights_go_together(tmp_path):
    x = random_table(13, 8, 4)
    write(tmp_path, "data.csv", table_csv(x))
    result = run_cli("gdm", "--scale", "metric", "--columns", "v3,1", "--weights", "2,0.5", "data.csv", cwd=tmp_path)
    _, d = parse_matrix(result.stdout)
    assert (bits(d) == bits(orvandel.gdm(x[:, [3, 0]], "metric", [2, 0.5], threads=1))).all()
    result = run_cli("gdm", "--scale", "metric", "--drop", "v1", "--drop", "4", "--weights", "2,0.5", "data.csv",
                     cwd=tmp_path)
    _, d = parse_matrix(result.stdout)
    assert (bits(d) == bits(orvandel.gdm(x[:, [0, 2]], "metric", [2, 0.5], threads=1))).all()


def test_flags_after_the_table_and_list_flags_before_it(tmp_path):
    x = random_table(14, 6, 3)
    write(tmp_path, "data.csv", table_csv(x))
    expected = orvandel.gdm(x[:, :2], "metric", [1, 3], threads=1)
    for arguments in (["--weights", "1,3", "--drop", "3", "data.csv", "-o", "out.csv"],
                      ["--drop", "3", "data.csv", "--weights", "1,3", "-o", "out.csv"],
                      ["data.csv", "--columns", "1,2", "-o", "out.csv", "--weights", "1,3"]):
        result = run_cli("gdm", "--scale", "metric", *arguments, cwd=tmp_path)
        assert result.returncode == 0, result.stderr
        _, d = parse_matrix((tmp_path / "out.csv").read_text())
        assert (bits(d) == bits(expected)).all()


NEGATIVE = "a negative weight counts agreement in its column as distance"


def near_twins():
    """16 x 3 small integers, the second row the first moved by about 1e-13:
    every weight 1, yet the literal order's rounding puts d(1, 2) at -1.1e-16."""
    rng = np.random.default_rng(1)
    x = rng.integers(0, 5, (16, 3)).astype(float)
    x[1] = x[0] + rng.normal(size=3) * 1e-13
    return "a,b,c\n" + "".join(",".join(repr(v) for v in row) + "\n" for row in x)


ROUNDING_WHY = ("the rounding of the sums in their literal order, for objects equal to within rounding: "
                "--rounded gives the exact distance rounded once")
# (table, arguments, the causes named for NaN, infinite and outside
# distances): each cause of degenerate distances, and two at once
DEGENERATE = {
    "NaN: a missing value, metric": ("a,b\n1,2\n3,NA\n5,7\n6,1\n", ["--scale", "metric"],
                                     (missing_why(2, "b"), None, None)),
    "NaN: an infinite value, metric": ("a,b\n1,2\n3,inf\n5,7\n6,1\n", ["--scale", "metric"],
                                       ("an infinite value under the metric scale", None, None)),
    "NaN: no variation": ("a,b\n1,2\n1,2\n1,2\n", ["--scale", "metric"],
                          ("no variation at all: every weighted column holds one value", None, None)),
    "NaN: no variation in the weighted column": (
        "a,b\n1,2\n1,3\n1,4\n", ["--scale", "ordinal", "--weights", "1,0"],
        ("no variation at all: every weighted column holds one value", None, None)),
    "infinite: tiny values": ("a\n1e-160\n2e-160\n4e-160\n", ["--scale", "metric"], (None, RANGE_WHY, None)),
    "outside [0, 1]: negative weights": ("a,b\n1,5\n2,3\n4,4\n", ["--scale", "metric", "--weights", "1,-0.5"],
                                         (None, None, "negative weights")),
    "infinite and outside": ("a,b\n1,5\n2,3\n4,4\n", ["--scale", "metric", "--weights", "1,-1"],
                             (None, "a self-sum of 0 from negative weights", "negative weights")),
    "outside [0, 1]: rounding, every weight 1": (near_twins(), ["--scale", "metric"], (None, None, ROUNDING_WHY)),
    "none": ("a,b\n1,5\n2,3\n4,4\n", ["--scale", "ordinal", "--strict"], (None, None, None)),
    "none: every weight negative": ("a,b\n1,5\n2,3\n4,4\n", ["--scale", "metric", "--weights", "-1,-2"],
                                    (None, None, None)),
}


@pytest.mark.parametrize("case", list(DEGENERATE), ids=list(DEGENERATE))
def test_degenerate_distances_are_written_and_told(tmp_path, case):
    text, arguments, (nan_why, infinite_why, outside_why) = DEGENERATE[case]
    write(tmp_path, "data.csv", text)
    x = pd.read_csv(io.StringIO(text)).to_numpy(dtype=float)
    weights = [float(w) for w in arguments[arguments.index("--weights") + 1].split(",")] \
        if "--weights" in arguments else None
    expected = orvandel.gdm(x, arguments[1], weights, threads=1)
    message = degenerate_text(expected, nan=nan_why, infinite=infinite_why, outside=outside_why)
    assert (message is None) == case.startswith("none")
    # Negative weights are told first, on a line of their own.
    lines = [line for line in result_lines(weights) if line]
    if message:
        lines.append(f"orvandel: warning: {message}")
    # The condensed pairs are counted as they are computed, without the square.
    for output in ([], ["-o", "out.npy"], ["--condensed", "-o", "c.npy"]):
        result = run_cli("gdm", *arguments, *output, "data.csv", cwd=tmp_path)
        assert result.returncode == 0
        assert result.stderr.splitlines() == lines
    _, d = parse_matrix(run_cli("gdm", *arguments, "data.csv", cwd=tmp_path).stdout)
    assert (bits(d) == bits(expected)).all()
    assert (bits(np.load(tmp_path / "out.npy")) == bits(expected)).all()
    assert (bits(np.load(tmp_path / "c.npy")) == bits(squareform(expected, checks=False))).all()


@pytest.mark.parametrize("threads", ["1", "5"])
def test_degenerate_distances_of_a_large_matrix_are_counted_once_each(tmp_path, threads):
    # 4.5 million pairs: the scan is shared among the threads, each taking a
    # band of columns of the triangle; every kind of count must still be
    # each pair's once.
    rng = np.random.default_rng(31)
    x = rng.integers(0, 4, (3000, 2)).astype(float)
    write(tmp_path, "data.csv", "a,b\n" + "".join(f"{int(p)},{int(q)}\n" for p, q in x))
    expected = orvandel.gdm(x, "metric", [1.0, -1.0], threads=1)
    message = degenerate_text(expected, infinite="a self-sum of 0 from negative weights",
                              outside="negative weights", nan="a negative product of self-sums from negative weights")
    lines = [line for line in result_lines([1.0, -1.0]) if line] + [f"orvandel: warning: {message}"]
    for output in (["-o", "out.npy"], ["--condensed", "-o", "c.npy"]):
        result = run_cli("gdm", "--scale", "metric", "--weights", "1,-1", "--threads", threads, *output,
                         "data.csv", cwd=tmp_path)
        assert result.returncode == 0
        assert result.stderr.splitlines() == lines


def test_the_rounded_mode_leaves_near_twins_within_0_and_1_without_a_warning(tmp_path):
    write(tmp_path, "data.csv", near_twins())
    x = pd.read_csv(io.StringIO(near_twins())).to_numpy(dtype=float)
    result = run_cli("gdm", "--scale", "metric", "--rounded", "--strict", "data.csv", cwd=tmp_path)
    assert result.returncode == 0 and result.stderr == ""
    _, d = parse_matrix(result.stdout)
    assert (bits(d) == bits(orvandel.gdm(x, rounded=True))).all()
    assert d.min() >= 0.0


def test_the_rounded_mode_closes_beside_a_zero_self_sum_as_the_default_does(tmp_path):
    # Object 1's self-sum is exactly 0 (-2 + 4 + 0 - 2), object 2's -1 and
    # object 3's 5: beside the zero, 0.5 - C/(+-0) is an infinity by the sign
    # of C, and opposite self-sums give NaN.
    write(tmp_path, "t.csv", "v0,v1,v2,v3\n1,1,0,1\n0,1,0,0\n1,0,0,0\n")
    rounded = run_cli("gdm", "--scale", "metric", "--weights=-2,4,1,-1", "--rounded", "t.csv",
                      cwd=tmp_path)
    default = run_cli("gdm", "--scale", "metric", "--weights=-2,4,1,-1", "t.csv", cwd=tmp_path)
    assert rounded.returncode == 0, rounded.stderr
    assert rounded.stdout.splitlines() == [",1,2,3", "1,0,inf,inf", "2,inf,0,NaN", "3,inf,NaN,0"]
    assert (rounded.stdout, rounded.stderr) == (default.stdout, default.stderr)


def result_lines(weights):
    """The line on negative weights of a call of two columns a, b."""
    if weights is None or min(weights) >= 0:
        return []
    first = next(k for k, w in enumerate(weights) if w < 0)
    count = sum(1 for w in weights if w < 0)
    why = NEGATIVE if max(weights) > 0 else ("with no positive weight each distance d comes out as 1 - d, "
                                             "the nearest objects the farthest")
    return [f'orvandel: warning: {count} of {len(weights)} weights negative (the first: column '
            f'"{"ab"[first]}", {weights[first]:g}): {why}']


def test_demo_shows_what_each_command_prints(tmp_path):
    demo = run_cli("demo").stdout
    table = re.search(r"^\$ cat sample\.csv\n(.*?)\n\n", demo, re.S | re.M).group(1) + "\n"
    write(tmp_path, "sample.csv", table)
    blocks = re.findall(r"^\$ orvandel (.*?)\n(.*?)\n(?:\n|\Z)", demo, re.S | re.M)
    assert len(blocks) == 6
    for command, shown in blocks:
        result = run_cli(*command.split(), cwd=tmp_path)
        assert result.returncode == 0 and result.stdout == shown + "\n", command


def test_version_is_the_projects_and_names_the_librarys_kernels():
    version = (pathlib.Path(__file__).resolve().parents[3] / "VERSION").read_text().strip()
    result = run_cli("--version")
    assert result.returncode == 0 and result.stderr == ""
    lines = result.stdout.splitlines(keepends=True)
    assert lines[0] == f"orvandel {version}\n"
    parallel = os.environ.get("ORVANDEL_PARALLEL_LIBRARY")
    if not parallel:
        assert len(lines) == 1
        return
    # The set the library itself says it runs on this processor.
    import ctypes
    library = ctypes.CDLL(parallel)
    library.orvandel_kernel_set.restype = ctypes.c_char_p
    assert lines[1:] == [f"kernels: {library.orvandel_kernel_set().decode()}\n"]


# Tables as R writes them: (R code writing data.csv, tool flags, pandas reading of the same numbers)
R_TABLES = {
    "write.csv(iris)": ('write.csv(iris, "data.csv")', ["--drop", "Species"],
                        lambda: pd.read_csv("data.csv", index_col=0).drop(columns="Species")),
    "write.csv2(mtcars)": ('write.csv2(mtcars, "data.csv")', ["--decimal-comma"],
                           lambda: pd.read_csv("data.csv", sep=";", decimal=",", index_col=0)),
    "write.table(USArrests, sep=' ')": ('write.table(USArrests, "data.csv", sep = " ")', [],
                                        lambda: pd.read_csv("data.csv", sep=" ")),
    "write.table(airquality, sep='\\t')": ('write.table(airquality, "data.csv", sep = "\\t", row.names = FALSE)',
                                          ["--columns", "Wind,Temp"],
                                          lambda: pd.read_csv("data.csv", sep="\t")[["Wind", "Temp"]]),
}


@pytest.mark.skipif(not os.path.exists("/usr/bin/Rscript"), reason="no R")
@pytest.mark.parametrize("case", list(R_TABLES), ids=list(R_TABLES))
def test_tables_written_by_r(tmp_path, case, monkeypatch):
    code, flags, read = R_TABLES[case]
    subprocess.run(["/usr/bin/Rscript", "-e", code], cwd=tmp_path, check=True, capture_output=True)
    monkeypatch.chdir(tmp_path)
    frame = read()
    x = frame.to_numpy(dtype=float)
    result = run_cli("gdm", "--scale", "metric", *flags, "-o", "out.npy", "data.csv", cwd=tmp_path)
    assert result.returncode == 0 and result.stderr == "", result.stderr
    assert (bits(np.load(tmp_path / "out.npy")) == bits(orvandel.gdm(x, "metric", threads=1))).all()
    result = run_cli("mismatch", *flags, "data.csv", cwd=tmp_path)
    labels, d = parse_matrix(result.stdout)
    # Row names where R wrote them, else 1..n.
    named = not isinstance(frame.index, pd.RangeIndex)
    assert labels == ([str(label) for label in frame.index] if named else [str(i + 1) for i in range(len(frame))])
    assert (bits(d) == bits(orvandel.mismatch(x, threads=1))).all()


def test_sklearn_frames_written_by_pandas(tmp_path):
    datasets = pytest.importorskip("sklearn.datasets")
    iris = datasets.load_iris(as_frame=True).frame
    iris["species"] = np.array(["setosa", "versicolor", "virginica"])[iris.target]
    iris.to_csv(tmp_path / "iris.csv")
    x = iris.drop(columns=["target", "species"]).to_numpy()
    result = run_cli("gdm", "--scale", "metric", "--drop", "target,species", "-o", "d.npy", "iris.csv", cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    assert (bits(np.load(tmp_path / "d.npy")) == bits(orvandel.gdm(x, "metric", threads=1))).all()
    # The class label as a category: pairs of one species match.
    _, d = parse_matrix(run_cli("mismatch", "--columns", "species", "iris.csv", cwd=tmp_path).stdout)
    same = iris.species.to_numpy()[:, None] == iris.species.to_numpy()[None, :]
    assert (d == np.where(same, 0.0, 1.0)).all()


def test_every_weight_negative_gives_one_minus_the_distance(tmp_path):
    x = random_table(15, 7, 3)
    write(tmp_path, "data.csv", table_csv(x))
    result = run_cli("gdm", "--scale", "metric", "--weights", "-1,-2,-0.5", "data.csv", cwd=tmp_path)
    assert result.returncode == 0
    assert result.stderr.startswith("orvandel: warning: 3 of 3 weights negative")
    _, d = parse_matrix(result.stdout)
    positive = orvandel.gdm(x, "metric", [1, 2, 0.5], threads=1)
    off = ~np.eye(7, dtype=bool)
    assert np.allclose(d[off], 1 - positive[off], rtol=0, atol=1e-12)


# (table, command, the rows --na omit leaves out)
NA_OMIT = {
    "metric": (",a,b\nr1,1,2\nr2,NA,4\nr3,5,6\nr4,7,\nr5,1,9\n", ["gdm", "--scale", "metric"], ["r2", "r4"]),
    "ordinal, numbered rows": ("a,b\n1,2\nNaN,4\n5,6\n7,1\n", ["gdm", "--scale", "ordinal"], ["2"]),
    "mismatch, text": (",a,b\nr1,x,2\nr2,y,NA\nr3,x,2\n", ["mismatch"], ["r2"]),
    "nothing to leave out": (",a,b\nr1,1,2\nr2,3,4\nr3,5,7\n", ["gdm", "--scale", "metric"], []),
    "a missing value in a column not used": (",a,b,c\nr1,1,2,NA\nr2,3,4,1\nr3,5,7,2\n",
                                              ["gdm", "--scale", "metric", "--drop", "c"], []),
}


@pytest.mark.parametrize("case", list(NA_OMIT), ids=list(NA_OMIT))
def test_na_omit_leaves_out_the_objects_with_a_missing_value(tmp_path, case):
    text, command, left_out = NA_OMIT[case]
    write(tmp_path, "data.csv", text)
    frame = pd.read_csv(io.StringIO(text), index_col=0 if text.startswith(",") else None)
    if "--drop" in command:
        frame = frame.drop(columns=command[command.index("--drop") + 1])
    kept = frame.dropna()
    result = run_cli(*command, "--na", "omit", "data.csv", cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    labels, d = parse_matrix(result.stdout)
    assert labels == [str(label) for label in (kept.index if text.startswith(",") else kept.index + 1)]
    if command[0] == "gdm":
        expected = orvandel.gdm(kept.to_numpy(dtype=float), command[2], threads=1)
    else:
        expected = orvandel.mismatch(kept.apply(lambda c: pd.factorize(c)[0]).to_numpy(dtype=float), threads=1)
    assert (bits(d) == bits(expected)).all()
    if left_out:
        names = ", ".join(f'"{name}"' for name in left_out)
        assert result.stderr == (f"orvandel: note: --na omit left out {len(left_out)} of {len(frame)} objects "
                                 f"for a missing value: {names}\n")
    else:
        assert result.stderr == ""


def test_na_omit_lists_twenty_objects_and_counts_the_rest(tmp_path):
    write(tmp_path, "data.csv", "a\n" + "NA\n" * 25 + "1\n2\n")
    result = run_cli("gdm", "--scale", "metric", "--na", "omit", "data.csv", cwd=tmp_path)
    names = ", ".join(f'"{i}"' for i in range(1, 21))
    assert result.stderr == f"orvandel: note: --na omit left out 25 of 27 objects for a missing value: {names}, and 5 more\n"
    labels, _ = parse_matrix(result.stdout)
    assert labels == ["26", "27"]


COEFFICIENT_TABLE = ",price,colour,score\nalder,3,red,NA\nbirch,1,blue,2\noak,5,red,-0\npine,inf,,0\n"
# (--rows, --column, scale, rows and column from 0 in the numbers below)
COEFFICIENT_CASES = [
    ("alder,oak", "price", "metric", 0, 2, 0),
    ("oak,alder", "1", "metric", 2, 0, 0),
    ("1,3", "price", "ordinal", 0, 2, 0),
    ("pine,pine", "price", "metric", 3, 3, 0),      # inf - inf
    ("alder,birch", "score", "ordinal", 0, 1, 2),   # a missing value: -1
    ("oak,pine", "score", "nominal", 2, 3, 2),      # -0 equals 0
    ("alder,oak", "colour", "nominal", 0, 2, 1),    # text: equal
    ("alder,pine", "colour", "nominal", 0, 3, 1),   # a missing text cell
]


@pytest.mark.parametrize("rows,column,scale,i,l,j", COEFFICIENT_CASES)
def test_coefficient_equals_the_library(tmp_path, rows, column, scale, i, l, j):
    write(tmp_path, "data.csv", COEFFICIENT_TABLE)
    x = np.array([[3, 0, np.nan], [1, 1, 2], [5, 0, -0.0], [np.inf, np.nan, 0]])
    result = run_cli("coefficient", "--scale", scale, "--rows", rows, "--column", column, "data.csv", cwd=tmp_path)
    assert result.returncode == 0 and result.stderr == "", result.stderr
    assert bits([float(result.stdout)]) == bits([orvandel.coefficient(x, i, l, j, scale)])


def test_dominance_is_the_formula_its_help_prints(tmp_path):
    help_text = run_cli("dominance", "--help").stdout
    assert "2*G/(N - T) - 1" in help_text and "0 when\nevery pair ties" in help_text
    # Near 0 the two forms part in the last digits: G - L = 1 of 999,999 pairs.
    x = np.arange(1000, dtype=float)
    y = np.arange(1000, dtype=float) + 0.5
    y[-1] = -1.0
    write(tmp_path, "x.csv", "".join(f"{v!r}\n" for v in x))
    write(tmp_path, "y.csv", "".join(f"{v!r}\n" for v in y))
    greater = int((y[None, :] > x[:, None]).sum())
    less = int((y[None, :] < x[:, None]).sum())
    ties = int((y[None, :] == x[:, None]).sum())
    literal = (2.0 * greater) / float(x.size * y.size - ties) - 1.0
    result = run_cli("dominance", "x.csv", "y.csv", cwd=tmp_path)
    assert float(result.stdout) == literal
    assert literal != (greater - less) / (greater + less)
    # Every pair tied: 0.
    write(tmp_path, "same.csv", "1\n1\n")
    assert run_cli("dominance", "same.csv", "same.csv", cwd=tmp_path).stdout == "0\n"
