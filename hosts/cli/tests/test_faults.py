"""Faults around the tool: outputs that cannot be written, inputs cut short
or not text at all, and a dominance job past the 32-bit pair count. Every failure
is one clear line on stderr with a non-zero status, leaves no output file
(new, partial or temporary) and keeps an old one as it was."""

import os
import pty
import random
import re
import resource
import signal
import stat
import subprocess

import numpy as np
import pytest

from conftest import CLI, write

TABLE = b'id,a,"b c"\r\nr1,1,2.5\nr2,NA,-3e2\nr3,inf,"4"\n'
# 300 objects: a matrix of some 300 x 600 bytes, far past a 4 KiB file.
WIDE = "".join(f"{i % 7},{i % 5},{i % 3}\n" for i in range(300))


def run(*args, cwd, stdout=subprocess.PIPE, preexec_fn=None):
    """The tool's status, stdout and stderr, the last two as bytes."""
    result = subprocess.run([CLI, *args], cwd=cwd, stdout=stdout, stderr=subprocess.PIPE,
                            preexec_fn=preexec_fn, timeout=300)
    return result.returncode, result.stdout or b"", result.stderr


def assert_one_clear_line(stderr):
    assert stderr.startswith(b"orvandel: ") and stderr.endswith(b"\n"), stderr
    assert all(byte >= 0x20 and byte != 0x7F for byte in stderr[:-1]), stderr


def private_full_device(folder):
    """A device node that behaves as /dev/full, or /dev/full itself where the
    tool, not being root, cannot replace it."""
    device = folder / "full"
    try:
        os.mknod(device, 0o666 | stat.S_IFCHR, os.makedev(1, 7))
        return device
    except PermissionError:
        if os.geteuid() == 0:
            pytest.skip("no device node of our own, and root must not aim at /dev/full")
        return "/dev/full"


def file_limit(size, sigxfsz=signal.SIG_IGN):
    """A preexec function: writes past size bytes fail with EFBIG, as on a
    disk that is full, or (SIGXFSZ in its default disposition, as a shell's
    ulimit -f leaves it) raise SIGXFSZ."""
    def limit():
        signal.signal(signal.SIGXFSZ, sigxfsz)
        resource.setrlimit(resource.RLIMIT_FSIZE, (size, size))
    return limit


def test_full_device_as_output_file(tmp_path):
    write(tmp_path, "data.csv", WIDE)
    device = private_full_device(tmp_path)
    before = sorted(os.listdir(tmp_path))
    status, out, err = run("mismatch", "-o", str(device), "data.csv", cwd=tmp_path)
    assert status != 0 and out == b""
    assert err == f"orvandel: cannot write {device}: No space left on device\n".encode()
    assert stat.S_ISCHR(os.stat(device).st_mode)
    assert sorted(os.listdir(tmp_path)) == before


@pytest.mark.parametrize("arguments", [["mismatch", "data.csv"], ["--version"], ["--help"], ["gdm", "--help"]],
                         ids=" ".join)
def test_full_device_as_standard_output(tmp_path, arguments):
    write(tmp_path, "data.csv", WIDE)
    with open("/dev/full", "wb") as full:
        status, _, err = run(*arguments, cwd=tmp_path, stdout=full)
    assert status == 2
    assert err == b"orvandel: cannot write standard output: No space left on device\n"


# A 4 KiB limit and a text matrix, a 20 MB limit on a 72 MB npy, which
# goes past the page cache in aligned blocks on a thread of its own, and a
# 1 MiB limit on a text matrix formatted in bands on threads: a failed
# write in mid-file is told the same way.
FULL_DISK = {
    "text": (WIDE, ["gdm", "--scale", "metric", "-o", "out.csv"], "out.csv", 4096),
    "large npy": ("".join(f"{i % 7},{i % 5},{i % 3}\n" for i in range(3000)), ["mismatch", "-o", "out.npy"],
                  "out.npy", 20 << 20),
    "text in bands on threads": ("".join(f"{i % 7},{i % 5},{i % 3}\n" for i in range(2000)),
                                 ["gdm", "--scale", "ordinal", "--threads", "4", "-o", "out.csv"], "out.csv", 1 << 20),
}


