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


def python_host(options):
    """orvandel.gdm against orvandel_compute into np.empty, at one thread
    (pinned, as the kernels' one-core run) and at four."""
    here = os.path.dirname(os.path.abspath(__file__))
    library = os.path.join(os.path.abspath(options.build), "src", "liborvandel.so")
    environment = dict(os.environ, PYTHONPATH=os.path.join(here, "..", "hosts", "python"),
                       ORVANDEL_LIBRARY=library)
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


# Each section in turn; the hosts' sections go after the kernels'.
SECTIONS = [kernels_one_core, kernels_all_cores, python_host]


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
    options = parser.parse_args()
    rows = []
    for section in SECTIONS:
        rows += section(options)
    print_table(rows)


if __name__ == "__main__":
    main()
