"""The package as a user installs it: a wheel built offline with Debian's
setuptools and build, installed into a fresh venv that sees Debian's numpy,
pandas and Dask, and used from outside the repository with no ORVANDEL_*
variables and no PYTHONPATH; and `pip install` of the source folder.

The package's folder is copied into a scratch directory first, so that the
builds leave nothing in the repository; ORVANDEL_SOURCE_DIR tells the copy
where the library's sources are.
"""

import json
import os
import shutil
import subprocess
import sys
import textwrap
import zipfile
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[3]
PACKAGE_SOURCE = ROOT / "hosts" / "python"
VERSION = (ROOT / "VERSION").read_text(encoding="utf-8").splitlines()[0].strip()
PYTHON = "/usr/bin/python3"
TIMEOUT = 900


def clean_environment(**extra):
    """The environment of a user's shell: none of the developers' variables."""
    env = {k: v for k, v in os.environ.items() if not k.startswith("ORVANDEL_") and k != "PYTHONPATH"}
    env.update(extra)
    return env


def run(command, **kwargs):
    result = subprocess.run([str(c) for c in command], capture_output=True, text=True, timeout=TIMEOUT, **kwargs)
    assert result.returncode == 0, f"{command}:\n{result.stdout}\n{result.stderr}"
    return result


def copy_of_the_package(folder):
    shutil.copytree(PACKAGE_SOURCE, folder, ignore=shutil.ignore_patterns(
        "__pycache__", "tests", "distributed_tests", "packaging_tests", "build", "dist", "*.egg-info",
        "CMakeLists.txt"))
    return folder


def build_environment():
    return clean_environment(ORVANDEL_SOURCE_DIR=str(ROOT),
                             CMAKE_BUILD_PARALLEL_LEVEL=os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", "2"))


def fresh_venv(folder):
    run([PYTHON, "-m", "venv", "--system-site-packages", folder])
    return folder / "bin" / "python"


@pytest.fixture(scope="module")
def wheel(tmp_path_factory):
    scratch = tmp_path_factory.mktemp("wheel")
    source = copy_of_the_package(scratch / "source")
    run([PYTHON, "-m", "build", "--wheel", "--no-isolation", "--outdir", scratch / "dist", source],
        env=build_environment(), cwd=scratch)
    (built,) = (scratch / "dist").glob("*.whl")
    return built


@pytest.fixture(scope="module")
def venv_python(wheel, tmp_path_factory):
    python = fresh_venv(tmp_path_factory.mktemp("venv") / "venv")
    run([python, "-m", "pip", "install", "--no-index", "--no-deps", wheel], env=clean_environment())
    return python


@pytest.fixture
def outside(tmp_path):
    """A working directory outside the repository."""
    folder = tmp_path / "elsewhere"
    folder.mkdir()
    return folder


USE = textwrap.dedent("""
    import json, sys
    import numpy as np, orvandel
    libraries = orvandel.libraries()
    x = np.random.default_rng(3).normal(size=(80, 5))
    one = orvandel.gdm(x, threads=1)
    ranks = x.round()
    print(json.dumps({
        "version": orvandel.__version__,
        "package": orvandel.__file__,
        "main": str(libraries.main),
        "parallel": str(libraries.parallel),
        "prefix": sys.prefix,
        "threads": bool(np.array_equal(orvandel.gdm(x, threads=4), one)),
        "default": bool(np.array_equal(orvandel.gdm(x), one)),
        "mismatch": bool(np.array_equal(orvandel.mismatch(ranks, threads=4), orvandel.mismatch(ranks, threads=1))),
    }))
""")


def check_use(python, folder):
    report = json.loads(run([python, "-c", USE], env=clean_environment(), cwd=folder).stdout)
    prefix = Path(report["prefix"])
    assert report["version"] == VERSION
    for key in ("package", "main", "parallel"):
        assert Path(report[key]).is_relative_to(prefix), (key, report[key], prefix)
        assert not Path(report[key]).is_relative_to(ROOT), (key, report[key])
    assert Path(report["main"]).name == "liborvandel.so"
    assert Path(report["parallel"]).name == "liborvandel_parallel.so"
    assert report["threads"] and report["default"] and report["mismatch"]


def test_the_wheel_holds_both_libraries_and_the_version(wheel):
    assert wheel.name.startswith(f"orvandel-{VERSION}-")
    assert not wheel.name.endswith("-none-any.whl")  # a wheel for this platform
    with zipfile.ZipFile(wheel) as archive:
        names = set(archive.namelist())
        metadata = archive.read(f"orvandel-{VERSION}.dist-info/METADATA").decode()
    assert {"orvandel/liborvandel.so", "orvandel/liborvandel_parallel.so", "orvandel/__init__.py",
            "orvandel/distributed.py"} <= names
    assert f"\nVersion: {VERSION}\n" in metadata


def test_the_installed_wheel_needs_no_variables(venv_python, outside):
    check_use(venv_python, outside)


def test_a_local_clusters_workers_import_the_installed_package(venv_python, outside):
    job = textwrap.dedent("""
        import numpy as np, orvandel, orvandel.distributed
        from distributed import Client, LocalCluster
        x = np.random.default_rng(5).normal(size=(120, 4))
        with LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None) as cluster, \\
             Client(cluster) as client:
            d = orvandel.distributed.gdm(x, "metric", client=client, block=40, progress=False)
            where = set(client.run(lambda: str(orvandel.libraries().main)).values())
        assert np.array_equal(d, orvandel.gdm(x)), "the cluster's matrix differs"
        print(sorted(where))
    """)
    result = run([venv_python, "-c", job], env=clean_environment(), cwd=outside)
    (path,) = eval(result.stdout.strip().splitlines()[-1])
    assert Path(path).is_relative_to(Path(venv_python).parents[1])


def test_pip_installs_the_source_folder(tmp_path, outside):
    source = copy_of_the_package(tmp_path / "source")
    python = fresh_venv(tmp_path / "venv")
    run([python, "-m", "pip", "install", "--no-build-isolation", "--no-index", source],
        env=build_environment(), cwd=tmp_path)
    check_use(python, outside)


def test_a_source_folder_without_the_library_is_refused_with_the_reason(tmp_path):
    source = copy_of_the_package(tmp_path / "source")
    env = {**build_environment(), "ORVANDEL_SOURCE_DIR": str(tmp_path / "nowhere")}
    result = subprocess.run([PYTHON, "-m", "build", "--wheel", "--no-isolation", "--outdir", tmp_path / "dist",
                             source], env=env, capture_output=True, text=True, timeout=TIMEOUT)
    assert result.returncode != 0
    assert "no orvandel source tree at" in result.stdout + result.stderr