@pytest.mark.parametrize("sigxfsz", [signal.SIG_IGN, signal.SIG_DFL], ids=["SIGXFSZ ignored", "SIGXFSZ default"])
@pytest.mark.parametrize("case", list(FULL_DISK))
def test_disk_full_in_mid_file_keeps_the_old_file(tmp_path, case, sigxfsz):
    table, arguments, output, limit = FULL_DISK[case]
    write(tmp_path, "data.csv", table)
    write(tmp_path, output, "kept\n")
    before = sorted(os.listdir(tmp_path))
    status, out, err = run(*arguments, "data.csv", cwd=tmp_path, preexec_fn=file_limit(limit, sigxfsz))
    assert status != 0 and out == b""
    assert err == f"orvandel: cannot write {output}: File too large\n".encode()
    assert sorted(os.listdir(tmp_path)) == before
    assert (tmp_path / output).read_text() == "kept\n"


def test_output_through_a_symbolic_link_replaces_the_file_it_names(tmp_path):
    write(tmp_path, "data.csv", "1,2\n3,4\n")
    write(tmp_path, "results/target.csv", "old\n")
    os.symlink("results/target.csv", tmp_path / "link.csv")
    status, out, err = run("mismatch", "-o", "link.csv", "data.csv", cwd=tmp_path)
    assert status == 0 and out == b"" and err == b""
    assert os.readlink(tmp_path / "link.csv") == "results/target.csv"
    assert (tmp_path / "results/target.csv").read_text() != "old\n"
    assert sorted(os.listdir(tmp_path / "results")) == ["target.csv"]


# Links whose file does not exist yet: (the links, link -> target, in order
# of creation; the name given to -o; the file the result goes to).
DANGLING_LINKS = {
    "relative": ([("link.csv", "results/new.csv")], "link.csv", "results/new.csv"),
    "absolute": ([("link.csv", "{tmp}/results/new.csv")], "link.csv", "results/new.csv"),
    "a chain, across folders": ([("results/last", "new.csv"), ("link.csv", "results/last")], "link.csv",
                                "results/new.csv"),
    "given through a folder": ([("results/link.csv", "../new.csv")], "results/link.csv", "new.csv"),
}


@pytest.mark.parametrize("case", list(DANGLING_LINKS), ids=list(DANGLING_LINKS))
def test_output_through_a_dangling_link_creates_the_file_it_names(tmp_path, case):
    links, name, target = DANGLING_LINKS[case]
    write(tmp_path, "data.csv", "1,2\n3,4\n")
    (tmp_path / "results").mkdir()
    for link, points_to in links:
        os.symlink(points_to.format(tmp=tmp_path), tmp_path / link)
    status, out, err = run("mismatch", "-o", name, "data.csv", cwd=tmp_path)
    assert status == 0 and out == b"" and err == b""
    for link, points_to in links:
        assert os.readlink(tmp_path / link) == points_to.format(tmp=tmp_path)
    assert (tmp_path / target).read_text() == ",1,2\n1,0,1\n2,1,0\n"
    # Nothing else: no temporary file beside the link or the target.
    names = {str(p.relative_to(tmp_path)) for p in tmp_path.rglob("*")}
    assert names == {"data.csv", "results", target} | {link for link, _ in links}


