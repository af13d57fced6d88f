"""The text bar of a long call, its bands of rows (the same bits as one
call), and Ctrl-C, which stops the call and returns nothing."""

import signal
import threading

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


@pytest.mark.parametrize("name", list(TABLES))
@pytest.mark.parametrize("threads", [1, 3, None])
def test_the_bands_give_the_bits_of_one_call(capsys, name, threads):
    x, scale, weights = TABLES[name]
    shown = orvandel.gdm(x, scale, weights=weights, threads=threads, progress=True)
    assert np.array_equal(shown, orvandel.gdm(x, scale, weights=weights, threads=1, progress=False),
                          equal_nan=True)
    assert np.array_equal(orvandel.mismatch(x, threads=threads, progress=True), orvandel.mismatch(x, threads=1))
    bar = capsys.readouterr().err
    assert "orvandel gdm: [" in bar and "orvandel mismatch: [" in bar and "100%" in bar
    assert bar.endswith("\r")  # the bar's line is cleared at the end


@pytest.mark.parametrize("name", list(TABLES))
@pytest.mark.parametrize("threads", [1, None])
def test_condensed_bands_give_the_pairs_without_the_matrix(capsys, monkeypatch, name, threads):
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
    assert capsys.readouterr().err == ""
    monkeypatch.setattr(_progress, "LONG_CALL", 0)
    orvandel.gdm(x)
    assert capsys.readouterr().err == ""
    monkeypatch.setattr(_progress.sys.stderr, "isatty", lambda: True)
    orvandel.gdm(x)
    assert "orvandel gdm: [" in capsys.readouterr().err
    with pytest.raises(ValueError, match="progress must be None, True or False"):
        orvandel.gdm(x, progress="yes")


@pytest.mark.parametrize("n,count", [(2, 1), (2, 5), (10, 3), (100, 7), (1000, 96), (46340, 4096)])
def test_bands_cover_every_row_once(n, count):
    bands = _progress.bands(n, count)
    assert bands[0][0] == 0 and bands[-1][1] == n
    assert all(begin < end for begin, end in bands)
    assert all(a[1] == b[0] for a, b in zip(bands, bands[1:]))
    assert len(bands) <= count


def test_ctrl_c_stops_the_call_and_returns_nothing(monkeypatch):
    x = RNG.normal(size=(1500, 3))
    calls = []
    original = _progress.run_in_bands

    def interrupted(what, n, threads, compute_rows):
        def first_band_sends_sigint(begin, end):
            if not calls:
                signal.pthread_kill(threading.main_thread().ident, signal.SIGINT)
            calls.append((begin, end))
            return compute_rows(begin, end)

        return original(what, n, threads, first_band_sends_sigint)

    monkeypatch.setattr(_progress, "run_in_bands", interrupted)
    result = None
    with pytest.raises(KeyboardInterrupt):
        result = orvandel.gdm(x, threads=2, progress=True)
    assert result is None
    assert 0 < len(calls) < len(_progress.bands(1500, 2 * 16))
    monkeypatch.setattr(_progress, "run_in_bands", original)
    assert np.array_equal(orvandel.gdm(x, threads=2, progress=True), orvandel.gdm(x, threads=1))
