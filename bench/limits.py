#!/usr/bin/env python3
"""Every path's speed beside the limit of the machine at hand, in one run.

    python3 bench/limits.py [--build build/release] [--core 13] [--n 20000]

Runs the kernel sections of orvandel_limits twice, pinned to one core
(taskset) and on all cores, then every host section listed in SECTIONS,
and prints one table: what was measured, the ceiling it is taken against
(probes measured in the same run), their ratio and the target.

A host section is a function (options) -> list of Row, appended to
SECTIONS; it measures its host against the bare library call in the same
run, as the kernel sections measure the kernels against the probes.
"""

import argparse
import os
import pty
import shlex
import shutil
import subprocess
import sys
import tempfile
import threading
import time
from dataclasses import dataclass


@dataclass
class Row:
    section: str
    case: str
    value: float
    unit: str
    ceiling: float
    ceiling_unit: str
    ratio: float
    target: str
    where: str


def limits_program(options):
    path = os.path.join(options.build, "bench", "orvandel_limits")
    if not os.access(path, os.X_OK):
        sys.exit(f"limits.py: no {path}: configure with -DORVANDEL_BUILD_BENCH=ON and build it")
    return path


def parse(output, where):
    rows = []
    for line in output.splitlines():
        fields = line.split("\t")
        if len(fields) != 9 or fields[0] != "LIMIT":
            continue
        _, section, case, value, unit, ceiling, ceiling_unit, ratio, target = fields
        rows.append(Row(section, case, float(value), unit, float(ceiling), ceiling_unit,
                        float(ratio), target, where))
    return rows


def run_limits(options, extra, where, pin):
    command = [limits_program(options), f"--n={options.n}", f"--literal-n={options.literal_n}"]
    command += extra
    if pin is not None:
        if shutil.which("taskset") is None:
            sys.exit("limits.py: taskset (util-linux) is needed to pin the one-core run")
        command = ["taskset", "-c", str(pin)] + command
    print("running:", " ".join(command), file=sys.stderr, flush=True)
    done = subprocess.run(command, capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"limits.py: {' '.join(command)} failed:\n{done.stderr}")
    return parse(done.stdout, where)


def kernels_one_core(options):
    return run_limits(options, [], f"core {options.core}", options.core)


def kernels_all_cores(options):
    cores = os.cpu_count() or 1
    return run_limits(options, [f"--threads={cores}", "--sections=literal,shortcut,rounded"],
                      f"{cores} cores", None)


# ------------------------------------------------------------ the tool

def _best_of(runs, *measures):
    """The shortest of `runs` wall times of each measure(), in seconds, the
    measures taken in turn within each round: the machine is shared, and a
    run is slowed by others, never sped up."""
    best = [float("inf")] * len(measures)
    for _ in range(runs):
        for k, measure in enumerate(measures):
            best[k] = min(best[k], measure())
    return best


def _wall(command, **options):
    start = time.perf_counter()
    subprocess.run(command, check=True, **options)
    return time.perf_counter() - start


def _pipe_floor(total):
    """Writes `total` bytes from memory into a pipe widened as the tool
    widens it, to `cat > /dev/null`, as fast as the pipe takes them."""
    writer = (
        "import fcntl, os, sys\n"
        "try:\n    fcntl.fcntl(1, 1031, 1 << 20)\nexcept OSError:\n    pass\n"
        "block = memoryview(b'0.123456789012345,' * 58255)\n"
        f"left = {total}\n"
        "while left > 0:\n    left -= os.write(1, block[:min(left, len(block))])\n")
    return _wall(["bash", "-c", f"{shlex.quote(sys.executable)} -c {shlex.quote(writer)} | cat > /dev/null"])


def _with_terminal_stderr(command):
    """The wall time of command with standard error on a pseudo-terminal
    (the progress bar drawn), its output read and dropped."""
    controller, terminal = pty.openpty()
    reader = threading.Thread(target=lambda: _drain(controller))
    reader.start()
    try:
        seconds = _wall(command, stdout=subprocess.DEVNULL, stderr=terminal)
    finally:
        os.close(terminal)
        reader.join()
        os.close(controller)
    return seconds


