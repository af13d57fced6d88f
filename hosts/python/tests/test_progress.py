"""Progress and stopping through the library's one callback: the text bar
of a long call, a caller's function (called on the calling thread with the
cells done, and stopping the call by raising), and Ctrl-C, which stops the
call, bar or no bar, and returns nothing."""

import os
import re
import signal
import subprocess
import sys
import textwrap
import threading
from pathlib import Path

import numpy as np
import pytest

import orvandel
from orvandel import _library, _progress, distance

pytestmark = pytest.mark.skipif(_library.parallel_library() is None, reason="needs liborvandel_parallel")

RNG = np.random.default_rng(8)
TABLES = {
    "metric": (RNG.normal(size=(230, 3)), "metric", [1.0, 2.0, 0.5]),
    "ordinal integers (the shortcut)": (RNG.integers(0, 5, size=(190, 4)).astype(float), "ordinal", None),
    "nominal": (RNG.integers(0, 3, size=(170, 3)).astype(float), "nominal", None),
}

# A literal run of many seconds on one thread: the library reports from
# inside it (every 100 ms or so) long before its end.
LONG_TABLE = "np.random.default_rng(3).normal(size=(4000, 30))"


class Stop(Exception):
    pass


@pytest.mark.parametrize("name", list(TABLES))
@pytest.mark.parametrize("threads", [1, 3, None])
def test_the_bar_shows_and_the_bits_are_those_without_it(capsys, name, threads):
    x, scale, weights = TABLES[name]
    shown = orvandel.gdm(x, scale, weights=weights, threads=threads, progress=True)
    assert np.array_equal(shown, orvandel.gdm(x, scale, weights=weights, threads=1, progress=False),
                          equal_nan=True)
    assert np.array_equal(orvandel.mismatch(x, threads=threads, progress=True), orvandel.mismatch(x, threads=1))
    rounded = orvandel.gdm(x, scale, weights=weights, threads=threads, progress=True, rounded=True)
    assert np.array_equal(rounded, orvandel.gdm(x, scale, weights=weights, rounded=True), equal_nan=True)
    bar = capsys.readouterr().err
    assert "orvandel gdm: [" in bar and "orvandel mismatch: [" in bar and "100%" in bar
    assert bar.endswith("\r")  # the bar's line is cleared at the end


@pytest.mark.parametrize("name", list(TABLES))
@pytest.mark.parametrize("threads", [1, None])
def test_condensed_results_with_the_bar_take_no_matrix(capsys, monkeypatch, name, threads):
    x, scale, weights = TABLES[name]
    expected_gdm = orvandel.gdm(x, scale, weights=weights, threads=1, condensed=True, progress=False)
    expected_mismatch = orvandel.mismatch(x, threads=1, condensed=True)

    def no_matrix(n):
        raise AssertionError(f"an {n} x {n} matrix for a condensed result")

    monkeypatch.setattr(distance, "_distance_matrix", no_matrix)
    shown = orvandel.gdm(x, scale, weights=weights, threads=threads, condensed=True, progress=True)
    assert np.array_equal(shown.view(np.uint64), expected_gdm.view(np.uint64))
    shown = orvandel.mismatch(x, threads=threads, condensed=True, progress=True)
    assert np.array_equal(shown.view(np.uint64), expected_mismatch.view(np.uint64))
    bar = capsys.readouterr().err
    assert "orvandel gdm: [" in bar and "orvandel mismatch: [" in bar and "100%" in bar


def test_the_bar_shows_only_where_it_is_wanted(capsys, monkeypatch):
    x = TABLES["metric"][0]
    orvandel.gdm(x, progress=False)
    orvandel.gdm(x)  # None: a short call, and standard error is no terminal
    orvandel.gdm(x, progress=lambda done, total: None)  # the caller's function instead
    assert capsys.readouterr().err == ""
    monkeypatch.setattr(_progress, "LONG_CALL", 0)
    orvandel.gdm(x)
    assert capsys.readouterr().err == ""
    monkeypatch.setattr(_progress.sys.stderr, "isatty", lambda: True)
    orvandel.gdm(x)
    assert "orvandel gdm: [" in capsys.readouterr().err
    for wrong in ("yes", 2, [True]):
        with pytest.raises(ValueError, match="progress must be None, True, False or a function"):
            orvandel.gdm(x, progress=wrong)


