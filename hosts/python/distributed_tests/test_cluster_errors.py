"""No silent hang and errors that say what happened: no workers, a scheduler
that cannot be reached, a worker unfit for the job (now or joining later), a
store the workers cannot reach; each on a LocalCluster and on scheduler and
worker processes."""

import concurrent.futures
import contextlib
import shutil
import socket
import subprocess
import threading
from pathlib import Path

import dask
import numpy as np
import pytest

import orvandel
import orvandel.distributed as od
from clusters import KINDS, WAIT, cluster, end, log_file, start_worker, wait_for
from gates import Gate

ADDRESS = r"tcp://127\.0\.0\.1:\d+"
PACKAGE = Path(orvandel.__file__).resolve().parent


def table(n, m, seed=1):
    return np.random.default_rng(seed).normal(size=(n, m))


@pytest.mark.parametrize("kind", KINDS)
def test_a_scheduler_without_workers_is_an_error_after_the_wait(kind, capsys):
    with cluster(kind, workers=0) as (client, _):
        pool = concurrent.futures.ThreadPoolExecutor(1)
        try:
            job = pool.submit(od.gdm, table(20, 2), client=client, wait_for_workers=1)
            with pytest.raises(TimeoutError, match=f"no worker joined the Dask scheduler at "
                                                   f"{ADDRESS} within 1 s"):
                job.result(timeout=WAIT)
        finally:
            pool.shutdown(wait=False)
    assert "waiting up to 1 s for a worker" in capsys.readouterr().err


@pytest.mark.parametrize("name", ["wait_for_workers", "stall_timeout"])
@pytest.mark.parametrize("wait,error", [(0, ValueError), (-1, ValueError), ("60", TypeError),
                                        (True, TypeError)])
def test_bad_waits_are_refused(name, wait, error):
    with pytest.raises(error, match=name):
        od.gdm(table(5, 2), client="tcp://127.0.0.1:1", **{name: wait})


class SilentServer:
    """Accepts connections and never says a word."""

    def __init__(self):
        self.socket = socket.create_server(("127.0.0.1", 0))
        self.port = self.socket.getsockname()[1]
        self.accepted = []
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self):
        try:
            while True:
                self.accepted.append(self.socket.accept()[0])
        except OSError:
            pass

    def close(self):
        self.socket.close()
        for connection in self.accepted:
            connection.close()


def test_connection_errors_say_what_happened():
    with socket.socket() as probe:  # a port that nothing listens on
        probe.bind(("127.0.0.1", 0))
        refused = probe.getsockname()[1]
    silent = SilentServer()
    try:
        with dask.config.set({"distributed.comm.timeouts.connect": "1s"}):
            for port, reason in ((refused, "the connection was refused"),
                                 (silent.port, "something listens there but did not answer as a Dask scheduler "
                                              "within 1 s")):
                with pytest.raises(OSError, match=f"cannot reach the Dask scheduler at "
                                                  f"tcp://127.0.0.1:{port}: {reason}"):
                    od.gdm(table(5, 2), client=f"tcp://127.0.0.1:{port}")
    finally:
        silent.close()


@pytest.mark.parametrize("kind", KINDS)
def test_a_workers_address_instead_of_the_schedulers_is_named_so(kind):
    with cluster(kind, workers=1) as (client, _):
        (worker,) = client.scheduler_info()["workers"]
        with dask.config.set({"distributed.comm.timeouts.connect": "2s"}):
            with pytest.raises(OSError, match=f"at {worker}: it is a Dask worker \\(its scheduler "
                                              f"is {client.scheduler.address}\\), not a Dask "
                                              f"scheduler"):
                od.gdm(table(5, 2), client=worker)


def package_copy(folder, version):
    """This package placed elsewhere, claiming another version."""
    copy = folder / "orvandel"
    shutil.copytree(PACKAGE, copy, ignore=shutil.ignore_patterns("__pycache__"))
    (copy / "VERSION").write_text(version + "\n")
    return folder