@pytest.mark.parametrize("where", ["a loop", "a link to itself", "a dangling link into no folder"])
def test_output_through_a_link_that_leads_nowhere_is_refused(tmp_path, where):
    write(tmp_path, "data.csv", "1,2\n3,4\n")
    if where == "a loop":
        os.symlink("other.csv", tmp_path / "link.csv")
        os.symlink("link.csv", tmp_path / "other.csv")
        reason = "Too many levels of symbolic links"
    elif where == "a link to itself":
        os.symlink("link.csv", tmp_path / "link.csv")
        reason = "Too many levels of symbolic links"
    else:
        os.symlink("none/new.csv", tmp_path / "link.csv")
        reason = "No such file or directory"
    before = {name: os.readlink(tmp_path / name) for name in os.listdir(tmp_path) if name != "data.csv"}
    status, out, err = run("mismatch", "-o", "link.csv", "data.csv", cwd=tmp_path)
    assert status == 2 and out == b""
    assert err == f"orvandel: cannot write link.csv: {reason}\n".encode()
    assert {name: os.readlink(tmp_path / name) for name in os.listdir(tmp_path) if name != "data.csv"} == before


@pytest.mark.parametrize("where", ["proc", "read-only folder"])
def test_unwritable_output_folder(tmp_path, where):
    write(tmp_path, "data.csv", WIDE)
    if where == "proc":
        target = "/proc/orvandel-fault-test.csv"  # refuses new files, even root's
    else:
        if os.geteuid() == 0:
            pytest.skip("root writes into a folder of mode 0555")
        folder = tmp_path / "locked"
        folder.mkdir()
        folder.chmod(0o555)
        target = str(folder / "out.csv")
    status, out, err = run("mismatch", "-o", target, "data.csv", cwd=tmp_path)
    assert status != 0 and out == b""
    assert err.startswith(f"orvandel: cannot write {target}: ".encode())
    assert_one_clear_line(err)
    assert not os.path.exists(target)
    if where != "proc":
        assert os.listdir(tmp_path / "locked") == []


@pytest.mark.parametrize("cut", range(len(TABLE)))
def test_truncated_table_is_read_whole_or_refused(tmp_path, cut):
    write(tmp_path, "data.csv", TABLE[:cut])
    status, out, err = run("mismatch", "data.csv", cwd=tmp_path)
    if status == 0:
        assert err == b""
        rows = out.decode().splitlines()
        assert len(rows) >= 2 and all(row.count(",") == rows[0].count(",") for row in rows)
    else:
        assert status == 2 and out == b""
        assert_one_clear_line(err)


@pytest.mark.parametrize("cut", range(len(b'1.5,"2e-1"\n-0.25\n')))
def test_truncated_weights_file_is_read_whole_or_refused(tmp_path, cut):
    write(tmp_path, "data.csv", "1,2,3\n4,5,6\n7,8,10\n")
    write(tmp_path, "w.txt", b'1.5,"2e-1"\n-0.25\n'[:cut])
    status, out, err = run("gdm", "--scale", "metric", "--weights-file", "w.txt", "data.csv",
                           cwd=tmp_path)
    if status == 0:
        # The negative weight gives distances outside [0, 1], which are told.
        assert err == b"" or err.startswith(b"orvandel: warning: ")
        assert len(out.decode().splitlines()) == 4
    else:
        assert status == 2 and out == b""
        assert_one_clear_line(err)


