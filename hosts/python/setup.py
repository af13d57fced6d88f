"""The package's build: setuptools, plus the two shared libraries built by
CMake from the repository this folder belongs to (hosts/python) and copied
into the package under the names the package loads them by.

ORVANDEL_SOURCE_DIR names another checkout's root; CMAKE_BUILD_PARALLEL_LEVEL
the compile jobs (CMake's own variable).
"""

import os
import shutil
import subprocess
from pathlib import Path

from setuptools import setup
from setuptools.command.build_py import build_py
from setuptools.dist import Distribution

HERE = Path(__file__).resolve().parent
SOURCE = Path(os.environ.get("ORVANDEL_SOURCE_DIR") or HERE.parents[1]).resolve()
LIBRARIES = ("liborvandel.so", "liborvandel_parallel.so")


def source_root():
    if not (SOURCE / "CMakeLists.txt").is_file() or not (SOURCE / "VERSION").is_file():
        raise SystemExit(
            f"orvandel: no orvandel source tree at {SOURCE}: build the package from the "
            "repository (python3 -m build --wheel --no-isolation hosts/python, or "
            "pip install --no-build-isolation hosts/python), or set ORVANDEL_SOURCE_DIR")
    return SOURCE


def project_version():
    return (source_root() / "VERSION").read_text(encoding="utf-8").splitlines()[0].strip()


class BuildWithLibraries(build_py):
    """build_py, then the libraries into the package's build folder."""

    def run(self):
        super().run()
        build_dir = Path(self.get_finalized_command("build").build_temp).resolve() / "cmake"
        configure = ["cmake", "-S", str(source_root()), "-B", str(build_dir),
                     "-DCMAKE_BUILD_TYPE=Release", "-DORVANDEL_BUILD_TESTS=OFF",
                     "-DORVANDEL_BUILD_HOSTS=OFF", "-DORVANDEL_BUILD_EXAMPLES=OFF"]
        if shutil.which("ninja") and not (build_dir / "CMakeCache.txt").exists():
            configure += ["-G", "Ninja"]
        subprocess.run(configure, check=True)
        subprocess.run(["cmake", "--build", str(build_dir), "--target", "orvandel", "orvandel_parallel"],
                       check=True)
        package = Path(self.build_lib) / "orvandel"
        for name in LIBRARIES:
            # The file itself, not the development link to the versioned name.
            shutil.copyfile(build_dir / "src" / name, package / name)
            os.chmod(package / name, 0o755)


class BinaryDistribution(Distribution):
    """A wheel for one platform: the package holds compiled libraries."""

    def has_ext_modules(self):
        return True


setup(version=project_version(), cmdclass={"build_py": BuildWithLibraries},
      distclass=BinaryDistribution)
