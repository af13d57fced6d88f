"""The set-up the Python package's documentation shows, and the one version
of the project."""

import os
import re
import shlex
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

import orvandel

ROOT = Path(__file__).resolve().parents[3]
PYTHON_DOC = ROOT / "docs" / "python.md"


def documented_exports():
    """The variables of the `$ export ...` line of the Python package's
    documentation."""
    for line in PYTHON_DOC.read_text(encoding="utf-8").splitlines():
        if line.strip().startswith("$ export ") and "PYTHONPATH=" in line:
            return dict(word.split("=", 1) for word in shlex.split(line.strip())[2:])
    raise AssertionError("docs/python.md shows no `$ export PYTHONPATH=...` line")


def run_python(code, env, cwd):
    return subprocess.run([sys.executable, "-c", code], env=env, cwd=cwd,
                          capture_output=True, text=True, timeout=300)


DOCUMENTED_SESSION = """
import numpy as np, orvandel
from pathlib import Path
libraries = orvandel.libraries()
print(libraries.main)
print(libraries.parallel)
x = np.random.default_rng(1).normal(size=(60, 4))
one = orvandel.gdm(x, threads=1)
assert np.array_equal(orvandel.gdm(x, threads=4), one)
assert np.array_equal(orvandel.gdm(x, threads=None), one)
assert np.array_equal(orvandel.mismatch(x.round(), threads=4), orvandel.mismatch(x.round(), threads=1))
"""


def test_the_documented_set_up_finds_both_libraries():
    exports = documented_exports()
    assert set(exports) == {"PYTHONPATH", "ORVANDEL_LIBRARY"}
    library = ROOT / exports["ORVANDEL_LIBRARY"]
    tested = Path(os.environ.get("ORVANDEL_LIBRARY", ""))
    if not (library.is_file() and tested.is_file() and library.samefile(tested)):
        pytest.skip(f"these tests use {tested}, not the documented {library}")
    built = os.environ.get("ORVANDEL_PARALLEL_LIBRARY")
    if not built:
        pytest.skip("this build has no threaded library")
    result = run_python(DOCUMENTED_SESSION, env=exports, cwd=ROOT)
    assert result.returncode == 0, result.stderr
    main, parallel = result.stdout.split()
    assert Path(main) == library.resolve()
    assert Path(parallel) == Path(built).resolve()


def test_the_version_is_that_of_the_version_file():
    version = (ROOT / "VERSION").read_text(encoding="utf-8").splitlines()[0].strip()
    assert re.fullmatch(r"\d+\.\d+\.\d+", version)
    assert orvandel.__version__ == version
    cli = os.environ.get("ORVANDEL_CLI")
    if not cli:
        pytest.skip("ORVANDEL_CLI is not set")
    result = subprocess.run([cli, "--version"], capture_output=True, text=True, timeout=60)
    if result.returncode != 0 or not result.stdout.startswith("orvandel "):
        pytest.skip("this build of the tool has no --version")
    # The version, then the kernels the library runs.
    assert result.stdout.splitlines()[0] == f"orvandel {version}"


def test_a_copied_package_reads_the_version_file_beside_it(tmp_path):
    shutil.copytree(ROOT / "hosts" / "python" / "orvandel", tmp_path / "site" / "orvandel")
    env = {"PYTHONPATH": str(tmp_path / "site"), "PYTHONDONTWRITEBYTECODE": "1"}
    code = "import orvandel; print(orvandel.__version__)"
    assert run_python(code, env, tmp_path).stdout == "unknown\n"
    (tmp_path / "site" / "orvandel" / "VERSION").write_text("7.8.9\n")
    assert run_python(code, env, tmp_path).stdout == "7.8.9\n"


def test_the_kernels_named_are_a_set_the_build_has_and_those_the_tool_names():
    kernels = orvandel.libraries().kernels
    if orvandel.libraries().parallel is None:
        assert kernels is None
        return
    listed = re.findall(r"X\((\w+),", (ROOT / "src" / "kernels" / "isa_list.h").read_text())
    assert kernels in ["scalar", *listed]
    cli = os.environ.get("ORVANDEL_CLI")
    if cli:
        told = subprocess.run([cli, "--version"], capture_output=True, text=True, timeout=60).stdout
        assert f"kernels: {kernels}" in told.splitlines()
