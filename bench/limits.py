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
import shutil
import subprocess
import sys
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


def r_library(options):
    """A library holding the R package: --r-library, or hosts/r installed
    into a temporary one (a minute or two of compiling)."""
    if options.r_library:
        return options.r_library
    import tempfile
    library = tempfile.mkdtemp(prefix="orvandel-r-")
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
    env = {**os.environ, "R_LIBS": r_library(options)}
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
SECTIONS = [kernels_one_core, kernels_all_cores, r_host]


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
