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


# orvandel_progress: (context, done, total) -> non-zero to stop. A ctypes
# callback holds the GIL only while it runs.
progress_function = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_longlong,
                                     ctypes.c_longlong)


class Degenerate(ctypes.Structure):
    """orvandel_degenerate: counts among the pairs of a result."""

    _fields_ = [("nan", ctypes.c_longlong), ("infinite", ctypes.c_longlong),
                ("outside", ctypes.c_longlong)]


class PlanFacts(ctypes.Structure):
    """orvandel_plan_facts."""

    _fields_ = [(name, ctypes.c_int) for name in ("measure", "method", "scale", "n", "m")]


def _declare_parallel(library):
    c_int, c_size, c_void_p = ctypes.c_int, ctypes.c_size_t, ctypes.c_void_p
    size_p = ctypes.POINTER(c_size)
    # Plans: a table prepared once, as bytes that can travel and be swept anywhere.
    library.orvandel_plan_size.argtypes = [c_int, c_int, c_int, c_int, size_p]
    library.orvandel_plan_size.restype = c_int
    library.orvandel_plan_prepare.argtypes = [
        c_int, double_p, c_int, c_int, c_int, double_p, c_void_p, c_size, c_int]
    library.orvandel_plan_prepare.restype = c_int
    library.orvandel_plan_info.argtypes = [c_void_p, c_size, ctypes.POINTER(PlanFacts)]
    library.orvandel_plan_info.restype = c_int
    library.orvandel_plan_sweep.argtypes = [
        c_void_p, c_size, c_int, c_int, c_int, c_int, c_int, c_int, double_p,
        ctypes.c_longlong, c_size, c_int, progress_function, c_void_p]
    library.orvandel_plan_sweep.restype = c_int
    # The whole matrix of a table at once.
    library.orvandel_compute.argtypes = [
        c_int, double_p, c_int, c_int, c_int, double_p, c_int, double_p, c_size, c_int,
        progress_function, c_void_p]
    library.orvandel_compute.restype = c_int
    library.orvandel_count_degenerate.argtypes = [
        c_int, c_int, c_int, c_int, c_int, c_int, double_p, ctypes.c_longlong, c_size, c_int,
        ctypes.POINTER(Degenerate)]
    library.orvandel_count_degenerate.restype = c_int
    library.orvandel_kernel_set.argtypes = []
    library.orvandel_kernel_set.restype = ctypes.c_char_p
    # Each object's k nearest others from a plan, and the method a table takes.
    library.orvandel_plan_neighbors.argtypes = [
        c_void_p, c_size, c_int, c_int, c_int, c_int, ctypes.POINTER(ctypes.c_longlong), double_p,
        c_int, progress_function, c_void_p]
    library.orvandel_plan_neighbors.restype = c_int
    library.orvandel_gdm_method.argtypes = [double_p, c_int, c_int, c_int, double_p, int_p]
    library.orvandel_gdm_method.restype = c_int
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
    """Where the loaded libraries are, and the kernels the calls run:
    threads other than 1 run in parallel, and threads=None runs there when
    it is not None."""

    main: Path
    parallel: Optional[Path]
    # The instruction set of the kernels ("sse2", "avx2", "avx512", ...), as
    # the threaded library chose it for this processor; None without it.
    kernels: Optional[str] = None


def libraries():
    """The paths of liborvandel and liborvandel_parallel (None when it is not
    there), loading them if need be, and the kernel set the calls run."""
    main, parallel = main_library(), parallel_library()
    if parallel is None:
        return Libraries(Path(main._name).resolve(), None)
    return Libraries(Path(main._name).resolve(), Path(parallel._name).resolve(),
                     parallel.orvandel_kernel_set().decode("ascii"))
