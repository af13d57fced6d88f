"""Every code example of the README, CONTRIBUTING.md and docs/ runs here, so
the documentation cannot drift from what the programs do.

An example is a fenced block (```c, ```cpp, ```cmake, ```python, ```r;
```text is no code) or
an indented block. Indented blocks are told apart by their first line:
`$ ` a shell session (each command run, its output compared), `>>> ` a
Python session (doctest), `> ` an R session (its printed output compared),
anything else a list of commands (each checked against what it names:
presets, scripts, test names, packages, files; a venv made for real). In a
shell session an output of `...` alone stands for any output. The blocks of
one file run in order in one scratch directory, seeded with R's iris and
USArrests as CSV, with the tool of this build first on PATH; it also looks
like the repository root (`include`, `examples` and `build/release`, the
build under test, are links there), and a ```c block is its `example.c`. A
few names in the examples stand for a machine of the reader's (a scheduler
host, a shared folder, a checkout under /opt, the reader's home); they are
replaced by local ones before the run.

R sessions that load the R package run when ORVANDEL_R_LIBRARY names a
library holding it (scripts/test-r-package.sh does that); elsewhere they
are skipped.
"""

import doctest
import json
import os
import re
import shlex
import shutil
import socket
import subprocess
import sys
import time
import warnings
from dataclasses import dataclass
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
DOCUMENTS = sorted([ROOT / "README.md", ROOT / "CONTRIBUTING.md", *(ROOT / "docs").rglob("*.md")])
TIMEOUT = 300


@dataclass
class Block:
    path: Path
    line: int  # of the block's first line, from 1
    kind: str  # c, python, r, text, shell, pycon, rcon, commands
    text: str

    def where(self):
        return f"{self.path.relative_to(ROOT)}:{self.line}"


def blocks_of(path):
    lines = path.read_text(encoding="utf-8").splitlines()
    found, i = [], 0
    while i < len(lines):
        line = lines[i]
        if line.startswith("```"):
            language, j = line[3:].strip(), i + 1
            while not lines[j].startswith("```"):
                j += 1
            found.append(Block(path, i + 2, language or "unnamed", "\n".join(lines[i + 1:j]) + "\n"))
            i = j + 1
        elif line.startswith("    ") and (i == 0 or not lines[i - 1].strip()):
            j = i
            while j < len(lines) and (lines[j].startswith("    ") or
                                      (not lines[j].strip() and j + 1 < len(lines) and lines[j + 1].startswith("    "))):
                j += 1
            text = "\n".join(l[4:] for l in lines[i:j]) + "\n"
            first = text.lstrip("\n")
            kind = ("shell" if first.startswith("$ ") else "pycon" if first.startswith(">>> ")
                    else "rcon" if first.startswith("> ") else "commands")
            found.append(Block(path, i + 1, kind, text))
            i = j
        else:
            i += 1
    return found



# ------------------------------------------------------------ the environment

def built(variable):
    value = os.environ.get(variable)
    if not value:
        pytest.skip(f"{variable} is not set")
    return Path(value)


def library_dir():
    return built("ORVANDEL_LIBRARY").resolve().parent


# The venv of the package that docs/python.md makes, as a worker machine has it.
VENV = "~/venvs/orvandel/"
WORKER_MODULE = ["-m", "distributed.cli.dask_worker"]


def make_venv(folder):
    """A venv as docs/python.md makes it (Debian's python, seeing Debian's
    Dask), without pip: the package comes from this checkout, as the tests
    import it."""
    subprocess.run(["/usr/bin/python3", "-m", "venv", "--system-site-packages", "--without-pip",
                    str(folder)], check=True, timeout=TIMEOUT)
    return folder


def substitutions(scratch, port):
    """Placeholders of the examples and what they mean on this machine."""
    table = {
        "scheduler-host:8786": f"127.0.0.1:{port}",
        "--port 8786": f"--port {port}",
        "--nworkers auto": "--nworkers 2",
        "--nworkers $(nproc)": "--nworkers 2",
        "/shared/": f"{scratch}/shared/",
        "/opt/orvandel/build/release/src/": f"{library_dir()}/",
        "/opt/orvandel/": f"{ROOT}/",
        "~/venvs/": f"{scratch}/venvs/",
        "~/.local": f"{scratch}/home/.local",
    }
    try:
        table["build/release/src/"] = f"{library_dir().relative_to(ROOT)}/"
    except ValueError:
        pass
    return table