# call(progress), the cells its progress counts
CALLS = {
    "gdm, square": (lambda p: orvandel.gdm(TABLES["metric"][0], threads=3, progress=p), 230 * 229),
    "gdm, condensed, one thread": (
        lambda p: orvandel.gdm(TABLES["metric"][0], threads=1, condensed=True, progress=p), 230 * 229 // 2),
    "the shortcut": (lambda p: orvandel.gdm(TABLES["ordinal integers (the shortcut)"][0], "ordinal",
                                            progress=p), 190 * 189),
    "rounded, condensed": (lambda p: orvandel.gdm(TABLES["metric"][0], rounded=True, condensed=True,
                                                  progress=p), 230 * 229 // 2),
    "mismatch": (lambda p: orvandel.mismatch(TABLES["nominal"][0], threads=2, progress=p), 170 * 169),
}


@pytest.mark.parametrize("name", list(CALLS))
def test_the_callers_function_sees_the_cells_on_the_calling_thread(name):
    call, cells = CALLS[name]
    seen = []
    result = call(lambda done, total: seen.append((done, total, threading.get_ident())))
    assert seen, "the function was never called"
    assert {total for _, total, _ in seen} == {cells}
    assert {thread for _, _, thread in seen} == {threading.get_ident()}
    done = [d for d, _, _ in seen]
    assert done == sorted(done) and done[-1] == cells
    assert np.array_equal(result, call(False), equal_nan=True)


@pytest.mark.parametrize("name", list(CALLS))
def test_an_exception_in_the_function_stops_the_call_and_is_raised(capfd, name):
    call, _ = CALLS[name]
    calls = []

    def stop(done, total):
        calls.append(done)
        raise Stop(f"at {done} of {total}")

    result = None
    with pytest.raises(Stop, match="at "):
        result = call(stop)
    assert result is None
    assert len(calls) == 1  # not called again once it raised
    assert "Exception ignored" not in capfd.readouterr().err  # nothing left the ctypes callback
    assert signal.getsignal(signal.SIGINT) is signal.default_int_handler


def reported_many_times():
    """A table whose matrix on two threads, left to its end, gets many
    reports: sized from this machine's speed, as the library reports by the
    clock."""
    n = 1000
    while True:
        x = np.random.default_rng(n).normal(size=(n, 3))
        calls = []
        orvandel.gdm(x, threads=2, progress=lambda done, total: calls.append(done))
        if len(calls) >= 10 or n >= 20_000:
            return x
        n = n * 3 // 2


def test_ctrl_c_stops_the_call_and_returns_nothing():
    x = reported_many_times()
    calls = []

    def first_call_sends_sigint(done, total):
        if not calls:
            signal.pthread_kill(threading.main_thread().ident, signal.SIGINT)
        calls.append(done)

    result = None
    with pytest.raises(KeyboardInterrupt):
        result = orvandel.gdm(x, threads=2, progress=first_call_sends_sigint)
    assert result is None
    assert calls and calls[-1] < len(x) * (len(x) - 1)
    assert signal.getsignal(signal.SIGINT) is signal.default_int_handler
    assert np.array_equal(orvandel.gdm(x, threads=2, progress=True), orvandel.gdm(x, threads=1))


def test_a_sigint_handler_of_the_callers_own_is_kept_and_what_it_raises_stops_the_call():
    def handler(signum, frame):
        raise Stop("the caller's handler")

    calls = []

    def first_call_sends_sigint(done, total):
        if not calls:
            signal.pthread_kill(threading.main_thread().ident, signal.SIGINT)
        calls.append(done)

    previous = signal.signal(signal.SIGINT, handler)
    try:
        with pytest.raises(Stop, match="the caller's handler"):
            orvandel.gdm(RNG.normal(size=(1500, 3)), progress=first_call_sends_sigint)
        assert signal.getsignal(signal.SIGINT) is handler
    finally:
        signal.signal(signal.SIGINT, previous)


CHILD = textwrap.dedent("""
    import sys
    import numpy as np
    import orvandel
    from orvandel import _library

    x = {table}
    progress = {{"none": False, "bar": True, "function": lambda done, total: None}}[sys.argv[1]]
    # Every report the library makes reaches the host's own callback; the
    # first says so to the parent and waits there, inside the call, for the
    # parent's word that it sent SIGINT.
    seen = []
    _library.parallel_library()  # declared with the callback's own type
    callback_type = _library.progress_function

    def watched(called):
        def reported(context, done, total):
            if not seen:
                print("in the call", flush=True)
                sys.stdin.readline()
            seen.append((done, total))
            return called(context, done, total)
        return callback_type(reported)

    _library.progress_function = watched
    try:
        orvandel.gdm(x, threads=1, condensed=sys.argv[2] == "condensed", progress=progress)
    except KeyboardInterrupt:
        print("interrupted at", *seen[-1], flush=True)
        raise
    print("finished", flush=True)
""")


@pytest.mark.parametrize("progress", ["none", "bar", "function"])
@pytest.mark.parametrize("layout", ["square", "condensed"])
def test_sigint_ends_a_long_call_in_another_process(tmp_path, progress, layout):
    script = tmp_path / "child.py"
    script.write_text(CHILD.format(table=LONG_TABLE))
    environment = dict(os.environ, PYTHONPATH=str(Path(orvandel.__file__).parents[1]))
    child = subprocess.Popen([sys.executable, str(script), progress, layout], stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=environment)
    try:
        assert child.stdout.readline() == "in the call\n"
        child.send_signal(signal.SIGINT)
        out, err = child.communicate("sent\n", timeout=60)
    finally:
        child.kill()
        child.wait()
    # The library's last report came part way: the call stopped there, not at its end.
    stopped = re.fullmatch(r"interrupted at (\d+) (\d+)\n", out)
    assert stopped, (out, err)
    assert int(stopped[1]) < int(stopped[2])
    assert err.rstrip().endswith("KeyboardInterrupt"), err
    assert child.returncode != 0
