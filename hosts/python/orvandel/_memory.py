"""The memory this machine can still give a result. The kernel grants an
allocation well past it and finds the pages short only as they are
written, when it kills the process: a result past it is refused first."""

GIB = 2**30
# Below this a result is not worth the reading of /proc/meminfo (about a
# quarter of a small call's time).
SMALL = 64 * 2**20


def available():
    """Bytes of memory available (MemAvailable) and of free swap, from
    /proc/meminfo; None where there is none to read."""
    try:
        with open("/proc/meminfo") as info:
            fields = dict(line.split(":", 1) for line in info if ":" in line)
        return (int(fields["MemAvailable"].split()[0]) + int(fields.get("SwapFree", "0 kB").split()[0])) * 1024
    except (OSError, KeyError, ValueError, IndexError):
        return None


def check(need, what, advice=""):
    """MemoryError, before any work, for a result of need bytes past what
    is available."""
    if need < SMALL:
        return
    have = available()
    if have is not None and need > have:
        raise MemoryError(f"orvandel: {what} needs {need / GIB:.1f} GiB, and this machine has "
                          f"{have / GIB:.1f} GiB of memory available{advice}")