# (data file content, the line on stderr, or None where only its form is fixed)
RANDOM = random.Random(6).randbytes(4096)
UTF16_ADVICE = "save it as UTF-8 (iconv -f UTF-16"
BINARY = {
    "random bytes": (RANDOM, f"orvandel: data.csv: binary data, no table of text (a NUL byte at byte "
                             f"{RANDOM.index(0) + 1})\n".encode()),
    "UTF-16 text": ("a,b\n1,2\n".encode("utf-16-le").join([b"\xff\xfe", b""]),
                    f"orvandel: data.csv: UTF-16 text (little-endian); {UTF16_ADVICE} -t UTF-8)\n".encode()),
    "UTF-16 text, big-endian": ("a,b\n1,2\n".encode("utf-16-be").join([b"\xfe\xff", b""]),
                                f"orvandel: data.csv: UTF-16 text (big-endian); {UTF16_ADVICE} -t UTF-8)\n".encode()),
    "UTF-16 text without a byte-order mark": (
        "a,b\n1,2\n3,4\n".encode("utf-16-le"),
        f"orvandel: data.csv: UTF-16 text (little-endian, no byte-order mark); {UTF16_ADVICE}LE -t UTF-8)\n".encode()),
    "UTF-32 text": ("a,b\n1,2\n".encode("utf-32"), b"orvandel: data.csv: UTF-32 text (little-endian); save it as UTF-8\n"),
    "a workbook": (b"PK\x03\x04\x14\x00\x06\x00" + bytes(100),
                   b"orvandel: data.csv: a ZIP archive, such as an .xlsx or .ods workbook; save the sheet as CSV\n"),
    "gzip-compressed table": (__import__("gzip").compress(b"a,b\n1,2\n"),
                              b"orvandel: data.csv: gzip-compressed data; decompress it first\n"),
    "the tool itself": (open(CLI, "rb").read(), b"orvandel: data.csv: an ELF executable, no table of text\n"),
    "NUL bytes in a cell": (
        b"a,b\n1,\x00\x01\n",
        b'orvandel: data.csv: line 2, column 2: a NUL byte in a cell of text, which no category holds: '
        b'"\\x00\\x01"\n'),
    "line end inside a quoted cell": (
        b'a,b\n1,"x\ny"\n',
        b'orvandel: data.csv: line 2, column 2: a control byte in a cell of text, which no category holds: '
        b'"x\\ny"\n'),
    "long binary cell": (
        b"a,b\n1," + b"\x01" * 1000 + b"\n",
        b'orvandel: data.csv: line 2, column 2: a control byte in a cell of text, which no category holds: "'
        + b"\\x01" * 40 + b'..."\n'),
}


@pytest.mark.parametrize("case", list(BINARY), ids=list(BINARY))
def test_binary_input_is_refused_in_one_clear_line(tmp_path, case):
    content, message = BINARY[case]
    write(tmp_path, "data.csv", content)
    write(tmp_path, "table.csv", "1,2\n3,4\n")
    write(tmp_path, "out.csv", "kept\n")
    before = sorted(os.listdir(tmp_path))
    # As a table, and as the weights file of a good table.
    for command in (["mismatch", "data.csv"], ["gdm", "--scale", "ordinal", "data.csv"],
                    ["gdm", "--scale", "metric", "--weights-file", "data.csv", "table.csv"]):
        status, out, err = run(*command, "-o", "out.csv", cwd=tmp_path)
        assert status == 2 and out == b""
        assert_one_clear_line(err)
        # What the whole file is, told alike of a table and of a weights file.
        whole_file = message is not None and b": line " not in message
        if message is not None and (command[0] == "mismatch" or whole_file):
            assert err == message
        assert sorted(os.listdir(tmp_path)) == before
        assert (tmp_path / "out.csv").read_text() == "kept\n"


def test_dominance_past_the_32_bit_pair_count(tmp_path):
    # 46341 x 46341 = 2147488281 pairs, past 2147483647: fng2 counts them in
    # 64 bits, so the tool takes them and the coefficient is the true one.
    x = np.arange(46341, dtype=np.float64)
    y = np.arange(46341, dtype=np.float64) * 0.5
    write(tmp_path, "x.csv", "".join(f"{v!r}\n" for v in x))
    write(tmp_path, "y.csv", "".join(f"{v!r}\n" for v in y))
    greater = int(np.searchsorted(x, y, side="left").sum())
    ties = int(np.isin(y, x).sum())
    pairs = x.size * y.size
    assert pairs > 2147483647
    expected = (2.0 * greater) / float(pairs - ties) - 1.0
    status, out, err = run("dominance", "x.csv", "y.csv", cwd=tmp_path)
    assert status == 0 and err == b""
    assert float(out) == expected


