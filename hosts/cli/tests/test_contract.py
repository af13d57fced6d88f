"""The cases that every host shares (tests/contract/cases.json), run
through the tool on CSV files with row names under an empty corner cell."""

import json
import math
from pathlib import Path

import pytest

from conftest import run_cli, write

CONTRACT = Path(__file__).resolve().parents[3] / "tests" / "contract"
CASES = [case for case in json.loads((CONTRACT / "cases.json").read_text())["cases"] if "cli" in case["hosts"]]
WARNING = "orvandel: warning: "
NA_OMIT = "--na omit"
ROUNDED = "--rounded"
# neighbors' choice of fngdm's bits, whatever the table's method.
LITERAL = "--literal"


def cell(value):
    if value is None:
        return "NA"
    return repr(value) if isinstance(value, float) else str(value)


def csv_of(table):
    columns = table["columns"]
    lines = [",".join([""] + [column["name"] for column in columns])]
    for i, row in enumerate(table["rows"]):
        lines.append(",".join([row] + [cell(column["values"][i]) for column in columns]))
    return "\n".join(lines) + "\n"


def arguments(case, path):
    options = case["options"]
    measure = case["measure"]
    if measure == "dominance":
        return ["dominance", "--x", options["x"], "--y", options["y"], "--row-names", str(path)]
    if measure == "coefficient":
        return ["coefficient", "--scale", options["scale"], "--rows", f"{options['i']},{options['l']}",
                "--column", options["j"], "--row-names", str(path)]
    args = [measure]
    if "scale" in options:
        args += ["--scale", options["scale"]]
    if "k" in options:
        args += ["-k", str(options["k"])]
    if options.get("rounded") is False:
        args.append(LITERAL)
    if "weights" in options:
        args += ["--weights", ",".join(repr(float(w)) for w in options["weights"])]
    if options.get("strict"):
        args.append("--strict")
    if "na" in options:
        args += ["--na", options["na"]]
    if options.get("rounded"):
        args.append("--rounded")
    return args + ["--row-names", "-q", str(path)]


def number(text):
    return math.nan if text == "NaN" else float(text)


def same_double(a, b):
    b = math.nan if b is None else b
    return (math.isnan(a) and math.isnan(b)) or a == b


def knows_the_contract():
    """Whether the tool has the choices the contract's cases use (--na)."""
    return "--na" in run_cli("gdm", "--help").stdout


@pytest.mark.parametrize("case", CASES, ids=[case["name"] for case in CASES])
def test_the_shared_case(case, tmp_path):
    if not knows_the_contract():
        pytest.skip("this build of the tool has no --na: it predates the shared contract")
    path = write(tmp_path, "table.csv", csv_of(case["table"]))
    done = run_cli(*arguments(case, path))
    expect = case["expect"]
    if "error" in expect:
        assert done.returncode != 0 and done.stdout == ""
        assert expect["error"] in done.stderr
        return
    assert done.returncode == 0, done.stderr
    warned = [line[len(WARNING):] for line in done.stderr.splitlines() if line.startswith(WARNING)]
    assert warned == [w.replace("{na_omit}", NA_OMIT).replace("{rounded}", ROUNDED) for w in expect["warnings"]]
    if case["measure"] in ("dominance", "coefficient"):
        assert same_double(number(done.stdout.strip()), expect["result"])
        return
    lines = [line.split(",") for line in done.stdout.splitlines()]
    if case["measure"] == "neighbors":
        # object,rank,neighbor,distance: each row's k lines in order.
        assert lines[0] == ["object", "rank", "neighbor", "distance"]
        k = case["options"]["k"]
        assert len(lines) - 1 == k * len(expect["labels"])
        for i, (label, listed) in enumerate(zip(expect["labels"], expect["neighbors"])):
            for r, (other, value) in enumerate(listed):
                obj, rank, neighbor, distance = lines[1 + i * k + r]
                assert (obj, rank, neighbor) == (label, str(r + 1), other)
                assert same_double(number(distance), value)
        return
    assert lines[0][1:] == expect["labels"]
    assert [line[0] for line in lines[1:]] == expect["labels"]
    matrix = [[number(v) for v in line[1:]] for line in lines[1:]]
    assert len(matrix) == len(expect["result"])
    assert all(same_double(a, b) for got, want in zip(matrix, expect["result"]) for a, b in zip(got, want))