def substitute(text, table):
    for name, value in table.items():
        text = text.replace(name, value)
    return text


@pytest.fixture(scope="session")
def r_tables(tmp_path_factory):
    """iris.csv and USArrests.csv as the recipes write them."""
    if not shutil.which("Rscript"):
        pytest.skip("no Rscript")
    folder = tmp_path_factory.mktemp("tables")
    subprocess.run(["Rscript", "-e", 'write.csv(iris, "iris.csv", row.names = FALSE); '
                    'write.csv(USArrests, "USArrests.csv")'], cwd=folder, check=True, timeout=TIMEOUT)
    return folder


def look_like_the_repository(scratch):
    """Links that let the commands written for the repository root run in
    the scratch directory, against the build under test."""
    for name in ("include", "examples"):
        (scratch / name).symlink_to(ROOT / name)
    build = os.environ.get("ORVANDEL_BUILD_DIR")
    if build:
        (scratch / "build").mkdir()
        (scratch / "build" / "release").symlink_to(Path(build).resolve())


def shell_environment(extra=None):
    env = dict(os.environ)
    env["PATH"] = f"{built('ORVANDEL_CLI').resolve().parent}{os.pathsep}{env.get('PATH', '')}"
    env.update(extra or {})
    return env


# ------------------------------------------------------------------ runners

def commands_of(text):
    """The `$ ` commands of a shell session (backslash continuations joined),
    each with the output lines that follow it."""
    sessions, lines = [], text.splitlines()
    i = 0
    while i < len(lines):
        line = lines[i]
        if line.startswith("$ "):
            command = line[2:]
            while command.rstrip().endswith("\\"):
                i += 1
                command = command.rstrip()[:-1] + " " + lines[i].strip()
            sessions.append([command, []])
        elif line.startswith(">>> "):
            sessions.append(["python-session", lines[i:]])
            break
        elif sessions:
            sessions[-1][1].append(line)
        i += 1
    return sessions


def strip_comment(command):
    return re.sub(r"\s+#\s.*$", "", command).strip()


