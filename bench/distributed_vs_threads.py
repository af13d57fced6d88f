"""orvandel.distributed on a LocalCluster of P single-threaded worker
processes against orvandel_gdm_threaded with P threads in one process, and
the scaling from 1 to P workers: n = 3000, m = 8, real-valued metric data.

    PYTHONPATH=hosts/python ORVANDEL_LIBRARY=build/release/src/liborvandel.so \\
        /usr/bin/python3 bench/distributed_vs_threads.py [P]

Wall-clock time of whole calls (best of a few), in Gterm/s: a term is one l
in one variable for one pair, m*n*(n-1)^2/2 per matrix. The Dask figures
include scattering the table, the self-sums task and gathering the matrix
into numpy; each cluster is started and warmed up before it is timed.
"""

import logging
import sys
import tempfile

import distributed
import numpy as np

import orvandel
import orvandel.distributed as od
from timing import best_seconds

N, M = 3000, 8
TERMS = M * N * (N - 1) ** 2 / 2


def main():
    most = int(sys.argv[1]) if len(sys.argv) > 1 else 8
    counts = sorted({p for p in (1, 2, 4, 8, 12, 16) if p <= most} | {most})
    x = np.random.default_rng(2026).normal(size=(N, M))
    expected = orvandel.gdm(x, "metric", threads=1)
    rows = []
    for p in counts:
        threads = best_seconds(lambda: orvandel.gdm(x, "metric", threads=p), 3)
        with tempfile.TemporaryDirectory(prefix="orvandel-bench-") as scratch, \
                distributed.LocalCluster(n_workers=p, threads_per_worker=1, processes=True,
                                         dashboard_address=":0", local_directory=scratch,
                                         silence_logs=logging.ERROR) as cluster, \
                distributed.Client(cluster) as client:
            client.wait_for_workers(p, timeout=60)
            od.gdm(x[:50], client=client, progress=False)  # workers load the library
            dask = {}
            for block in (None, 250):
                result = od.gdm(x, client=client, block=block, progress=False)
                both_nan = np.isnan(result) & np.isnan(expected)
                assert np.all((result.view(np.uint64) == expected.view(np.uint64)) | both_nan)
                dask[block] = best_seconds(
                    lambda: od.gdm(x, client=client, block=block, progress=False), 2)
        rows.append((p, threads, dask[None], dask[250]))
        print(f"P={p}: threads {threads:.2f} s, dask (chosen block) {dask[None]:.2f} s, "
              f"dask (block 250) {dask[250]:.2f} s", flush=True)

    def rate(seconds):
        return f"{TERMS / seconds / 1e9:.1f}"

    print()
    print("| P | " + " | ".join(str(p) for p, *_ in rows) + " |")
    print("|---|" + "---|" * len(rows))
    print("| `orvandel_gdm_threaded`, P threads, Gterm/s | "
          + " | ".join(rate(t) for _, t, _, _ in rows) + " |")
    print("| Dask, P workers, block chosen, Gterm/s | "
          + " | ".join(rate(d) for _, _, d, _ in rows) + " |")
    print("| Dask, P workers, block 250, Gterm/s | "
          + " | ".join(rate(d) for _, _, _, d in rows) + " |")
    first = rows[0]
    print("| speed-up, threads | " + " | ".join(f"{first[1] / t:.2f}" for _, t, _, _ in rows) + " |")
    print("| speed-up, Dask, block chosen | "
          + " | ".join(f"{first[2] / d:.2f}" for _, _, d, _ in rows) + " |")
    print("| speed-up, Dask, block 250 | "
          + " | ".join(f"{first[3] / d:.2f}" for _, _, _, d in rows) + " |")


if __name__ == "__main__":
    main()