def _drain(fd):
    try:
        while os.read(fd, 65536):
            pass
    except OSError:  # the terminal's far end closed
        pass


def _library_call(library, x, measure, threads):
    """Seconds of one orvandel_compute of the square matrix into fresh,
    untouched memory, the bare C entry as a host would call it."""
    import ctypes
    import numpy as np
    n, m = x.shape
    values = np.asfortranarray(x)
    weights = np.ones(m)
    out = np.empty((n, n), order="F")  # fresh pages: the library's threads touch them first
    double_p = ctypes.POINTER(ctypes.c_double)
    start = time.perf_counter()
    status = library.orvandel_compute(
        measure, values.ctypes.data_as(double_p), n, m, 1, weights.ctypes.data_as(double_p), 1,
        out.ctypes.data_as(double_p), ctypes.c_size_t(n * n), threads, None, None)
    seconds = time.perf_counter() - start
    assert status == 0, status
    return seconds


def cli_tool(options):
    """The command-line tool against what it cannot go below on this
    machine: CSV to a pipe against writing the same bytes to the pipe; npy
    to a new file against the library call plus writing the same bytes to
    a new file (O_DIRECT and fsync, as the tool does); the progress bar
    against the same run without it."""
    import ctypes
    import numpy as np
    tool = os.path.join(options.build, "hosts", "cli", "orvandel")
    library_path = os.path.join(options.build, "src", "liborvandel_parallel.so")
    if not os.access(tool, os.X_OK) or not os.path.exists(library_path):
        print(f"limits.py: no {tool} or {library_path}: the tool's section is left out", file=sys.stderr)
        return []
    library = ctypes.CDLL(library_path)
    cores = os.cpu_count() or 1
    where = f"{cores} cores"
    rows = []
    runs = 3
    n = options.n
    scratch = tempfile.mkdtemp(prefix="orvandel-limits-cli.")
    try:
        rng = np.random.default_rng(1)
        real = rng.normal(size=(n, 8)) * 3 + 1
        data = os.path.join(scratch, "real.csv")
        np.savetxt(data, real, delimiter=",", fmt="%.17g")
        print("running: the tool, CSV and npy", file=sys.stderr, flush=True)
        rounded = [tool, "gdm", "--scale", "metric", "--rounded", data]
        shell = " ".join(map(shlex.quote, rounded))
        text_bytes = int(subprocess.run(["bash", "-c", shell + " -o - | wc -c"], check=True,
                                        capture_output=True, text=True).stdout)
        csv_pipe, floor = _best_of(runs, lambda: _wall(["bash", "-c", shell + " -o - | cat > /dev/null"]),
                                   lambda: _pipe_floor(text_bytes))
        rows.append(Row("cli", f"csv to a pipe, rounded n={n} m=8 ({text_bytes / 1e9:.1f} GB)", csv_pipe, "s",
                        floor, "s pipe", csv_pipe / floor, "<= 3", where))

        out = os.path.join(scratch, "out.npy")
        dd_file = os.path.join(scratch, "dd.bin")
        npy_bytes = 8 * n * n + 128

        def npy_file():
            if os.path.exists(out):
                os.remove(out)
            return _wall([*rounded, "-o", out])

        def write_alone():
            if os.path.exists(dd_file):
                os.remove(dd_file)
            return _wall(["dd", "if=/dev/zero", f"of={dd_file}", "bs=4M", f"count={-(-npy_bytes // (4 << 20))}",
                          "oflag=direct", "conv=fsync", "status=none"])

        npy, call, write = _best_of(runs, npy_file, lambda: _library_call(library, real, 2, 0), write_alone)
        for path in (out, dd_file):
            os.remove(path)
        rows.append(Row("cli", f"npy to a new file, rounded n={n} m=8", npy, "s", call + write,
                        "s call+write", npy / (call + write), "<= 1.15", where))
        rows.append(Row("cli", "  of which the library call / the write", call, "s", write, "s",
                        call / write, "", where))

        print("running: the tool, the progress bar", file=sys.stderr, flush=True)
        bar_n = 8000
        likert = os.path.join(scratch, "likert.csv")
        np.savetxt(likert, rng.integers(1, 6, (bar_n, 8)), delimiter=",", fmt="%d")
        np.savetxt(data, real[:bar_n], delimiter=",", fmt="%.17g")
        for case, flags, table in (("shortcut ordinal", ["--scale", "ordinal"], likert),
                                   ("rounded metric", ["--scale", "metric", "--rounded"], data)):
            command = [tool, "gdm", *flags, "--format", "npy", "-o", "/dev/null", table]
            quiet, bar = _best_of(runs, lambda: _wall([*command, "--quiet"], stderr=subprocess.DEVNULL),
                                  lambda: _with_terminal_stderr(command))
            rows.append(Row("cli", f"progress bar, {case} n={bar_n} m=8", bar, "s", quiet, "s no bar",
                            bar / quiet, "", where))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    return rows


