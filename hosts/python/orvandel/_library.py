"""Finding and loading the shared libraries, with the routines' C types.

liborvandel (orvandel.dll on Windows): ORVANDEL_LIBRARY, else beside the
package's own files (where a wheel or pip install puts it). liborvandel_parallel,
optional: ORVANDEL_PARALLEL_LIBRARY, else beside liborvandel, else beside the
package. The variables are an override, for the developers' builds.
"""

import ctypes
import os
import sys
import threading
from importlib import resources
from pathlib import Path
from typing import NamedTuple, Optional

# The package's files on disk (an installed package, or its folder in the
# repository): ctypes loads a library by a path of the file system.
_PACKAGE_DIR = Path(os.fspath(resources.files(__package__))).resolve()
_MAIN_NAME = "orvandel.dll" if sys.platform == "win32" else "liborvandel.so"
_PARALLEL_NAME = "liborvandel_parallel.so"

double_p = ctypes.POINTER(ctypes.c_double)
int_p = ctypes.POINTER(ctypes.c_int)

_lock = threading.Lock()
_loaded = {}


def _main_path():
    configured = os.environ.get("ORVANDEL_LIBRARY")
    path = Path(configured) if configured else _PACKAGE_DIR / _MAIN_NAME
    if not path.is_file():
        raise OSError(
            f"orvandel: cannot find the library at {path}: build it and set "
            f"ORVANDEL_LIBRARY to the path of {_MAIN_NAME}, or place it beside {_PACKAGE_DIR}"
        )
    return path


def _parallel_path():
    configured = os.environ.get("ORVANDEL_PARALLEL_LIBRARY")
    if configured:
        return Path(configured)
    for folder in (_main_path().parent, _PACKAGE_DIR):
        if (folder / _PARALLEL_NAME).is_file():
            return folder / _PARALLEL_NAME
    return None


def _declare_main(library):
    library.fngdm.argtypes = [double_p, int_p, int_p, int_p, double_p, double_p]
    library.fngdm.restype = None
    library.fng2.argtypes = [double_p, int_p, double_p, int_p, double_p]
    library.fng2.restype = None
    library.fng3.argtypes = [double_p, int_p, int_p, double_p]
    library.fng3.restype = None
    # GDM_a has C++ linkage: resolved by its mangled name.
    gdm_a = getattr(library, "_Z5GDM_aiiiPdii")
    gdm_a.argtypes = [ctypes.c_int, ctypes.c_int, ctypes.c_int, double_p, ctypes.c_int, ctypes.c_int]
    gdm_a.restype = ctypes.c_double
    library.gdm_a = gdm_a
    return library


