"""The package's version.

An installed package (a wheel, or pip install) has it in its metadata,
written at build time from the project's VERSION file, the one source of the
version (CMake's project version and `orvandel --version` come from it too).
The developers' way, the package imported from its folder in the
repository with PYTHONPATH, has no metadata of its own: there the first line
of the VERSION file is read, beside the package's own files first (where a
copy of the package placed elsewhere keeps it, beside liborvandel.so), then
at the root of the source tree the package lives in (hosts/python/orvandel).
A copy without either reports "unknown" rather than a version it cannot
vouch for.
"""

from importlib import metadata
from pathlib import Path

_PACKAGE_DIR = Path(__file__).resolve().parent
_SOURCE_ROOT = _PACKAGE_DIR.parents[2] if len(_PACKAGE_DIR.parents) > 2 else None


def _installed_version():
    """The metadata's version when it describes these very files (not an
    installed copy elsewhere, while this one came by PYTHONPATH)."""
    try:
        distribution = metadata.distribution("orvandel")
    except metadata.PackageNotFoundError:
        return None
    located = Path(distribution.locate_file("orvandel/__init__.py"))
    try:
        if located.resolve() == (_PACKAGE_DIR / "__init__.py"):
            return distribution.version
    except OSError:
        pass
    return None


def _candidates():
    yield _PACKAGE_DIR / "VERSION"
    # Only the orvandel source tree's own VERSION: a copy of the package two
    # folders down from some other project's VERSION must not take that one.
    if _SOURCE_ROOT is not None and (_SOURCE_ROOT / "include" / "orvandel.h").is_file():
        yield _SOURCE_ROOT / "VERSION"


def read_version():
    installed = _installed_version()
    if installed:
        return installed
    for path in _candidates():
        if path.is_file():
            lines = path.read_text(encoding="utf-8").splitlines()
            if lines and lines[0].strip():
                return lines[0].strip()
    return "unknown"