# ------------------------------------------------------------ the Python package

def _python_environment(options):
    here = os.path.dirname(os.path.abspath(__file__))
    library = os.path.join(os.path.abspath(options.build), "src", "liborvandel.so")
    return here, dict(os.environ, PYTHONPATH=os.path.join(here, "..", "hosts", "python"),
                      ORVANDEL_LIBRARY=library)


def python_host(options):
    """orvandel.gdm against orvandel_compute into np.empty, at one thread
    (pinned, as the kernels' one-core run) and at four."""
    here, environment = _python_environment(options)
    rows = []
    for threads, pin in ((1, options.core), (4, None)):
        command = ["/usr/bin/python3", os.path.join(here, "python_host.py"), f"--n={options.n}",
                   f"--threads={threads}"]
        if pin is not None and shutil.which("taskset") is not None:
            command = ["taskset", "-c", str(pin)] + command
        print("running:", " ".join(command), file=sys.stderr, flush=True)
        done = subprocess.run(command, capture_output=True, text=True, env=environment)
        if done.returncode != 0:
            sys.exit(f"limits.py: {' '.join(command)} failed:\n{done.stderr}")
        rows += parse(done.stdout, f"core {pin}" if pin is not None else f"{threads} threads")
    return rows


def dask_host(options):
    """orvandel.distributed on scheduler and worker processes against the
    threaded call at equal cores, into numpy and into Zarr."""
    here, environment = _python_environment(options)
    workers = min(6, max(1, (os.cpu_count() or 1) // 2))
    command = ["/usr/bin/python3", os.path.join(here, "distributed_limits.py"), f"--n={options.n}",
               f"--workers={workers}"]
    print("running:", " ".join(command), file=sys.stderr, flush=True)
    done = subprocess.run(command, capture_output=True, text=True, env=environment)
    if done.returncode != 0:
        sys.exit(f"limits.py: {' '.join(command)} failed:\n{done.stderr}")
    return parse(done.stdout, f"{workers} workers")


# ------------------------------------------------------------ the R package

def r_library(options, library):
    """A library holding the R package: --r-library, or hosts/r installed
    into the temporary folder `library` (a minute or two of compiling)."""
    if options.r_library:
        return options.r_library
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    print(f"installing hosts/r into {library}", file=sys.stderr, flush=True)
    env = {**os.environ, "MAKEFLAGS": f"-j{min(os.cpu_count() or 1, 6)}"}
    done = subprocess.run(["R", "CMD", "INSTALL", "--no-test-load", "--clean", "-l", library,
                           os.path.join(root, "hosts", "r")], capture_output=True, text=True, env=env)
    if done.returncode != 0:
        sys.exit(f"limits.py: R CMD INSTALL hosts/r failed:\n{done.stdout[-2000:]}{done.stderr[-2000:]}")
    return library


def r_host(options):
    """gdm() and mismatch() against their bare .Call at n = 5000 on 1 and 4
    threads, and the peak memory of one call at --n against a process that
    only allocates the dist it returns."""
    if shutil.which("Rscript") is None:
        print("limits.py: no Rscript: the R section is skipped", file=sys.stderr)
        return []
    scratch = tempfile.mkdtemp(prefix="orvandel-limits-r.")
    try:
        return _r_host_rows(options, r_library(options, scratch))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def _r_host_rows(options, library):
    env = {**os.environ, "R_LIBS": library}
    script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "r_host.R")

    def rscript(*arguments):
        command = ["Rscript", script, *map(str, arguments)]
        print("running:", " ".join(command), file=sys.stderr, flush=True)
        done = subprocess.run(command, capture_output=True, text=True, env=env)
        if done.returncode != 0:
            sys.exit(f"limits.py: {' '.join(command)} failed:\n{done.stderr}")
        return done.stdout

    rows = []
    for threads in (1, 4):
        rows += parse(rscript("time", 5000, threads), "R")
    peaks = {}
    for what in ("dist", "gdm", "mismatch"):
        line = next(line for line in rscript("peak", options.n, what).splitlines() if line.startswith("PEAK\t"))
        peaks[what] = float(line.split("\t")[1])
    for what, case in (("gdm", "gdm ordinal (Likert)"), ("mismatch", "mismatch")):
        rows.append(Row("R host", f"peak memory, {case} n={options.n} m=8", peaks[what], "MB",
                        peaks["dist"], "MB dist alone", peaks[what] / peaks["dist"], "<= 1.1", "R"))
    return rows


# Each section in turn; the hosts' sections go after the kernels'.
SECTIONS = [kernels_one_core, kernels_all_cores, cli_tool, python_host, dask_host, r_host]


def print_table(rows):
    headers = ["where", "section", "case", "measured", "ceiling", "ratio", "target"]
    cells = []
    for r in rows:
        ceiling = f"{r.ceiling:.4g} {r.ceiling_unit}" if r.ceiling_unit else ""
        ratio = f"{r.ratio:.2f}" if r.ceiling_unit else ""
        met = ""
        if r.target and r.ceiling_unit:
            op, bound = r.target.split()
            ok = r.ratio >= float(bound) if op == ">=" else r.ratio <= float(bound)
            met = " (met)" if ok else " (not met)"
        cells.append([r.where, r.section, r.case, f"{r.value:.4g} {r.unit}", ceiling, ratio,
                      r.target + met])
    widths = [max(len(h), *(len(c[i]) for c in cells)) if cells else len(h)
              for i, h in enumerate(headers)]
    line = "  ".join(h.ljust(w) for h, w in zip(headers, widths))
    print(line)
    print("-" * len(line))
    for c in cells:
        print("  ".join(v.ljust(w) for v, w in zip(c, widths)))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build/release", help="the build tree (default %(default)s)")
    parser.add_argument("--core", type=int, default=max((os.cpu_count() or 1) - 2, 0),
                        help="the core of the one-core run (default: the next to last)")
    parser.add_argument("--n", type=int, default=20000,
                        help="objects of the closing, shortcut and rounded cases (default %(default)s)")
    parser.add_argument("--literal-n", type=int, default=1000,
                        help="objects of the literal cases (default %(default)s)")
    parser.add_argument("--r-library", help="an R library holding the package (default: hosts/r "
                        "installed into a temporary one)")
    parser.add_argument("--only", help="the sections to run, by name, comma-separated "
                        f"({', '.join(s.__name__ for s in SECTIONS)})")
    options = parser.parse_args()
    chosen = SECTIONS
    if options.only:
        names = options.only.split(",")
        unknown = set(names) - {s.__name__ for s in SECTIONS}
        if unknown:
            parser.error(f"no section {', '.join(sorted(unknown))}")
        chosen = [s for s in SECTIONS if s.__name__ in names]
    rows = []
    for section in chosen:
        rows += section(options)
    print_table(rows)


if __name__ == "__main__":
    main()
