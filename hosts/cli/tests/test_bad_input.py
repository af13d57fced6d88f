"""Every bad input ends with one line on stderr, exit status 2, nothing on
stdout, and no output file: neither a new nor a partial one, and an old one
left as it was."""

import os

import pytest

from conftest import run_cli, write

LIMIT = "past the limit of 2147483647"
BIG = "".join(f"{i}\n" for i in range(46341))  # 46341 * 46341 > 2147483647
TABLE = "a,b\n1,2\n3,4\n"

# (files, arguments, the line on stderr)
CASES = {
    "non-numeric cell": (
        {"data.csv": "a,b\n1,2\n3,x\n"}, ["gdm", "--scale", "metric"],
        'orvandel: data.csv: line 3, column 2: not a number: "x"'),
    "non-numeric cell after row names": (
        {"data.csv": "id,a,b\nr1,1,2\nr2,3,4.5.6\n"}, ["gdm", "--scale", "ordinal"],
        'orvandel: data.csv: line 3, column 3: not a number: "4.5.6"'),
    "number out of range": (
        {"data.csv": "a,b\n1,2\n1e400,4\n"}, ["mismatch"],
        'orvandel: data.csv: line 3, column 1: number out of the range of double: "1e400"'),
    "short row": (
        {"data.csv": "a,b\n1,2\n3\n"}, ["mismatch"],
        "orvandel: data.csv: line 3, column 2: ragged row: 1 cell where line 1 has 2"),
    "long row after a blank line": (
        {"data.csv": "1,2\n\n3,4,5\n"}, ["gdm", "--scale", "ordinal"],
        "orvandel: data.csv: line 3, column 3: ragged row: 3 cells where line 1 has 2"),
    "empty file": (
        {"data.csv": ""}, ["mismatch"], "orvandel: data.csv: empty table: no rows"),
    "header only": (
        {"data.csv": "a,b\r\n"}, ["gdm", "--scale", "metric"],
        "orvandel: data.csv: empty table: no data rows"),
    "row names only": (
        {"data.csv": "id\nr1\nr2\n"}, ["mismatch"],
        "orvandel: data.csv: empty table: no data columns"),
    "too many weights": (
        {"data.csv": TABLE}, ["gdm", "--scale", "metric", "--weights", "1,2,3"],
        "orvandel: --weights: 3 weights for the 2 variables of data.csv"),
    "too few weights in a file": (
        {"data.csv": TABLE, "w.txt": "1\n"}, ["gdm", "--scale", "metric", "--weights-file", "w.txt"],
        "orvandel: w.txt: 1 weights for the 2 variables of data.csv"),
    "weight not a number": (
        {"data.csv": TABLE}, ["gdm", "--scale", "metric", "--weights", "1,abc"],
        'orvandel: --weights: weight 2 is not a finite number: "abc"'),
    "weight file cell not a number": (
        {"data.csv": TABLE, "w.txt": "1\nNA\n"}, ["gdm", "--scale", "metric", "--weights-file", "w.txt"],
        'orvandel: w.txt: line 2, column 1: weight is not a finite number: "NA"'),
    "distance matrix past the limit": (
        {"big.csv": BIG}, ["gdm", "--scale", "metric"],
        f"orvandel: big.csv: too many rows for an n x n matrix: 46341 x 46341 = 2147488281, {LIMIT}"),
    "mismatch matrix past the limit": (
        {"big.csv": BIG}, ["mismatch"],
        f"orvandel: big.csv: too many rows for an n x n matrix: 46341 x 46341 = 2147488281, {LIMIT}"),
    "unreadable file": (
        {}, ["mismatch"], "orvandel: cannot read missing.csv: No such file or directory"),
    "directory as data": (
        {"folder/keep": ""}, ["mismatch"], "orvandel: cannot read folder: Is a directory"),
    "output in a missing folder": (
        {"data.csv": TABLE}, ["mismatch", "-o", "nowhere/out.csv"],
        "orvandel: cannot write nowhere/out.csv: No such file or directory"),
    "output onto a folder": (
        {"data.csv": TABLE, "taken/keep": ""}, ["mismatch", "-o", "taken"],
        "orvandel: cannot write taken: Is a directory"),
    "quote inside an unquoted cell": (
        {"data.csv": 'a,b"c\n1,2\n'}, ["mismatch"],
        "orvandel: data.csv: line 1, column 2: malformed quoting "
        "(a quote inside an unquoted cell, or text after a closing quote)"),
    "quoted cell never closed": (
        {"data.csv": 'a,b\n1,2\n"3,4\n'}, ["mismatch"],
        "orvandel: data.csv: line 3, column 1: a quoted cell is never closed"),
    "unknown scale": (
        {"data.csv": TABLE}, ["gdm", "--scale", "interval"],
        "orvandel: --scale: interval not in {metric,ordinal,nominal} (see orvandel --help)"),
    "negative thread count": (
        {"data.csv": TABLE}, ["mismatch", "--threads", "-1"],
        "orvandel: --threads: Value -1 not in range 0 to 4096 (see orvandel --help)"),
    "two columns, no --x": (
        {"x.csv": TABLE, "y.csv": "5\n6\n"}, ["dominance"],
        "orvandel: x.csv: 2 columns; choose one with --x"),
    "no such column": (
        {"data.csv": TABLE}, ["dominance", "--x", "a", "--y", "c"],
        'orvandel: data.csv: no column "c" (2 columns)'),
    "one file, one column flag": (
        {"data.csv": TABLE}, ["dominance", "--x", "a"],
        "orvandel: one file needs both --x COL and --y COL"),
}

# The data an invocation reads: the first .csv written, else a missing file.
def data_arguments(files, arguments):
    if arguments[0] == "dominance" and "x.csv" in files:
        return ["x.csv", "y.csv"]
    if "folder/keep" in files:
        return ["folder"]
    names = [name for name in files if name.endswith(".csv")]
    return [names[0] if names else "missing.csv"]


@pytest.mark.parametrize("case", list(CASES), ids=list(CASES))
def test_bad_input_exits_2_with_one_line_and_writes_nothing(tmp_path, case):
    folder = tmp_path
    files, arguments, message = CASES[case]
    for name, content in files.items():
        write(folder, name, content)
    write(folder, "old.csv", "kept\n")
    before = sorted(os.listdir(folder))

    # Once to stdout, once to a file that already exists.
    for output in ([], ["-o", "old.csv"]):
        if "-o" in arguments:
            output = []
        result = run_cli(*arguments, *output, *data_arguments(files, arguments), cwd=folder)
        assert result.returncode == 2
        assert result.stderr == message + "\n"
        assert result.stdout == ""
        assert sorted(os.listdir(folder)) == before
        assert (folder / "old.csv").read_text() == "kept\n"


def test_usage_error_without_subcommand_exits_2():
    result = run_cli()
    assert result.returncode == 2
    assert result.stderr == "orvandel: A subcommand is required (see orvandel --help)\n"
