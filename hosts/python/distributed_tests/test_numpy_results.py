"""A numpy result by each of its routes, bit for bit the same: swept by the
workers that share the client's machine straight into a matrix in shared
memory, sent back as blocks by those that cannot reach it, or gathered
into the client's own memory where /dev/shm has no room; no file left in
/dev/shm, even by a client killed while its workers write."""

import os
import signal
import subprocess
import sys
import textwrap

import numpy as np
import pytest

import orvandel
import orvandel.distributed as od
from orvandel import _distributed_matrix as jobs
from clusters import KINDS, cluster, end, same_bits, wait_for
from gates import Gate
from test_stopping_blocks import blocks_running

RNG = np.random.default_rng(21)
# name: (call on a client, the same on one machine)
CASES = {
    "metric, the literal order": (
        lambda x, **o: od.gdm(x, "metric", weights=[1.0, 0.5, 2.0], **o),
        lambda x: orvandel.gdm(x, "metric", weights=[1.0, 0.5, 2.0]), RNG.normal(size=(137, 3))),
    "ordinal integers, the shortcut": (
        lambda x, **o: od.gdm(x, "ordinal", **o), lambda x: orvandel.gdm(x, "ordinal"),
        RNG.integers(0, 5, size=(151, 4)).astype(float)),
    "rounded": (lambda x, **o: od.gdm(x, rounded=True, **o), lambda x: orvandel.gdm(x, rounded=True),
                RNG.normal(size=(129, 2))),
    "nominal": (lambda x, **o: od.gdm(x, "nominal", **o), lambda x: orvandel.gdm(x, "nominal"),
                RNG.integers(0, 3, size=(140, 3)).astype(float)),
    "mismatch": (lambda x, **o: od.mismatch(x, **o), lambda x: orvandel.mismatch(x),
                 RNG.integers(0, 3, size=(133, 5)).astype(float)),
}


@pytest.fixture(scope="module", params=KINDS)
def client(request):
    with cluster(request.param) as (client, _):
        yield client


@pytest.fixture(params=["shared memory", "workers that cannot reach it", "no room for it"])
def route(request, monkeypatch):
    """The route of the result; the runs whose result was in shared memory."""
    made = []
    original = jobs._shared_result

    def shared(n, run):
        result = original(n, run)
        if result is not None:
            made.append(run)
            if request.param == "workers that cannot reach it":
                # The workers look for it elsewhere, as on another machine.
                result = result._replace(path=result.path + "-elsewhere")
        return result

    if request.param == "no room for it":
        monkeypatch.setattr(jobs, "_shared_result", lambda n, run: None)
    else:
        monkeypatch.setattr(jobs, "_shared_result", shared)
    return request.param, made


@pytest.mark.parametrize("name", list(CASES))
@pytest.mark.parametrize("block", [None, 16])
def test_every_route_gives_the_bits_of_one_machine(client, route, name, block):
    call, expected, x = CASES[name]
    kind, made = route
    d = call(x, client=client, block=block, progress=False)
    assert same_bits(expected(x), d)
    assert np.all(np.diag(d).view(np.uint64) == 0)  # +0 on the diagonal
    assert bool(made) == (kind != "no room for it")
    assert not any(os.path.exists(f"/dev/shm/orvandel-{run}") for run in made)


CHILD = textwrap.dedent("""
    import sys
    import numpy as np
    import orvandel.distributed as od
    from orvandel import _distributed_matrix as jobs

    original = jobs._shared_result

    def shared(n, run):
        result = original(n, run)
        print(run, flush=True)
        return result

    jobs._shared_result = shared
    x = np.random.default_rng(1).normal(size=(600, 4))
    od.gdm(x, client=sys.argv[1], block=100, progress=False)
""")


def test_a_client_killed_while_its_workers_write_leaves_no_file_in_shared_memory(client, tmp_path):
    script = tmp_path / "client.py"
    script.write_text(CHILD)
    # Its blocks held on the workers: it is killed while they run.
    with Gate(client):
        dying = subprocess.Popen([sys.executable, str(script), client.scheduler.address],
                                 stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        try:
            run = dying.stdout.readline().strip()
            assert run, "the client made no result in shared memory"
            wait_for(lambda: blocks_running(client) or dying.poll() is not None, "its blocks")
            assert dying.poll() is None
        finally:
            end(dying, signal.SIGKILL)
    assert not os.path.exists(f"/dev/shm/orvandel-{run}")
    wait_for(lambda: not blocks_running(client), "the dead client's blocks to stop")


@pytest.mark.parametrize("n,pairs", [(2, 1), (2, 100), (3, 1), (10, 3), (100, 7), (1000, 5000),
                                     (46340, 10**6)])
def test_the_bands_cover_every_pair_once_in_about_equal_shares(n, pairs):
    tasks = jobs._bands(n, pairs)
    bands = [block for (block,) in tasks]
    assert all(c0 == r0 and c1 == n and r0 < r1 for r0, r1, c0, c1 in bands)
    # Rows 0 to n - 2 hold the pairs; the last row holds none.
    assert bands[0][0] == 0 and bands[-1][1] == n - 1
    assert all(a[1] == b[0] for a, b in zip(bands, bands[1:]))
    total = n * (n - 1) // 2
    assert len(bands) <= max(1, -(-total // pairs))
    shares = [sum(n - 1 - i for i in range(r0, r1)) for r0, r1, _, _ in bands]
    assert sum(shares) == total
    if len(bands) > 2:
        assert max(shares) <= 2 * pairs + n


def test_a_worker_on_another_machine_never_opens_a_result_it_finds_by_the_same_name(monkeypatch):
    """Identical containers running identical jobs can hold a file of the
    same name, device, inode and size: only the machine's boot tells them
    apart, and a worker on another machine refuses the file."""
    shared = jobs._shared_result(10, "test-identity")
    assert shared is not None, "no room in /dev/shm for a 10 x 10 result"
    try:
        opened = jobs._open_shared((shared.path, shared.identity, 10))
        assert opened is not None
        os.close(opened)
        assert jobs._open_shared((shared.path, shared.identity, 11)) is None
        monkeypatch.setattr(jobs, "_boot_id", lambda: "another machine's boot")
        assert jobs._open_shared((shared.path, shared.identity, 10)) is None
    finally:
        os.close(shared.fd)