# (how -o reaches the input, the command's arguments after -o OUT)
SAME_FILE = {
    "the same name": ("data.csv", ["mismatch", "data.csv"]),
    "another path to it": ("./sub/../data.csv", ["mismatch", "data.csv"]),
    "a symbolic link to it": ("link.csv", ["gdm", "--scale", "metric", "data.csv"]),
    "a hard link to it": ("hard.csv", ["mismatch", "data.csv"]),
    "the weights file": ("w.txt", ["gdm", "--scale", "metric", "--weights-file", "w.txt", "data.csv"]),
    "a sample file of dominance": ("y.csv", ["dominance", "data.csv", "y.csv"]),
}


@pytest.mark.parametrize("case", list(SAME_FILE), ids=list(SAME_FILE))
def test_output_that_is_an_input_is_refused(tmp_path, case):
    output, arguments = SAME_FILE[case]
    write(tmp_path, "data.csv", "5\n1\n3\n")
    write(tmp_path, "w.txt", "1\n")
    write(tmp_path, "y.csv", "2\n4\n")
    (tmp_path / "sub").mkdir()
    os.symlink("data.csv", tmp_path / "link.csv")
    os.link(tmp_path / "data.csv", tmp_path / "hard.csv")
    before = sorted(os.listdir(tmp_path))
    status, out, err = run(*arguments[:1], "-o", output, *arguments[1:], cwd=tmp_path)
    input_name = {"w.txt": "w.txt", "y.csv": "y.csv"}.get(output, "data.csv")
    assert status == 2 and out == b""
    assert err == (f"orvandel: -o {output}: the same file as the input {input_name}, which the result "
                   "would replace (choose another output)\n").encode()
    assert sorted(os.listdir(tmp_path)) == before
    assert (tmp_path / "data.csv").read_text() == "5\n1\n3\n"
    assert (tmp_path / "w.txt").read_text() == "1\n" and (tmp_path / "y.csv").read_text() == "2\n4\n"


def test_replaced_output_keeps_its_permission_bits(tmp_path):
    write(tmp_path, "data.csv", "1,2\n3,4\n")
    write(tmp_path, "out.csv", "old\n")
    os.chmod(tmp_path / "out.csv", 0o640)
    for target in ("out.csv", "link.csv"):
        if target == "link.csv":
            os.symlink("out.csv", tmp_path / "link.csv")
            os.chmod(tmp_path / "out.csv", 0o600)
        want = stat.S_IMODE(os.stat(tmp_path / "out.csv").st_mode)
        status, _, err = run("mismatch", "-o", target, "data.csv", cwd=tmp_path)
        assert status == 0 and err == b""
        assert (tmp_path / "out.csv").read_text() != "old\n"
        assert stat.S_IMODE(os.stat(tmp_path / "out.csv").st_mode) == want
    # A new file gets the mode of the umask.
    status, _, _ = run("mismatch", "-o", "new.csv", "data.csv", cwd=tmp_path,
                       preexec_fn=lambda: os.umask(0o027))
    assert status == 0 and stat.S_IMODE(os.stat(tmp_path / "new.csv").st_mode) == 0o640