def _declare_parallel(library):
    c_int = ctypes.c_int
    library.orvandel_gdm_threaded.argtypes = [double_p, c_int, c_int, c_int, double_p, double_p, c_int]
    library.orvandel_gdm_threaded.restype = c_int
    library.orvandel_mismatch_threaded.argtypes = [double_p, c_int, c_int, double_p, c_int]
    library.orvandel_mismatch_threaded.restype = c_int
    # The pairs i < k alone, for condensed results of large tables.
    library.orvandel_gdm_condensed.argtypes = [double_p, c_int, c_int, c_int, double_p, double_p, c_int]
    library.orvandel_gdm_condensed.restype = c_int
    library.orvandel_mismatch_condensed.argtypes = [double_p, c_int, c_int, double_p, c_int]
    library.orvandel_mismatch_condensed.restype = c_int
    # Row ranges, for the bands of a call that shows its progress.
    library.orvandel_gdm_rows.argtypes = [double_p, c_int, c_int, c_int, double_p, c_int, c_int, double_p]
    library.orvandel_gdm_rows.restype = c_int
    library.orvandel_mismatch_rows.argtypes = [double_p, c_int, c_int, c_int, c_int, double_p]
    library.orvandel_mismatch_rows.restype = c_int
    # Blocks of one matrix, for orvandel.distributed.
    library.orvandel_gdm_self_sums.argtypes = [double_p, c_int, c_int, c_int, double_p, double_p, c_int]
    library.orvandel_gdm_self_sums.restype = c_int
    library.orvandel_gdm_block.argtypes = [
        double_p, c_int, c_int, c_int, double_p, double_p, c_int, c_int, c_int, c_int, double_p, c_int]
    library.orvandel_gdm_block.restype = c_int
    library.orvandel_mismatch_block.argtypes = [
        double_p, c_int, c_int, c_int, c_int, c_int, c_int, double_p, c_int]
    library.orvandel_mismatch_block.restype = c_int
    # Plans: a table prepared once, as bytes that travel to the workers.
    size_p = ctypes.POINTER(ctypes.c_size_t)
    # orvandel_plan_size and orvandel_plan_prepare take the measure first.
    library.orvandel_plan_size.argtypes = [c_int, c_int, c_int, c_int, size_p]
    library.orvandel_plan_size.restype = c_int
    library.orvandel_plan_prepare.argtypes = [
        c_int, double_p, c_int, c_int, c_int, double_p, ctypes.c_void_p, ctypes.c_size_t, c_int]
    library.orvandel_plan_prepare.restype = c_int
    library.orvandel_plan_sweep.argtypes = [
        ctypes.c_void_p, ctypes.c_size_t, c_int, c_int, c_int, c_int, c_int, c_int, double_p,
        ctypes.c_longlong, ctypes.c_size_t, c_int, ctypes.c_void_p, ctypes.c_void_p]
    library.orvandel_plan_sweep.restype = c_int
    library.orvandel_plan_block.argtypes = [
        ctypes.c_void_p, ctypes.c_size_t, c_int, c_int, c_int, c_int, double_p, c_int]
    library.orvandel_plan_block.restype = c_int
    # The correctly rounded mode.
    library.orvandel_gdm_rounded_threaded.argtypes = [
        double_p, c_int, c_int, c_int, double_p, double_p, c_int]
    library.orvandel_gdm_rounded_threaded.restype = c_int
    library.orvandel_gdm_rounded_block.argtypes = [
        double_p, c_int, c_int, c_int, double_p, c_int, c_int, c_int, c_int, double_p, c_int]
    library.orvandel_gdm_rounded_block.restype = c_int
    library.orvandel_plan_condensed_rows.argtypes = [
        ctypes.c_void_p, ctypes.c_size_t, c_int, c_int, double_p]
    library.orvandel_plan_condensed_rows.restype = c_int
    library.orvandel_mismatch_condensed_rows.argtypes = [double_p, c_int, c_int, c_int, c_int, double_p]
    library.orvandel_mismatch_condensed_rows.restype = c_int
    library.orvandel_gdm_rounded_condensed.argtypes = library.orvandel_gdm_rounded_threaded.argtypes
    library.orvandel_gdm_rounded_condensed.restype = c_int
    return library


def main_library():
    """liborvandel, loaded once per process."""
    with _lock:
        if "main" not in _loaded:
            _loaded["main"] = _declare_main(ctypes.CDLL(str(_main_path()), use_errno=True))
        return _loaded["main"]


def parallel_library():
    """liborvandel_parallel, or None when it is not there."""
    with _lock:
        if "parallel" not in _loaded:
            path = _parallel_path()
            _loaded["parallel"] = _declare_parallel(ctypes.CDLL(str(path))) if path else None
        return _loaded["parallel"]


class Libraries(NamedTuple):
    """Where the loaded libraries are: threads other than 1 run in parallel,
    and threads=None runs there when it is not None."""

    main: Path
    parallel: Optional[Path]


def libraries():
    """The paths of liborvandel and liborvandel_parallel (None when it is not
    there), loading them if need be."""
    main, parallel = main_library(), parallel_library()
    return Libraries(Path(main._name).resolve(),
                     Path(parallel._name).resolve() if parallel is not None else None)
