"""One distance matrix over a Dask cluster, with the bits of orvandel.gdm.

    from distributed import Client
    import orvandel.distributed

    client = Client("tcp://scheduler:8786")
    d = orvandel.distributed.gdm(x, "metric", client=client)              # numpy
    z = orvandel.distributed.gdm(x, client=client, out="/shared/d.zarr")  # dask.array over Zarr

Every job has an identity. The table's plan (one task: the method chosen
from the data, the n self-sums, and the whole-table shortcut's records or
the table itself, or for gdm(rounded=True) the rounded mode's terms, as
bytes; for the mismatch, the table, whose plan each worker makes) goes to
each worker once, as a worker
plugin named by the job (so no block task depends on data that a lost
worker could take with it, and the leftovers of a client that died can be
found and removed: cleanup()); the upper triangle of the matrix
is cut into square blocks of about equal work (the blocks on the diagonal
are triangles: two of them make one task), and each task sweeps its blocks
over the plan through liborvandel_parallel (orvandel_plan_sweep into its
block layout), on one thread: integer tables take the shortcut on the
cluster, with the bits of one machine. A block under way stops within about
0.1 s of its task's cancel or its worker's closing (the library's progress
callback asks). A worker thus holds the plan and its block, never the
matrix, and n is bounded only by n x m <= 2^31 - 1. The result is either a
numpy array, which the workers on the client's machine sweep straight into
(bands of rows, in a file of /dev/shm without a name, which they open
through the client's descriptor) and the others send back, or a Zarr
store, written mirrored, with 0 on the diagonal. Every cell
holds the bits that orvandel.gdm / orvandel.mismatch give (any NaN for NaN).

Before the first block every worker is checked (the package's version, the
library, zarr and the store for out=), and so is every worker that joins
later; an unfit worker stops the job with an error naming it. Every task's
result is checked: a block that did not compute (the scheduler lost, the
task cancelled) is an error, never a hole in the matrix. Every call to the
workers waits a bounded time, and a job whose tasks stop ending (a worker
stopped, say) removes the workers that hold them and do not answer, then,
if that does not help, stops with an error naming the workers
(stall_timeout).

The workers load the library as this package does anywhere:
ORVANDEL_PARALLEL_LIBRARY, else beside liborvandel (ORVANDEL_LIBRARY), else
beside the package, so those variables (and PYTHONPATH, if the package is not
installed) must be set where the workers start; a LocalCluster's worker
processes inherit them from the client's process. The scheduler needs
neither.

A Zarr store is never marked complete when it is not. It is a Zarr group
whose attribute "orvandel" names the job that owns it and holds
{"complete": false, ...} until every task of that job has confirmed its
blocks; the matrix is the group's array named by the job, which only that
job's tasks write (they check the owner before each write). Each task's
confirmation holds the size and digest of every chunk it wrote. A call that
fails raises and leaves the store incomplete with the error; resume=True
continues it, computing only the tasks whose chunks are as they confirmed
them. open_matrix() refuses a store that is not complete or whose chunks are
not as confirmed. An existing store is replaced only with overwrite=True.
"""

from ._distributed_cluster import SchedulerLost, WorkerError
from ._distributed_matrix import StoredMatrix, cleanup, gdm, mismatch, open_matrix
from ._distributed_neighbours import neighbors
from ._distributed_store import StoreError

__all__ = ["SchedulerLost", "StoreError", "StoredMatrix", "WorkerError", "cleanup", "gdm",
           "mismatch", "neighbors", "open_matrix"]
