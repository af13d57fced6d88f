"""Every bad input ends with one line on stderr, exit status 2, nothing on
stdout, and no output file: neither a new nor a partial one, and an old one
left as it was."""

import os

import pytest

from conftest import run_cli, write

NAN_WHY = ('NaN (a missing value under the metric scale, the first at row "2", column "b": '
           "--na omit leaves such objects out)")
TABLE = "a,b\n1,2\n3,4\n"

# (files, arguments, the line on stderr)
CASES = {
    "non-numeric cell": (
        {"data.csv": "a,b\n1,2\n3,x\n"}, ["gdm", "--scale", "metric"],
        'orvandel: data.csv: line 3, column 2: not a number: "x"'),
    "non-numeric cell after row names": (
        {"data.csv": "id,a,b\nr1,1,2\nr2,3,4.5.6\n"}, ["gdm", "--scale", "ordinal", "--row-names"],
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
        {"data.csv": "id\nr1\nr2\n"}, ["mismatch", "--row-names"],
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
    # Row names
    "row name repeated": (
        {"data.csv": ",a\nx,1\ny,2\nx,3\n"}, ["mismatch"],
        'orvandel: data.csv: line 4, column 1: row name "x" repeats (first on line 2); row names must be '
        "unique (--no-row-names reads the column as data)"),
    "row name repeated under --row-names": (
        {"data.csv": "1,1\n2,5\n\n3,2\n3,3\n"}, ["gdm", "--scale", "metric", "--no-header", "--row-names"],
        'orvandel: data.csv: line 5, column 1: row name "3" repeats (first on line 4); row names must be '
        "unique (--no-row-names reads the column as data)"),
    "words in a first column under a named header": (
        {"data.csv": "name,a\nx,1\ny,2\n"}, ["gdm", "--scale", "metric"],
        'orvandel: data.csv: line 2, column 1: not a number: "x" (row names? give --row-names)'),
    "weights under the nominal scale": (
        {"data.csv": TABLE}, ["gdm", "--scale", "nominal", "--weights", "1,5"],
        "orvandel: --weights: weights do not apply to the nominal scale"),
    "weights file under the nominal scale": (
        {"data.csv": TABLE, "w.txt": "1\n1\n"}, ["gdm", "--scale", "nominal", "--weights-file", "w.txt"],
        "orvandel: --weights-file: weights do not apply to the nominal scale"),
    "empty weight": (
        {"data.csv": TABLE}, ["gdm", "--scale", "metric", "--weights", "1,,2"],
        'orvandel: --weights: weight 2 is empty: "1,,2"'),
    "empty last weight": (
        {"data.csv": TABLE}, ["gdm", "--scale", "metric", "--weights", "1,2", "--weights", "3,"],
        'orvandel: --weights: weight 4 is empty: "3,"'),
    "unknown flag before a missing --scale": (
        {"data.csv": TABLE}, ["gdm", "--frob"],
        'orvandel: unknown flag "--frob" for gdm (see orvandel gdm --help)'),
    "unknown short flag": (
        {"data.csv": TABLE}, ["mismatch", "-x"],
        'orvandel: unknown flag "-x" for mismatch (see orvandel mismatch --help)'),
    "empty column item": (
        {"data.csv": TABLE}, ["mismatch", "--columns", "a,,b"], 'orvandel: --columns: item 2 is empty: "a,,b"'),
    "empty column item to drop": (
        {"data.csv": TABLE}, ["mismatch", "--drop", ",a"], 'orvandel: --drop: item 1 is empty: ",a"'),
    "empty row item": (
        {"data.csv": TABLE}, ["coefficient", "--scale", "metric", "--rows", "1,", "--column", "a"],
        'orvandel: --rows: row 2 is empty: "1,"'),
    "ambiguous column name to keep": (
        {"data.csv": "a,b,a\n1,2,3\n4,5,6\n"}, ["mismatch", "--columns", "a"],
        'orvandel: data.csv: --columns: column name "a" is ambiguous: columns 1, 3 hold it (choose by number)'),
    "ambiguous column name to drop": (
        {"data.csv": "a,b,a\n1,2,3\n4,5,6\n"}, ["mismatch", "--drop", "a"],
        'orvandel: data.csv: --drop: column name "a" is ambiguous: columns 1, 3 hold it (choose by number)'),
    "ambiguous sample column": (
        {"data.csv": "a,b,a\n1,2,3\n4,5,6\n"}, ["dominance", "--x", "a", "--y", "b"],
        'orvandel: data.csv: column name "a" is ambiguous: columns 1, 3 hold it (choose by number)'),
    "--na omit leaves no object": (
        {"data.csv": "a,b\n1,NA\nNA,2\n"}, ["gdm", "--scale", "metric", "--na", "omit"],
        "orvandel: data.csv: --na omit leaves no object: each of the 2 rows has a missing value"),
    "unknown --na policy": (
        {"data.csv": TABLE}, ["mismatch", "--na", "drop"],
        "orvandel: --na: drop not in {keep,omit} (see orvandel --help)"),
    "coefficient: one row": (
        {"data.csv": TABLE}, ["coefficient", "--scale", "metric", "--rows", "1", "--column", "a"],
        "orvandel: --rows: give two rows, the row and the one it is compared against (1 given)"),
    "coefficient: no such row": (
        {"data.csv": ",a\nr1,1\nr2,2\n"}, ["coefficient", "--scale", "metric", "--rows", "r1,r3", "--column", "a"],
        'orvandel: data.csv: --rows: no row "r3" (2 rows)'),
    "coefficient: no such column": (
        {"data.csv": TABLE}, ["coefficient", "--scale", "metric", "--rows", "1,2", "--column", "c"],
        'orvandel: data.csv: --column: no column "c" (2 columns)'),
    "coefficient: text under the ordinal scale": (
        {"data.csv": "a,b\n1,x\n2,y\n"}, ["coefficient", "--scale", "ordinal", "--rows", "1,2", "--column", "b"],
        'orvandel: data.csv: line 2, column 2: not a number: "x"'),
    "two columns, no --x": (
        {"x.csv": TABLE, "y.csv": "5\n6\n"}, ["dominance"],
        "orvandel: x.csv: 2 columns; choose one with --x"),
    "no such column": (
        {"data.csv": TABLE}, ["dominance", "--x", "a", "--y", "c"],
        'orvandel: data.csv: no column "c" (2 columns)'),
    "one file, one column flag": (
        {"data.csv": TABLE}, ["dominance", "--x", "a"],
        "orvandel: one file needs both --x COL and --y COL"),
    "sample column of text": (
        {"data.csv": "a,b\n1,x\n3,y\n"}, ["dominance", "--x", "a", "--y", "b"],
        'orvandel: data.csv: line 2, column 2: not a number: "x"'),
    # Where text is a category the control byte is the fault; where a number
    # is wanted, the number the cell is not.
    "a NUL byte in a cell of text, nominal": (
        {"data.csv": "a,b\nx\0y,1\nz,2\n"}, ["gdm", "--scale", "nominal"],
        'orvandel: data.csv: line 2, column 1: a NUL byte in a cell of text, which no category holds: "x\\x00y"'),
    "a control byte in a cell of text, mismatch": (
        {"data.csv": "a,b\nz,1\nx\x7f,2\n"}, ["mismatch"],
        'orvandel: data.csv: line 3, column 1: a control byte in a cell of text, which no category holds: "x\\x7f"'),
    "a NUL byte in a cell, ordinal": (
        {"data.csv": "a,b\n1,4\n2\0,3\n"}, ["gdm", "--scale", "ordinal"],
        'orvandel: data.csv: line 3, column 1: not a number: "2\\x00" (row names? give --row-names)'),
    "sample integer past 2^53": (
        {"data.csv": "a,b,id\n1,2,x\n3,-9007199254740993,y\n"}, ["dominance", "--x", "a", "--y", "b"],
        "orvandel: data.csv: line 3, column 2: the integer -9007199254740993 is past 2^53, where doubles no "
        "longer hold every integer; dominance compares doubles"),
    "sample integer past 2^53, two files": (
        {"x.csv": "1\n2\n", "y.csv": "3\n09007199254740993\n"}, ["dominance"],
        "orvandel: y.csv: line 2, column 1: the integer 09007199254740993 is past 2^53, where doubles no "
        "longer hold every integer; dominance compares doubles"),
    # Separators and decimal commas
    "separator not told by the first lines": (
        {"data.csv": "a;b,c\n1;2\n3,4,5\n"}, ["mismatch"],
        "orvandel: data.csv: cannot tell the separator: the first 3 lines split into 2, 2, 1 cells "
        "at semicolons and 2, 1, 3 at commas (choose one with --sep)"),
    "ragged row between blanks": (
        {"data.csv": "1 2\n3  4 5\n"}, ["mismatch"],
        "orvandel: data.csv: line 2, column 3: ragged row: 3 cells where line 1 has 2"),
    "separator of two characters": (
        {"data.csv": TABLE}, ["mismatch", "--sep", "ab"],
        "orvandel: --sep: not a separator: ab (one character, tab or whitespace) (see orvandel --help)"),
    "quote as separator": (
        {"data.csv": TABLE}, ["mismatch", "--sep", '"'],
        'orvandel: --sep: not a separator: " (one character, tab or whitespace) (see orvandel --help)'),
    "unknown input format": (
        {"data.csv": TABLE}, ["mismatch", "--input-format", "xlsx"],
        "orvandel: --input-format: xlsx not in {csv,tsv,csv2} (see orvandel --help)"),
    "decimal comma with the comma as separator": (
        {"data.csv": TABLE}, ["mismatch", "--decimal-comma", "--sep", ","],
        "orvandel: data.csv: a decimal comma needs a separator other than the comma"),
    "decimal comma not asked for, metric": (
        {"data.csv": "a;b\n1,5;2\n3;4\n"}, ["gdm", "--scale", "metric"],
        'orvandel: data.csv: line 2, column 1: not a number: "1,5" (a decimal comma? give --decimal-comma)'),
    "decimal comma not asked for, read as text": (
        {"data.csv": '"id";"a";"b"\n"x";1;2,5\n"y";3;4\n'}, ["mismatch"],
        'orvandel: data.csv: line 2, column 3: not a number: "2,5" (a decimal comma? give --decimal-comma)'),
    "decimal point under a decimal comma": (
        {"data.csv": "a;b\n1,5;2\n3;4.5\n"}, ["gdm", "--scale", "ordinal", "--decimal-comma"],
        'orvandel: data.csv: line 3, column 2: not a number: "4.5" (a decimal point under --decimal-comma)'),
    "csv2 input format, point": (
        {"data.csv": "a;b\n1,5;2\n3.5;4\n"}, ["mismatch", "--input-format", "csv2"],
        'orvandel: data.csv: line 3, column 1: not a number: "3.5" (a decimal point under --decimal-comma)'),
    "decimal points as row names under a decimal comma": (
        {"data.csv": "1.5;2\n3.5;4\n"}, ["mismatch", "--decimal-comma"],
        'orvandel: data.csv: line 1, column 1: not a number: "1.5" (a decimal point under --decimal-comma)'),
    "decimal commas as row names": (
        {"data.csv": "1,5;2\n3,5;4\n"}, ["mismatch"],
        'orvandel: data.csv: line 1, column 1: not a number: "1,5" (a decimal comma? give --decimal-comma)'),
    # Column selection
    "no such column to keep": (
        {"data.csv": TABLE}, ["mismatch", "--columns", "a,zz"],
        'orvandel: data.csv: --columns: no column "zz" (2 columns)'),
    "column number out of range": (
        {"data.csv": TABLE}, ["gdm", "--scale", "metric", "--drop", "3"],
        'orvandel: data.csv: --drop: no column "3" (2 columns)'),
    "column number past the data columns after row names": (
        {"data.csv": ",a,b\nr1,1,2\nr2,3,4\n"}, ["mismatch", "--columns", "3"],
        'orvandel: data.csv: --columns: no column "3" (2 columns)'),
    "column number zero": (
        {"data.csv": TABLE}, ["mismatch", "--columns", "0"],
        'orvandel: data.csv: --columns: no column "0" (2 columns)'),
    "column kept twice": (
        {"data.csv": TABLE}, ["mismatch", "--columns", "a,1"],
        'orvandel: data.csv: --columns: column "a" chosen twice'),
    "every column dropped": (
        {"data.csv": TABLE}, ["mismatch", "--drop", "b", "--drop", "a"],
        "orvandel: data.csv: --drop leaves no column"),
    "columns and drop at once": (
        {"data.csv": TABLE}, ["mismatch", "--columns", "a", "--drop", "b"],
        "orvandel: --columns excludes --drop (see orvandel --help)"),
    "weights for the table, not for the columns kept": (
        {"data.csv": "a,b,c\n1,2,3\n4,5,7\n"}, ["gdm", "--scale", "metric", "--drop", "c", "--weights", "1,2,3"],
        "orvandel: --weights: 3 weights for the 2 variables of data.csv"),
    "text column under the ordinal scale": (
        {"data.csv": "a,label,b\n1,x,2\n3,y,4\n"}, ["gdm", "--scale", "ordinal", "--columns", "b,label"],
        'orvandel: data.csv: line 2, column 2: not a number: "x"'),
    # Output forms
    "condensed long form": (
        {"data.csv": TABLE}, ["mismatch", "--condensed", "--format", "long"],
        "orvandel: --condensed and --format long exclude each other (the long form lists each pair i < k once)"),
    "unknown output format": (
        {"data.csv": TABLE}, ["mismatch", "--format", "xml"],
        "orvandel: --format: xml not in {csv,tsv,npy,long} (see orvandel --help)"),
    # Degenerate results under --strict, one of each cause
    "strict: NaN": (
        {"data.csv": "a,b\n1,2\n3,NA\n5,7\n"}, ["gdm", "--scale", "metric", "--strict"],
        f"orvandel: 3 of 3 distances are degenerate: 3 {NAN_WHY} (--strict)"),
    "strict: NaN, condensed": (
        {"data.csv": "a,b\n1,2\n3,NA\n5,7\n"}, ["gdm", "--scale", "metric", "--strict", "--condensed"],
        f"orvandel: 3 of 3 distances are degenerate: 3 {NAN_WHY} (--strict)"),
    "strict: infinite": (
        {"data.csv": "a\n1e-160\n2e-160\n4e-160\n"}, ["gdm", "--scale", "metric", "--strict"],
        "orvandel: 3 of 3 distances are degenerate: 3 infinite (values so small or large that "
        "products leave the range of double) (--strict)"),
    "strict: outside [0, 1]": (
        {"data.csv": "a,b\n1,5\n2,3\n4,4\n"}, ["gdm", "--scale", "metric", "--weights", "1,-0.5", "--strict"],
        "orvandel: 2 of 3 distances are degenerate: 2 outside [0, 1] (negative weights) (--strict)"),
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


# (arguments, the line on stderr)
USAGE_CASES = {
    "no command": ([], "orvandel: A subcommand is required (see orvandel --help)"),
    "unknown command": (
        ["frobnicate", "data.csv"],
        'orvandel: unknown command "frobnicate" (commands: gdm, mismatch, neighbors, dominance, coefficient, demo; '
        "see orvandel --help)"),
    "unknown flag": (["--frobnicate"], 'orvandel: unknown flag "--frobnicate" (a command\'s flags come '
                                       "after it; see orvandel --help)"),
    "command flag before the command": (
        ["--threads", "2", "mismatch", "data.csv"],
        'orvandel: unknown flag "--threads" (a command\'s flags come after it; see orvandel --help)'),
}


@pytest.mark.parametrize("case", list(USAGE_CASES), ids=list(USAGE_CASES))
def test_usage_error_exits_2(case):
    arguments, message = USAGE_CASES[case]
    result = run_cli(*arguments)
    assert result.returncode == 2
    assert result.stderr == message + "\n" and result.stdout == ""