# What an unfit worker lacks: the environment it starts with, what the error says.
UNFIT = {
    "no library": (lambda tmp: {"ORVANDEL_PARALLEL_LIBRARY": str(tmp / "missing.so")},
                   r"cannot load liborvandel_parallel: .*missing\.so"),
    "no package": (lambda tmp: {"PYTHONPATH": None},
                   r"lacks the orvandel package"),
    "another version": (lambda tmp: {"PYTHONPATH": str(package_copy(tmp, "0.0.0-other"))},
                        r"has orvandel 0\.0\.0-other, not the client's " + orvandel.__version__),
}


# A worker without the package that joins while a job runs cannot take the
# job's inputs, which it is handed as it joins: it stops, and the job goes
# on without it (test_unresponsive_workers.py).
@pytest.mark.parametrize("kind", KINDS)
@pytest.mark.parametrize("when,unfit", [(when, unfit) for when in ("before", "later")
                                        for unfit in UNFIT
                                        if (when, unfit) != ("later", "no package")])
def test_an_unfit_worker_is_named_with_what_it_lacks(tmp_path, kind, unfit, when):
    environment, message = UNFIT[unfit]
    with cluster(kind, workers=1) as (client, _):
        good = set(client.scheduler_info()["workers"])
        log = log_file(f"unfit-{tmp_path.name}")
        worker = None
        pool = concurrent.futures.ThreadPoolExecutor(1)
        try:
            def add_unfit():
                started = start_worker(client.scheduler.address, log, environment(tmp_path))
                wait_for(lambda: len(client.scheduler_info()["workers"]) > len(good),
                         "the unfit worker to join")
                return started

            if when == "before":
                worker = add_unfit()
            # Joining later, it joins while the job runs: the good worker's
            # blocks are held meanwhile, and the job has more tasks than
            # that worker holds, for the other to be handed some.
            x = table(600 if when == "later" else 200, 8)
            with Gate(client) if when == "later" else contextlib.nullcontext():
                job = pool.submit(od.gdm, x, client=client, out=tmp_path / "d.zarr", block=100,
                                  progress=False)
                if when == "later":
                    wait_for(lambda: job.done() or any(client.processing().values()), "blocks")
                    worker = add_unfit()
                (unfit_address,) = set(client.scheduler_info()["workers"]) - good
                with pytest.raises(od.WorkerError,
                                   match=f"worker {unfit_address.replace('.', '[.]')} {message}"):
                    job.result(timeout=WAIT)
        finally:
            pool.shutdown(wait=False)
            if worker is not None:
                end(worker)
            log.close()
    with pytest.raises(od.StoreError, match="incomplete"):
        od.open_matrix(tmp_path / "d.zarr")


def _mount_namespaces():
    try:
        return subprocess.run(["unshare", "--mount", "true"], capture_output=True,
                              timeout=WAIT).returncode == 0
    except OSError:
        return False


@pytest.mark.skipif(not _mount_namespaces(), reason="needs mount namespaces (unshare --mount)")
@pytest.mark.parametrize("kind", KINDS)
def test_a_store_a_worker_cannot_reach_is_named_with_the_worker(tmp_path, kind):
    # The worker sees an empty folder where the client's store is: another
    # machine without the shared file system.
    shared = tmp_path / "shared"
    shared.mkdir()
    hidden = ["unshare", "--mount", "sh", "-c", f'mount -t tmpfs none "{shared}" && exec "$0" "$@"']
    with cluster(kind, workers=1) as (client, _):
        good = set(client.scheduler_info()["workers"])
        log = log_file(f"unreachable-{tmp_path.name}")
        worker = start_worker(client.scheduler.address, log, prefix=hidden)
        try:
            wait_for(lambda: len(client.scheduler_info()["workers"]) > len(good), "the worker")
            (address,) = set(client.scheduler_info()["workers"]) - good
            path = shared / "d.zarr"
            with pytest.raises(od.WorkerError,
                               match=f"worker {address.replace('.', '[.]')} cannot open the "
                                     f"store out = {str(path).replace('.', '[.]')}"):
                od.gdm(table(50, 2), client=client, out=path, block=10, progress=False)
        finally:
            end(worker)
            log.close()
