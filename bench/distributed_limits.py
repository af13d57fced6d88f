"""orvandel.distributed on P single-threaded `dask worker` processes and a
`dask scheduler` process, against the threaded call with P threads in one
process, at equal cores: into numpy, and into Zarr (the threaded call's
matrix written by dask.array's to_zarr on P threads, the same chunks and
compressor), on an integer ordinal table (the whole-table shortcut) and on
a real table in the rounded mode.

    PYTHONPATH=hosts/python ORVANDEL_LIBRARY=build/release/src/liborvandel.so \\
        /usr/bin/python3 bench/distributed_limits.py [--n 20000] [--workers 6] [--scratch DIR]

Prints one LIMIT line a case for bench/limits.py: the Dask call's seconds,
the threaded call's, their ratio (threads / Dask: the share of the threaded
speed that Dask reaches) and the target; each the best of `repeats`
whole calls taken in turn, once every process is warm. The bits of the
numpy results are checked against the threaded call's.
"""

import argparse
import contextlib
import logging
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
from multiprocessing.pool import ThreadPool

import dask
import dask.array
import distributed
import numpy as np

import orvandel
import orvandel.distributed as od

M = 8
TARGETS = {"numpy": ">= 0.6", "Zarr": ">= 0.85"}


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


@contextlib.contextmanager
def cluster(workers, scratch):
    """A scheduler process and `workers` worker processes of one thread on
    loopback, ended by their ids."""
    port = free_port()
    address = f"tcp://127.0.0.1:{port}"
    log = open(os.path.join(scratch, "cluster.log"), "ab")
    common = ["--host", "127.0.0.1", "--dashboard-address", "127.0.0.1:0"]
    processes = [subprocess.Popen([sys.executable, "-m", "distributed.cli.dask_scheduler",
                                   "--port", str(port), "--no-show", *common],
                                  stdout=log, stderr=log, stdin=subprocess.DEVNULL)]
    try:
        deadline = time.monotonic() + 60
        while True:
            with contextlib.suppress(OSError), socket.create_connection(("127.0.0.1", port), 1):
                break
            if time.monotonic() > deadline:
                sys.exit("distributed_limits.py: the scheduler did not start")
            time.sleep(0.1)
        for _ in range(workers):
            processes.append(subprocess.Popen(
                [sys.executable, "-m", "distributed.cli.dask_worker", address, "--nthreads", "1",
                 "--no-nanny", "--memory-limit", "0", "--local-directory", scratch, *common],
                stdout=log, stderr=log, stdin=subprocess.DEVNULL))
        with distributed.Client(address, set_as_default=False, timeout=30) as client:
            client.wait_for_workers(workers, timeout=120)
            yield client
    finally:
        for process in reversed(processes):
            process.terminate()
            try:
                process.wait(timeout=20)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        log.close()


def seconds(call):
    start = time.perf_counter()
    result = call()
    return time.perf_counter() - start, result


def tables(n):
    rng = np.random.default_rng(2026)
    return {"ordinal integers (the shortcut)": (rng.integers(1, 8, size=(n, M)).astype(float),
                                                "ordinal", False),
            "rounded, real metric": (rng.normal(size=(n, M)), "metric", True)}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--n", type=int, default=20000)
    parser.add_argument("--workers", type=int, default=6)
    parser.add_argument("--repeats", type=int, default=3)
    parser.add_argument("--scratch", default=None, help="folder for the Zarr stores (default: a temporary one)")
    options = parser.parse_args()
    logging.getLogger("distributed").setLevel(logging.ERROR)
    scratch = tempfile.mkdtemp(prefix="orvandel-bench-dask-", dir=options.scratch)
    p, n = options.workers, options.n
    try:
        with cluster(p, scratch) as client:
            od.gdm(np.ones((50, 2)), client=client, progress=False)  # the workers load the library
            for name, (x, scale, rounded) in tables(n).items():
                def threaded():
                    return orvandel.gdm(x, scale, threads=p, rounded=rounded, progress=False)

                def spread(**options):
                    return od.gdm(x, scale, client=client, rounded=rounded, progress=False,
                                  **options)

                store = os.path.join(scratch, "dask.zarr")
                copy = os.path.join(scratch, "threads.zarr")
                best = {key: float("inf") for key in ("threads", "dask", "threads zarr", "dask zarr")}
                # A first round of each warms the processes' memory and libraries.
                for round_ in range(options.repeats + 1):
                    took, d = seconds(threaded)
                    best["threads"] = min(best["threads"], took) if round_ else best["threads"]
                    took, spread_d = seconds(spread)
                    if round_ == 0:
                        both_nan = np.isnan(d) & np.isnan(spread_d)
                        assert np.all((d.view(np.uint64) == spread_d.view(np.uint64)) | both_nan)
                    else:
                        best["dask"] = min(best["dask"], took)
                    del spread_d, d
                    took, z = seconds(lambda: spread(out=store, overwrite=True))
                    chunks = z.chunksize
                    if round_:
                        best["dask zarr"] = min(best["dask zarr"], took)
                    shutil.rmtree(copy, ignore_errors=True)

                    def threaded_into_zarr():
                        d = threaded()
                        with dask.config.set(pool=ThreadPool(p)):
                            dask.array.from_array(d, chunks=chunks).to_zarr(copy)

                    took, _ = seconds(threaded_into_zarr)
                    if round_:
                        best["threads zarr"] = min(best["threads zarr"], took)
                    shutil.rmtree(store, ignore_errors=True)
                for into, dask_key, threads_key in (("numpy", "dask", "threads"),
                                                    ("Zarr", "dask zarr", "threads zarr")):
                    case = f"orvandel.distributed into {into}, {name}, n={n}, {p} workers"
                    print("\t".join([
                        "LIMIT", "dask", case, f"{best[dask_key]:.6g}", "s",
                        f"{best[threads_key]:.6g}",
                        f"s ({p} threads{', then to_zarr' if into == 'Zarr' else ''})",
                        f"{best[threads_key] / best[dask_key]:.6g}", TARGETS[into]]), flush=True)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