def run_shell(block, state):
    for command, expected in commands_of(substitute(block.text, state["table"])):
        if command == "python-session":
            run_pycon(Block(block.path, block.line, "pycon", "\n".join(expected) + "\n"), state)
            continue
        command = strip_comment(command)
        words = shlex.split(command)
        if words[0] == "export":
            for word in words[1:]:
                name, value = word.split("=", 1)
                if not os.path.isabs(value) and (ROOT / value).exists():
                    value = str(ROOT / value)
                state["env"][name] = value
            continue
        if words[0] == str(Path(sys.executable)) or words[0] in ("python3", "/usr/bin/python3"):
            continue  # the interpreter of the session that follows
        if words[0] == "dask" or words[1:3] == WORKER_MODULE:
            state["services"].append(subprocess.Popen(
                words, cwd=state["cwd"], env=shell_environment(state["env"]),
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
            if words[1] == "scheduler":
                wait_for_port(state["port"])
            continue
        if words[0] == "cat" and len(words) == 2 and not (Path(state["cwd"]) / words[1]).exists():
            # The session shows the file it works on: that is the file.
            (Path(state["cwd"]) / words[1]).write_text("".join(f"{line}\n" for line in expected))
        result = subprocess.run(["bash", "-c", command], cwd=state["cwd"], capture_output=True, text=True,
                                env=shell_environment(state["env"]), timeout=TIMEOUT)
        assert result.returncode == 0, f"{block.where()}: `{command}` failed:\n{result.stderr}"
        if expected != ["..."]:
            assert result.stdout.splitlines() == expected, f"{block.where()}: `{command}` printed\n{result.stdout}"


def wait_for_port(port):
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        with socket.socket() as probe:
            if probe.connect_ex(("127.0.0.1", port)) == 0:
                return
        time.sleep(0.2)
    raise AssertionError(f"no scheduler on port {port}")


def run_pycon(block, state):
    """A Python session as doctest reads it; a warning shows as the
    interactive interpreter prints it (`<stdin>:1: Category: message`)."""
    text = substitute(block.text, state["table"])
    test = doctest.DocTestParser().get_doctest(text, state["globals"], block.where(), str(block.path), block.line)
    runner = doctest.DocTestRunner(optionflags=doctest.ELLIPSIS | doctest.NORMALIZE_WHITESPACE)

    def show(message, category, filename, lineno, file=None, line=None):
        print(f"<stdin>:1: {category.__name__}: {message}")

    report = []
    with warnings.catch_warnings():
        warnings.simplefilter("always")
        warnings.simplefilter("ignore", DeprecationWarning)  # the libraries' own, not the example's
        warnings.showwarning = show
        here = os.getcwd()
        os.chdir(state["cwd"])
        try:
            runner.run(test, out=report.append, clear_globs=False)
        finally:
            os.chdir(here)
    assert runner.failures == 0, "".join(report)


def run_python(block, state):
    """The ```python blocks of a file run one after another in one
    interpreter, each seeing what the ones before it defined."""
    code = compile(substitute(block.text, state["table"]), block.where(), "exec")
    here = os.getcwd()
    os.chdir(state["cwd"])
    try:
        exec(code, state["globals"])
    finally:
        os.chdir(here)


def r_session(text):
    """The code and the printed output of an R session (`> `, `+ `)."""
    code, output = [], []
    for line in text.splitlines():
        if line.startswith("> ") or line == ">":
            code.append(line[2:])
        elif line.startswith("+ "):
            code.append(line[2:])
        elif line.strip():
            output.append(line.rstrip())
    return "\n".join(code) + "\n", output


def run_r(block, state, code, expected):
    if "library(orvandel)" in code:
        library = os.environ.get("ORVANDEL_R_LIBRARY")
        if not library:
            state["skipped"].append(f"{block.where()}: the R package (scripts/test-r-package.sh runs it)")
            return
        extra = {"R_LIBS": library}
    else:
        extra = {}
    if not shutil.which("Rscript"):
        pytest.skip("no Rscript")
    script = Path(state["cwd"]) / f"block_{block.line}.R"
    script.write_text(code)
    result = subprocess.run(["Rscript", "--vanilla", script.name], cwd=state["cwd"], capture_output=True,
                            text=True, env=shell_environment(extra), timeout=TIMEOUT)
    assert result.returncode == 0, f"{block.where()}: R failed:\n{result.stderr}"
    if expected is not None:
        printed = [line.rstrip() for line in result.stdout.splitlines() if line.strip()]
        assert printed == expected, f"{block.where()}: R printed\n{result.stdout}"


def run_c(block, state):
    source = Path(state["cwd"]) / f"block_{block.line}.c"
    source.write_text(block.text)
    (Path(state["cwd"]) / "example.c").write_text(block.text)  # for the sessions that build it
    program = source.with_suffix("")
    compiler = shutil.which("cc") or shutil.which("gcc")
    subprocess.run([compiler, str(source), f"-I{ROOT / 'include'}", f"-L{library_dir()}", "-lorvandel",
                    f"-Wl,-rpath,{library_dir()}", "-o", str(program)], check=True, timeout=TIMEOUT)
    result = subprocess.run([str(program)], capture_output=True, text=True, timeout=TIMEOUT)
    assert result.returncode == 0, f"{block.where()}: the program failed:\n{result.stderr}"
    state["c_output"] = result.stdout


# ------------------------------------------------- commands checked by name

def venv_environment():
    """A user's shell: none of the developers' variables that would show
    the venv this repository's package."""
    return {k: v for k, v in os.environ.items() if not k.startswith("ORVANDEL_") and k != "PYTHONPATH"}


def presets():
    data = json.loads((ROOT / "CMakePresets.json").read_text())
    return {kind: {p["name"] for p in data.get(kind, [])}
            for kind in ("configurePresets", "buildPresets", "testPresets")}


def check_command(block, command, state):
    words = shlex.split(command)
    where = f"{block.where()}: `{command}`"
    known = presets()
    if words[:2] == ["cmake", "--preset"]:
        assert words[2] in known["configurePresets"], where
    elif words[:3] == ["cmake", "--build", "--preset"]:
        assert words[3] in known["buildPresets"], where
    elif words[:2] == ["ctest", "--preset"]:
        assert words[2] in known["testPresets"], where
        if "-R" in words:
            pattern = words[words.index("-R") + 1]
            build = os.environ.get("ORVANDEL_BUILD_DIR")
            if build:
                listed = subprocess.run(["ctest", "--test-dir", build, "-N", "-R", pattern],
                                        capture_output=True, text=True, timeout=TIMEOUT).stdout
                assert re.search(r"Total Tests: [1-9]", listed), f"{where}: no test matches"
    elif words[0] == "bash" and words[1].startswith("scripts/"):
        assert (ROOT / words[1]).is_file(), where
        if words[1] == "scripts/ensure-packages.sh":
            listed = (ROOT / "scripts" / "packages.sh").read_text()
            for package in words[2:]:
                assert re.search(rf"(?<![\w-]){re.escape(package)}(?![\w-])", listed), \
                    f"{where}: {package} is not in scripts/packages.sh"
        if words[1] == "scripts/test.sh":
            assert "bash scripts/test.sh" in (ROOT / ".ci" / "run").read_text(), where
    elif words[:3] == ["R", "CMD", "INSTALL"]:
        version = (ROOT / "VERSION").read_text().split()[0]
        target = words[-1]
        assert target == "hosts/r" or target.endswith(f"orvandel_{version}.tar.gz"), where
    elif words[1:3] == ["-m", "venv"]:
        # Only Debian's interpreter sees Debian's numpy, pandas and Dask: a
        # python3 first on PATH may be another one.
        assert words[0] == "/usr/bin/python3", f"{where}: name Debian's interpreter, /usr/bin/python3"
        assert "--system-site-packages" in words, f"{where}: Debian's numpy and pandas need the system site"
        venv = Path(substitute(words[-1], state["table"]))
        subprocess.run([*words[:-1], str(venv)], check=True, capture_output=True, timeout=TIMEOUT)
        seen = subprocess.run([str(venv / "bin" / "python"), "-c", "import numpy, pandas, dask, setuptools"],
                              capture_output=True, text=True, timeout=TIMEOUT, env=venv_environment())
        assert seen.returncode == 0, f"{where}: the venv lacks Debian's packages:\n{seen.stderr}"
    elif words[1:3] == ["-m", "build"] or (Path(words[0]).name == "pip" and words[1] == "install"):
        # What the packaging tests run, on the package's folder or its wheel.
        packaging = (ROOT / "hosts" / "python" / "packaging_tests" / "test_wheel.py").read_text()
        if words[1] == "-m":
            assert words[0] == "/usr/bin/python3" and 'PYTHON = "/usr/bin/python3"' in packaging, where
            assert words[3:] == ["--wheel", "--no-isolation", "hosts/python"], where
            assert '"build", "--wheel", "--no-isolation"' in packaging, where
        elif "--no-build-isolation" in words:
            assert words[-1] == "hosts/python" and '"--no-build-isolation"' in packaging, where
        else:
            assert re.fullmatch(r"hosts/python/dist/orvandel-[\d.]+-\*\.whl", words[-1]), where
            version = (ROOT / "VERSION").read_text().split()[0]
            assert f"orvandel-{version}-" in words[-1], f"{where}: the wheel of version {version}"
    elif words[:2] == ["cmake", "--install"]:
        binary_dirs = {f"build/{name}" for name in known["configurePresets"]}
        assert words[2] in binary_dirs and words[3] == "--prefix", where
    elif words[0] == "cpack":
        assert words[1] == "--config" and re.fullmatch(r"build/\w[\w-]*/CPackConfig.cmake", words[2]), where
        assert words[3:] == ["-G", "DEB"] and "cpack" in (ROOT / "tests/install/test_debian_package.sh").read_text(), where
    elif words[0] == "apt":
        version = (ROOT / "VERSION").read_text().split()[0]
        arch = subprocess.run(["dpkg", "--print-architecture"], capture_output=True, text=True).stdout.strip()
        script = (ROOT / "scripts" / "test-debian-package.sh").read_text()
        if words[1] == "install":
            assert words[2:] == [f"./orvandel_{version}_{arch}.deb"], where
            assert "apt-get install -y" in script, where
        else:
            assert words[1:] == ["purge", "orvandel"] and "apt-get purge -y orvandel" in script, where
    elif words[0] in ("c++", "cc") and "$(pkg-config" in words:
        modules = words[words.index("--libs") + 1:]
        for module in modules:
            name = module.rstrip(")")
            assert (ROOT / "cmake" / f"{name}.pc.in").is_file(), f"{where}: no pkg-config file {name}"
        source = next(word for word in words if word.endswith((".cpp", ".c")))
        assert (ROOT / "examples" / "consumer" / source).is_file(), f"{where}: not a file of examples/consumer"
    elif words == ["ldconfig"]:
        pass  # the loader's cache, after an install under /usr/local
    elif "orvandel_bench" in command:
        assert "orvandel_bench" in (ROOT / "bench" / "CMakeLists.txt").read_text(), where
    elif words[0] == "python3" and len(words) > 1 and words[1].startswith("bench/"):
        assert (ROOT / words[1]).is_file(), where
    else:
        raise AssertionError(f"{where}: no check for this command; teach {Path(__file__).name} one")


def run_commands(block, state):
    for line in block.text.splitlines():
        line = strip_comment(line)
        if line:
            for command in line.split("&&"):
                check_command(block, command.strip(), state)


def run_cpp(block, state):
    """A C++ program against this build's libraries, the threaded one
    included; a `// text` comment on a printf line is the line it prints."""
    source = Path(state["cwd"]) / f"block_{block.line}.cpp"
    source.write_text(block.text)
    program = source.with_suffix("")
    subprocess.run(["c++", "-std=c++17", str(source), f"-I{ROOT / 'include'}", "-DORVANDEL_WITH_PARALLEL=1",
                    f"-L{library_dir()}", "-lorvandel_parallel", "-lorvandel", f"-Wl,-rpath,{library_dir()}",
                    "-o", str(program)], check=True, timeout=TIMEOUT)
    result = subprocess.run([str(program)], capture_output=True, text=True, timeout=TIMEOUT)
    assert result.returncode == 0, f"{block.where()}: the program failed:\n{result.stderr}"
    promised = [line.split("// ", 1)[1].strip() for line in block.text.splitlines()
                if "printf(" in line and "// " in line]
    assert result.stdout.splitlines() == promised, f"{block.where()}: the program printed\n{result.stdout}"


def run_cmake(block, state):
    """CMake lines of a consumer project: those of examples/consumer, which
    the install tests build against the installed package."""
    consumer = (ROOT / "examples" / "consumer" / "CMakeLists.txt").read_text().splitlines()
    for line in block.text.splitlines():
        if line.strip():
            assert line in consumer, f"{block.where()}: `{line}` is not in examples/consumer/CMakeLists.txt"


RUNNERS = {"shell": run_shell, "pycon": run_pycon, "python": run_python, "c": run_c,
           "cpp": run_cpp, "cmake": run_cmake, "commands": run_commands}


def run_block(block, state):
    if block.kind == "text":
        return
    if block.kind == "rcon":
        code, expected = r_session(block.text)
        return run_r(block, state, code, expected)
    if block.kind == "r":
        return run_r(block, state, block.text, None)
    runner = RUNNERS.get(block.kind)
    assert runner, f"{block.where()}: a ```{block.kind} block; name its language (c, cpp, cmake, python, r, text)"
    runner(block, state)


def is_service(command):
    words = strip_comment(command).split()
    return Path(words[0]).name in ("dask", "export") or words[1:3] == WORKER_MODULE


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


@pytest.mark.parametrize("path", DOCUMENTS, ids=lambda p: str(p.relative_to(ROOT)))
def test_every_example_of_the_document_runs(path, tmp_path, r_tables):
    for table in ("iris.csv", "USArrests.csv"):
        shutil.copy(r_tables / table, tmp_path / table)
    (tmp_path / "shared").mkdir()
    look_like_the_repository(tmp_path)
    port = free_port()
    blocks = blocks_of(path)
    if any(f"{VENV}bin/python -m" in b.text for b in blocks):
        # Workers started from the venv, which this document does not make.
        make_venv(tmp_path / "venvs" / "orvandel")
    state = {"cwd": tmp_path, "env": {}, "globals": {}, "services": [], "skipped": [],
             "port": port, "table": substitutions(tmp_path, port)}
    # Services (a scheduler and its workers) start before the sessions that use them.
    services = [b for b in blocks if b.kind == "shell" and all(is_service(c) for c, _ in commands_of(b.text))]
    try:
        for block in services + [b for b in blocks if b not in services]:
            run_block(block, state)
    finally:
        client = state["globals"].get("client")
        if client is not None:
            client.close()
        for service in reversed(state["services"]):
            service.terminate()
            service.wait(timeout=60)
    if state["skipped"]:
        pytest.skip("; ".join(state["skipped"]))



def test_every_kind_of_block_is_recognised():
    """A block the runners would not know fails here by its place."""
    kinds = {"c", "cpp", "cmake", "python", "r", "text", "shell", "pycon", "rcon", "commands"}
    unknown = [b.where() for path in DOCUMENTS for b in blocks_of(path) if b.kind not in kinds]
    assert not unknown
