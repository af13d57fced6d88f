"""The pictures of docs/pictures.md are what its scripts draw today: each is
drawn again into a scratch folder and its pixels compared with the file in
docs/pictures/. R's run when ORVANDEL_R_LIBRARY names a library holding the
R package (scripts/test-r-package.sh does that)."""

import os
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
FOLDER = ROOT / "docs" / "pictures"
TIMEOUT = 300
REDRAW = {
    "py": "PYTHONPATH=hosts/python ORVANDEL_LIBRARY=build/release/src/liborvandel.so "
          "/usr/bin/python3 docs/pictures/make_pictures.py",
    "R": "R CMD INSTALL -l /tmp/orvandel-r hosts/r && "
         "R_LIBS=/tmp/orvandel-r Rscript docs/pictures/make_pictures.R docs/pictures",
}


def pixels(path):
    from matplotlib.image import imread

    return imread(path)


def compare(drawn, language):
    names = sorted(p.name for p in drawn.glob("*.png"))
    assert names, f"docs/pictures/make_pictures.{language} drew nothing"
    for name in names:
        committed = FOLDER / name
        assert committed.is_file(), f"docs/pictures/{name} is drawn but not committed: run {REDRAW[language]}"
        new, old = pixels(drawn / name), pixels(committed)
        assert new.shape == old.shape and (new == old).all(), (
            f"docs/pictures/{name} is no longer what docs/pictures/make_pictures.{language} draws: "
            f"from the repository root run\n    {REDRAW[language]}\nlook at the pictures and commit them")


def test_the_python_pictures_are_current(tmp_path):
    if not os.environ.get("ORVANDEL_LIBRARY"):
        pytest.skip("ORVANDEL_LIBRARY is not set")
    if not shutil.which("Rscript"):
        pytest.skip("no Rscript (mtcars comes from R)")
    env = dict(os.environ, PYTHONPATH=str(ROOT / "hosts" / "python"))
    subprocess.run([sys.executable, str(FOLDER / "make_pictures.py"), str(tmp_path)], check=True, env=env,
                   timeout=TIMEOUT)
    compare(tmp_path, "py")


def test_the_r_pictures_are_current(tmp_path):
    library = os.environ.get("ORVANDEL_R_LIBRARY")
    if not library:
        pytest.skip("the R package (scripts/test-r-package.sh runs it)")
    subprocess.run(["Rscript", "--vanilla", str(FOLDER / "make_pictures.R"), str(tmp_path)], check=True,
                   env=dict(os.environ, R_LIBS=library), timeout=TIMEOUT)
    compare(tmp_path, "R")


def test_every_picture_is_drawn_by_a_script_and_shown():
    """No committed picture that neither script draws, nor one the page
    does not show."""
    page = (ROOT / "docs" / "pictures.md").read_text(encoding="utf-8")
    scripts = (FOLDER / "make_pictures.py").read_text() + (FOLDER / "make_pictures.R").read_text()
    for picture in FOLDER.glob("*.png"):
        assert f'"{picture.name}"' in scripts, f"docs/pictures/{picture.name}: no script draws it"
        assert f"(pictures/{picture.name})" in page, f"docs/pictures/{picture.name}: docs/pictures.md does not show it"