def signal_mid_write(folder, signal_number, n, output="out.csv"):
    """Runs mismatch on n objects into output, sends the signal once the
    temporary file holds some bytes; the exit status, or None when the run
    was done before the signal could catch it mid-write."""
    rng = random.Random(n)
    write(folder, "data.csv", "".join(f"{rng.randrange(4)},{rng.randrange(4)}\n" for _ in range(n)))
    process = subprocess.Popen([CLI, "mismatch", "-q", "-o", output, "data.csv"], cwd=folder,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                               preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
    sent = False
    while process.poll() is None:
        partial = [name for name in os.listdir(folder) if name.startswith(output + ".")]
        try:
            if partial and os.path.getsize(folder / partial[0]) > 0:
                process.send_signal(signal_number)
                sent = True
                break
        except FileNotFoundError:
            pass  # renamed meanwhile
    status = process.wait(timeout=300)
    process.stderr.close()
    return status if sent else None


# The npy of 3000 objects or more is past 64 MiB: written past the page
# cache by a thread of its own, which the signal may find at work.
@pytest.mark.parametrize("output,sizes", [("out.csv", (1500, 3000, 6000)), ("out.npy", (3000, 6000, 12000))],
                         ids=["text", "large npy"])
@pytest.mark.parametrize("signal_number", [signal.SIGINT, signal.SIGTERM])
def test_signal_mid_write_leaves_no_temporary_file(tmp_path, signal_number, output, sizes):
    write(tmp_path, output, "kept\n")
    # Larger tables when the machine wrote the whole file before the signal.
    for n in sizes:
        status = signal_mid_write(tmp_path, signal_number, n, output)
        if status is not None:
            break
        os.remove(tmp_path / output)
        write(tmp_path, output, "kept\n")
    else:
        pytest.fail("every run finished before the signal")
    assert status == -signal_number
    assert sorted(os.listdir(tmp_path)) == ["data.csv", output]
    assert (tmp_path / output).read_text() == "kept\n"


def stop_mid_computation(folder, signal_number, arguments, terminal):
    """Runs gdm with the arguments on a literal table of some tens of seconds'
    work into out.csv and sends the signal once the computation is under way:
    once the progress bar shows (standard error on a terminal), else once
    the library's team of threads has started. The exit status and what
    standard error got."""
    rng = np.random.default_rng(8)
    np.savetxt(folder / "data.csv", rng.normal(size=(4000, 50)), delimiter=",", fmt="%.6f")
    if terminal:
        controller, stderr = pty.openpty()
    else:
        controller, stderr = None, subprocess.PIPE
    process = subprocess.Popen([CLI, "gdm", "--scale", "metric", *arguments, "-o", "out.csv", "data.csv"],
                               cwd=folder, stdout=subprocess.DEVNULL, stderr=stderr,
                               preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
    received = b""
    try:
        if terminal:
            os.close(stderr)
            while b"gdm [" not in received:
                received += os.read(controller, 4096)
        else:
            while len(os.listdir(f"/proc/{process.pid}/task")) < 2:
                assert process.poll() is None, process.stderr.read()
        process.send_signal(signal_number)
        status = process.wait(timeout=120)
        if terminal:
            try:
                while chunk := os.read(controller, 4096):
                    received += chunk
            except OSError:  # the terminal's far end closed
                pass
        else:
            received = process.stderr.read()
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
        if terminal:
            os.close(controller)
        elif process.stderr:
            process.stderr.close()
    return status, received.decode()


# (signal, the run's flags, whether standard error is a terminal)
STOPS = {
    "SIGINT, one thread, the bar": (signal.SIGINT, ["--threads", "1"], True),
    "SIGTERM, three threads, the bar": (signal.SIGTERM, ["--threads", "3"], True),
    "SIGINT, condensed pairs, the bar": (signal.SIGINT, ["--threads", "2", "--condensed"], True),
    "SIGTERM, no terminal": (signal.SIGTERM, ["--threads", "3"], False),
}


@pytest.mark.parametrize("case", list(STOPS), ids=list(STOPS))
def test_signal_mid_computation_stops_it_and_says_so(tmp_path, case):
    # Tens of seconds of the literal order on these threads: the run ends
    # long before, the sweep stopped part way, and by the signal itself.
    signal_number, arguments, terminal = STOPS[case]
    write(tmp_path, "out.csv", "kept\n")
    status, stderr = stop_mid_computation(tmp_path, signal_number, arguments, terminal)
    assert status == -signal_number
    told = re.findall(r"orvandel: stopped by (\w+) at (\d+)% of the distances; nothing written\r?\n", stderr)
    assert len(told) == 1 and told[0][0] == signal.Signals(signal_number).name, stderr
    assert int(told[0][1]) < 50, stderr
    assert stderr.endswith(told[0][1] + "% of the distances; nothing written" + ("\r\n" if terminal else "\n"))
    assert sorted(os.listdir(tmp_path)) == ["data.csv", "out.csv"]
    assert (tmp_path / "out.csv").read_text() == "kept\n"
