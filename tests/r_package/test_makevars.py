"""The R package's build of the library (hosts/r/configure and
hosts/r/src/Makevars) against the CMake build's model of liborvandel: the
same source files, the same flags for all of them, and for each vector
kernel the instruction set its file name's suffix stands for."""

import json
import os
import re
import shutil
import subprocess
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]


@pytest.fixture(scope="module")
def model():
    return json.loads(Path(os.environ["ORVANDEL_CMAKE_MODEL"]).read_text())


@pytest.fixture(scope="module")
def makevars(tmp_path_factory):
    """What the package's make would take, from a copy of hosts/r configured
    on the repository's sources."""
    package = tmp_path_factory.mktemp("r") / "orvandel"
    shutil.copytree(ROOT / "hosts" / "r", package,
                    ignore=shutil.ignore_patterns("*.o", "*.so", "library-objects", "orvandel-build.mk"))
    env = {**os.environ, "ORVANDEL_SOURCE": str(ROOT)}
    subprocess.run(["sh", "./configure"], cwd=package, env=env, check=True, capture_output=True, timeout=300)
    out = subprocess.run(["make", "-s", "-f", "Makevars", "orvandel-describe"], cwd=package / "src",
                         check=True, capture_output=True, text=True, timeout=300).stdout
    described = dict(line.split(": ", 1) if ": " in line else (line.rstrip(":"), "")
                     for line in out.splitlines())
    return {key: value.split() for key, value in described.items()}


def test_the_same_sources(model, makevars):
    objects = {re.sub(r"^library-objects/(.*)\.o$", r"\1.cpp", o) for o in makevars["objects"]}
    cmake = {str(Path(s)) if not os.path.isabs(s) else str(Path(s).relative_to(ROOT / "src")) for s in model["sources"]}
    assert objects == cmake


def test_the_same_flags_for_every_file(model, makevars):
    # The target's options hold the directories' add_compile_options too.
    own = {flag for flag in makevars["flags"] if not flag.startswith("-I")}
    assert own == set(model["common"])


ISAS = re.findall(r'X\(([a-z0-9_]+), *"[^"]*"\)', (ROOT / "src" / "kernels" / "isa_list.h").read_text())


@pytest.mark.parametrize("suffix", ISAS)
def test_each_instruction_set_by_its_suffix(model, makevars, suffix):
    cmake = {tuple(options) for source, options in model["per_file"].items() if source.endswith(f"_{suffix}.cpp")}
    assert len(cmake) <= 1, f"CMake gives the *_{suffix}.cpp files different flags: {cmake}"
    assert makevars[suffix] == (list(cmake.pop()) if cmake else [])
    # And no file with per-file flags but by its suffix.
    for source in model["per_file"]:
        assert re.search(rf"_({'|'.join(ISAS)})\.cpp$", source), f"{source} has flags of its own in CMake"
