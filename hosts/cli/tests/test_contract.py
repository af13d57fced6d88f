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


def knows_neighbors():
    shown = run_cli("neighbors", "--help")
    return shown.returncode == 0 and LITERAL in shown.stdout


def neighbour_lists(text):
    """The long form object,rank,neighbor,distance as {object: [(neighbor,
    distance)]} in rank order, the objects in the order they come."""
    lists = {}
    for line in text.splitlines():
        fields = line.split(",")
        if fields == ["object", "rank", "neighbor", "distance"]:
            continue
        obj, rank, neighbor, distance = fields
        lists.setdefault(obj, []).append((int(rank), neighbor, number(distance)))
    return {obj: [(n, d) for _, n, d in sorted(entries)] for obj, entries in lists.items()}


@pytest.mark.parametrize("case", CASES, ids=[case["name"] for case in CASES])
def test_the_shared_case(case, tmp_path):
    if not knows_the_contract():
        pytest.skip("this build of the tool has no --na: it predates the shared contract")
    if case["measure"] == "neighbors" and not knows_neighbors():
        pytest.skip("this build of the tool has no neighbors command")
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
    if case["measure"] == "neighbors":
        lists = neighbour_lists(done.stdout)
        assert list(lists) == expect["labels"]
        for obj, names, distances in zip(expect["labels"], expect["neighbors"], expect["distances"]):
            assert [n for n, _ in lists[obj]] == names
            assert all(same_double(a, b) for (_, a), b in zip(lists[obj], distances))
        return
    lines = [line.split(",") for line in done.stdout.splitlines()]
    assert lines[0][1:] == expect["labels"]
    assert [line[0] for line in lines[1:]] == expect["labels"]
    matrix = [[number(v) for v in line[1:]] for line in lines[1:]]
    assert len(matrix) == len(expect["result"])
    assert all(same_double(a, b) for got, want in zip(matrix, expect["result"]) for a, b in zip(got, want))
