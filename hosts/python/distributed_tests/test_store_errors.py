"""Errors of a store that say what happened and where: two jobs taking one
path at once, a full file system, a worker that writes into a copy of the
store. On scheduler and worker processes, ended by their process ids."""

import concurrent.futures
import re
import subprocess
import threading

import distributed
import numpy as np
import pytest

import orvandel
import orvandel.distributed as od
from clusters import RECONNECT, WAIT, cluster, end, log_file, same_bits, start_worker, wait_for


def table(n, m, seed):
    return np.random.default_rng(seed).normal(size=(n, m))


def test_of_two_jobs_replacing_one_store_at_once_the_loser_is_told_another_took_it(tmp_path):
    tables = [table(600, 4, 1), table(600, 4, 2)]
    with cluster("processes") as (client, processes):
        with distributed.Client(processes.address, set_as_default=False,
                                timeout=RECONNECT) as other:
            clients = [client, other]
            pool = concurrent.futures.ThreadPoolExecutor(2)
            try:
                for round in range(4):
                    path = tmp_path / f"d{round}.zarr"
                    start = threading.Barrier(2)

                    def call(i):
                        start.wait(WAIT)
                        return od.gdm(tables[i], client=clients[i], out=path, block=50,
                                      overwrite=True, progress=False)

                    calls = [pool.submit(call, i) for i in range(2)]
                    won = []
                    for i, job in enumerate(calls):
                        try:
                            job.result(timeout=WAIT)
                            won.append(i)
                        except od.StoreError as error:
                            assert re.match(f"another job took the store at out = "
                                            f"{re.escape(str(path))}", str(error)), error
                    assert won
                    stored = od.open_matrix(path, verify="digests").compute()
                    assert any(same_bits(orvandel.gdm(tables[i]), stored) for i in won)
            finally:
                pool.shutdown(wait=False)
    # Nothing of either job is left beside the stores.
    assert sorted(entry.name for entry in tmp_path.iterdir()) == [f"d{r}.zarr" for r in range(4)]


def _run(command):
    try:
        return subprocess.run(command, capture_output=True, timeout=WAIT).returncode == 0
    except OSError:
        return False


@pytest.fixture
def small_file_system(tmp_path):
    """A file system of 1 MiB at a path every process here sees."""
    folder = tmp_path / "small"
    folder.mkdir()
    if not _run(["mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", str(folder)]):
        pytest.skip("needs to mount a tmpfs (root, outside a container that forbids it)")
    try:
        yield folder
    finally:
        if not _run(["umount", str(folder)]):
            _run(["umount", "-l", str(folder)])


def test_a_full_file_system_names_the_worker_and_the_store_and_resumes(small_file_system):
    x = table(600, 4, 3)  # 2.9 MB of chunks
    path = small_file_system / "d.zarr"
    with cluster("processes", workers=2) as (client, _):
        with pytest.raises(OSError, match=f"worker tcp://127\\.0\\.0\\.1:\\d+ cannot write .* "
                                          f"into out = {re.escape(str(path))}: No space left "
                                          f"on device") as full:
            od.gdm(x, client=client, out=path, block=50, progress=False)
        assert full.value.errno == 28
        with pytest.raises(od.StoreError, match="incomplete"):
            od.open_matrix(path)
        # Room again: the job goes on where it stopped.
        assert _run(["mount", "-o", "remount,size=8m", str(small_file_system)])
        view = od.gdm(x, client=client, out=path, block=50, resume=True, progress=False)
        assert same_bits(orvandel.gdm(x), view.compute())


def _overlays(folder):
    for name in ("lower", "upper", "work"):
        (folder / name).mkdir(parents=True)
    return _run(["unshare", "--mount", "sh", "-c",
                 f"mount -t overlay overlay -o lowerdir={folder}/lower,upperdir={folder}/upper,"
                 f"workdir={folder}/work {folder}/lower"])


def test_a_worker_writing_into_a_copy_of_the_store_is_named(tmp_path):
    if not _overlays(tmp_path / "probe"):
        pytest.skip("needs mount namespaces and overlay mounts (unshare --mount)")
    # The worker sees the client's files, but what it writes stays in a
    # layer of its own: a copy of the store that only it sees.
    shared, upper, work = (tmp_path / name for name in ("shared", "upper", "work"))
    for folder in (shared, upper, work):
        folder.mkdir()
    copying = ["unshare", "--mount", "sh", "-c",
               f'mount -t overlay overlay -o lowerdir={shared},upperdir={upper},workdir={work} '
               f'"{shared}" && exec "$0" "$@"']
    with cluster("processes", workers=1) as (client, _):
        good = set(client.scheduler_info()["workers"])
        log = log_file(f"copy-{tmp_path.name}")
        worker = start_worker(client.scheduler.address, log, prefix=copying)
        try:
            (copy,) = wait_for(lambda: set(client.scheduler_info()["workers"]) - good,
                               "the worker to join")
            path = shared / "d.zarr"
            with pytest.raises(od.StoreError, match=f"out = {re.escape(str(path))}: worker "
                                                    f"{re.escape(copy)} confirmed task \\d+ .* "
                                                    f"writes into another copy of the store"):
                od.gdm(table(600, 4, 4), client=client, out=path, block=50, progress=False)
        finally:
            end(worker)
            log.close()
    with pytest.raises(od.StoreError, match="incomplete"):
        od.open_matrix(shared / "d.zarr")
