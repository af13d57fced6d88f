"""Row names as R's read.csv and pandas' read_csv take them: a first column
under a named header is a variable, whatever it holds; row names come from an
empty corner cell, a header one cell short, or --row-names. Every case is
checked against pandas' reading of the same file."""

import io
import os
import subprocess

import numpy as np
import pandas as pd
import pytest

from conftest import run_cli, write
from test_results import bits, parse_matrix


def mismatch_of_frame(frame):
    """Share of the columns in which two rows differ, a missing value
    differing from everything."""
    columns = [frame[c].to_numpy(dtype=object) for c in frame.columns]
    n = len(frame)
    d = np.zeros((n, n))
    for i in range(n):
        for k in range(n):
            if i != k:
                unequal = sum(1 for col in columns
                              if pd.isna(col[i]) or pd.isna(col[k]) or col[i] != col[k])
                d[i, k] = unequal / len(columns)
    return d


def check_against_pandas(folder, name, flags, frame):
    result = run_cli("mismatch", *flags, name, cwd=folder)
    assert result.returncode == 0, result.stderr
    labels, d = parse_matrix(result.stdout)
    named = not isinstance(frame.index, pd.RangeIndex)
    assert labels == ([str(label) for label in frame.index] if named
                      else [str(i + 1) for i in range(len(frame))])
    assert (bits(d) == bits(mismatch_of_frame(frame))).all()


# (file name, text, tool flags, pandas read_csv arguments)
TABLES = {
    # write.csv(MASS::housing, row.names = FALSE): d(1, 2) is 1 of 4 columns.
    "text first column under a named header": (
        "data.csv", '"Sat","Infl","Type","Freq"\n"Low","Low","Tower",21\n"Medium","Low","Tower",21\n'
                    '"High","Low","Tower",28\n"Low","Medium","Tower",34\n', [], {}),
    "a missing value in the text first column": (
        "data.csv", "sp,sex,FL\nB,M,8.1\nNA,M,8.8\nO,F,8.1\nB,F,9.2\n", [], {}),
    "quoted thousands in the first column": (
        "data.csv", 'count,x\n"1,234",1\n"2,000",1\n"1,234",2\n', [], {}),
    "numeric ids under a named header": ("data.csv", "id,x,y\n101,1,2\n102,1,3\n103,2,3\n", [], {}),
    "empty corner, as write.csv and to_csv write it": (
        "data.csv", '"","a","b"\n"r1","x",1\n"r2","y",1\n"r3","x",2\n', [], {"index_col": 0}),
    "header one cell short, as write.table writes it": (
        "data.txt", '"a" "b"\n"r1" "x" 1\n"r2" "y" 1\n"r3" "x" 2\n', [], {"sep": " "}),
    "row names asked for under a named corner": (
        "data.csv", "id,a,b\nr1,x,1\nr2,y,1\nr3,x,2\n", ["--row-names"], {"index_col": 0}),
    "row names refused under an empty corner": (
        "data.csv", ",a\nr1,x\nr2,x\nr1,y\n", ["--no-row-names"], {"keep_default_na": True}),
}


@pytest.mark.parametrize("case", list(TABLES), ids=list(TABLES))
def test_first_column_is_read_as_pandas_reads_it(tmp_path, case):
    name, text, flags, arguments = TABLES[case]
    write(tmp_path, name, text)
    frame = pd.read_csv(io.StringIO(text), **arguments)
    check_against_pandas(tmp_path, name, flags, frame)


def test_housing_pair_differs_in_one_column_of_four(tmp_path):
    write(tmp_path, "data.csv", TABLES["text first column under a named header"][1])
    _, d = parse_matrix(run_cli("mismatch", "data.csv", cwd=tmp_path).stdout)
    assert d[0, 1] == 0.25


def test_first_column_by_name_under_a_named_header(tmp_path):
    # The crabs fault: --drop of the first column's own name.
    write(tmp_path, "data.csv", "sp,sex,FL,RW\nB,M,8.1,6.7\nB,M,8.8,7.7\nO,F,9.2,7.8\n")
    frame = pd.read_csv(tmp_path / "data.csv")
    result = run_cli("gdm", "--scale", "metric", "--drop", "sp,sex", "-o", "d.npy", "data.csv", cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    import orvandel
    x = frame[["FL", "RW"]].to_numpy(dtype=float)
    assert (bits(np.load(tmp_path / "d.npy")) == bits(orvandel.gdm(x, "metric", threads=1))).all()


# (R code writing data.csv, tool flags, pandas read_csv arguments)
R_WRITTEN = {
    "write.csv(esoph, row.names = FALSE)": ('write.csv(esoph, "data.csv", row.names = FALSE)', {}),
    "write.csv(CO2, row.names = FALSE)": ('write.csv(CO2, "data.csv", row.names = FALSE)', {}),
    "write.csv(iris[c(5, 1:4)], row.names = FALSE)": (
        'write.csv(iris[c(5, 1:4)], "data.csv", row.names = FALSE)', {}),
    "write.csv(esoph)": ('write.csv(esoph, "data.csv")', {"index_col": 0}),
    "write.table(CO2)": ('write.table(CO2, "data.csv")', {"sep": " "}),
    "write.csv2(warpbreaks)": ('write.csv2(warpbreaks, "data.csv")', {"sep": ";", "decimal": ",", "index_col": 0}),
}


@pytest.mark.skipif(not os.path.exists("/usr/bin/Rscript"), reason="no R")
@pytest.mark.parametrize("case", list(R_WRITTEN), ids=list(R_WRITTEN))
def test_tables_written_by_r_keep_every_variable(tmp_path, case):
    code, arguments = R_WRITTEN[case]
    subprocess.run(["/usr/bin/Rscript", "-e", code], cwd=tmp_path, check=True, capture_output=True)
    frame = pd.read_csv(tmp_path / "data.csv", **arguments)
    flags = ["--decimal-comma"] if arguments.get("decimal") == "," else []
    check_against_pandas(tmp_path, "data.csv", flags, frame)


@pytest.mark.parametrize("index", [None, "id"])
def test_tables_written_by_pandas(tmp_path, index):
    frame = pd.DataFrame({"colour": ["red", "blue", "red", None], "size": [1.0, 2.0, 2.0, 1.0]},
                         index=pd.Index(["p", "q", "r", "s"], name=index))
    frame.to_csv(tmp_path / "data.csv")
    # An unnamed index leaves the corner empty: row names. A named one is a
    # column to pandas' read_csv, and so to the tool.
    read = pd.read_csv(tmp_path / "data.csv", index_col=0 if index is None else None)
    check_against_pandas(tmp_path, "data.csv", [], read)
