"""orvandel.distributed on an integer ordinal table (the whole-table shortcut)
against orvandel_gdm_threaded: a LocalCluster of P single-threaded workers
at n = 20,000 into numpy, the threaded entry with P threads at the same n,
and optionally (--zarr DIR) a run at n = 50,000 into a Zarr store there,
which covers the whole matrix (about 20 GB of disk).

    PYTHONPATH=hosts/python ORVANDEL_LIBRARY=build/release/src/liborvandel.so \\
        /usr/bin/python3 bench/distributed_shortcut.py [P] [--zarr DIR]

Wall-clock time of whole calls, and cells per second (n*n per matrix). The
Dask figures include preparing the plan (one task), sending it to the
workers and gathering or storing the matrix.
"""

import argparse
import logging
import os
import tempfile
import time

import distributed
import numpy as np

import orvandel
import orvandel.distributed as od

M = 8


def table(n, seed):
    return np.random.default_rng(seed).integers(1, 8, size=(n, M)).astype(np.float64)


def timed(call):
    start = time.perf_counter()
    result = call()
    return result, time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("workers", nargs="?", type=int, default=8)
    parser.add_argument("--zarr", help="directory for the n = 50,000 store")
    args = parser.parse_args()
    p = args.workers
    x = table(20000, 2026)
    threaded, t_threads = timed(lambda: orvandel.gdm(x, "ordinal", threads=p))
    print(f"n=20000 orvandel_gdm_threaded, {p} threads: {t_threads:.2f} s, "
          f"{x.shape[0] ** 2 / t_threads / 1e9:.2f} Gcell/s", flush=True)
    with tempfile.TemporaryDirectory(prefix="orvandel-bench-") as scratch, \
            distributed.LocalCluster(n_workers=p, threads_per_worker=1, processes=True,
                                     dashboard_address=":0", local_directory=scratch,
                                     silence_logs=logging.ERROR) as cluster, \
            distributed.Client(cluster) as client:
        client.wait_for_workers(p, timeout=60)
        od.gdm(x[:50], "ordinal", client=client, progress=False)  # workers load the library
        result, t_dask = timed(lambda: od.gdm(x, "ordinal", client=client, progress=False))
        assert np.array_equal(result.view(np.uint64), threaded.view(np.uint64))
        del result, threaded
        print(f"n=20000 orvandel.distributed, {p} workers: {t_dask:.2f} s, "
              f"{x.shape[0] ** 2 / t_dask / 1e9:.2f} Gcell/s (same bits)", flush=True)
        if args.zarr:
            big = table(50000, 2027)
            store = os.path.join(args.zarr, "orvandel-bench-50000.zarr")
            z, t_zarr = timed(lambda: od.gdm(big, "ordinal", client=client, out=store,
                                             overwrite=True, progress=False))
            print(f"n=50000 orvandel.distributed into Zarr, {p} workers: {t_zarr:.2f} s, "
                  f"{big.shape[0] ** 2 / t_zarr / 1e9:.2f} Gcell/s", flush=True)


if __name__ == "__main__":
    main()
