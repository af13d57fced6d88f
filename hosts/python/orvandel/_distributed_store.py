"""The Zarr store of one distributed matrix, and the job that owns it.

A store is a directory holding a Zarr group. The group's attribute
"orvandel" (the marker) names the job that owns the store, says whether
that job completed, and keeps what the matrix was computed from: measure,
scale, weights, row labels, the package's version and a digest of the
inputs. The matrix itself is the group's array named by the job, so a task
of any other job (one interrupted before the store was replaced) can only
ever write into an array nobody reads. A task confirms its blocks by a file
of its own in the job's folder of confirmations, written after its chunks:
the size and SHA-256 of each chunk file it wrote, as it reads them back. The
marker turns complete only once every task of the job has confirmed and
every chunk is there with its size; a reader proves the store against the
confirmations (the sizes, or the digests too), so a lost or damaged chunk is
never taken for a complete store.

A new store is built beside its path and renamed into place, so that two
jobs replacing one path at once never mix their files: the one whose store
is not the one at the path is told that another job took it.
"""

import contextlib
import errno
import hashlib
import json
import os
import shutil
import time
import uuid
from pathlib import Path

import numpy as np

MARKER = "orvandel"
_ATTRIBUTES = ".zattrs"
_CONFIRMED = "confirmed"
# Tasks of an interrupted job may still be writing while the store is
# replaced: the removal is retried while they finish.
_REMOVAL_ATTEMPTS = 20
# What a reader checks of each chunk against its task's confirmation.
VERIFY = ("sizes", "digests")


class StoreError(ValueError):
    """A store that cannot be used as asked (incomplete, another job's, another format)."""


def taken(path, job, now=None):
    """The error of a job whose store another job took."""
    holder = f" (it is job {now}'s now)" if isinstance(now, str) else ""
    return StoreError(f"another job took the store at out = {path}{holder} while job {job} "
                      f"ran: this job writes nothing more into it")


def fingerprint(table, weights, code, measure):
    """A digest of everything the matrix's bits depend on."""
    digest = hashlib.sha256()
    digest.update(json.dumps([measure, int(code), list(table.shape)]).encode())
    digest.update(np.ascontiguousarray(table, dtype=np.float64).tobytes(order="F"))
    digest.update(np.ascontiguousarray(weights, dtype=np.float64).tobytes())
    return digest.hexdigest()


def json_labels(labels):
    """Row or column labels as JSON values (text for what JSON cannot hold),
    and whether some became text."""
    if labels is None:
        return None, False
    values, as_text = [], False
    for label in labels:
        if isinstance(label, np.generic):
            label = label.item()
        if label is None or isinstance(label, (bool, int, str)) or (
                isinstance(label, float) and np.isfinite(label)):
            values.append(label)
        else:
            values.append(str(label))
            as_text = True
    return values, as_text


def marker_of(path):
    """The marker of the store at path, or None when there is none (no
    store, a Zarr array of an earlier format, anything else)."""
    try:
        attributes = json.loads((path / _ATTRIBUTES).read_text(encoding="utf-8"))
    except (OSError, ValueError):
        return None
    marker = attributes.get(MARKER) if isinstance(attributes, dict) else None
    return marker if isinstance(marker, dict) else None


def owner(path):
    """The job that owns the store at path (None: no store of this format)."""
    marker = marker_of(path)
    return marker.get("job") if marker is not None else None


def require_owner(path, job):
    """StoreError when the store at path is no longer job's."""
    now = owner(Path(path))
    if now != job:
        raise taken(path, job, now)


def is_replaceable(path):
    """Whether path holds a Zarr array or group (of this or an earlier
    format), the only things overwrite=True deletes."""
    return (path / ".zarray").is_file() or (path / ".zgroup").is_file()


def create(path, n, side, marker):
    """A new store at path owned by marker["job"], replacing what is there,
    with its array of NaN; the array. StoreError when another job's store
    took the path meanwhile."""
    import zarr

    job = marker["job"]
    path.parent.mkdir(parents=True, exist_ok=True)
    fresh = path.parent / f".{path.name}.orvandel-new-{job}"
    try:
        fresh.mkdir()
        group = zarr.open_group(store=str(fresh), mode="w")
        # The marker goes first: the owner of the store is known before its array exists.
        group.attrs[MARKER] = marker
        _new_array(group, fresh, job, n, side)
        _claim(path, fresh, job)
    except BaseException:
        _remove(fresh)
        raise
    return job_array(path, job, mode="r+")


def _claim(path, fresh, job):
    """Moves what is at path aside and the fresh store into its place; the
    rename fails when another job's store landed there first."""
    aside = None
    with contextlib.suppress(FileNotFoundError):  # another job moved it meanwhile
        if any(path.iterdir()):
            aside = path.parent / f".{path.name}.orvandel-old-{uuid.uuid4().hex}"
            try:
                os.rename(path, aside)
            except FileNotFoundError:
                aside = None
    try:
        os.rename(fresh, path)
    except OSError as error:
        if error.errno in (errno.ENOTEMPTY, errno.EEXIST):
            raise taken(path, job, owner(path)) from None
        raise
    finally:
        if aside is not None:
            _remove(aside)


def _remove(folder):
    for attempt in range(_REMOVAL_ATTEMPTS):
        try:
            if folder.exists():
                shutil.rmtree(folder)
            return
        except OSError:
            if attempt + 1 == _REMOVAL_ATTEMPTS:
                shutil.rmtree(folder, ignore_errors=True)
                return
            time.sleep(0.1)


def job_array(path, job, mode="r"):
    """The array of job in the store at path; StoreError (naming the store)
    when it is not there."""
    import zarr

    try:
        return zarr.open_array(store=str(path), path=job, mode=mode)
    except (ValueError, KeyError, OSError) as error:
        # zarr's own errors do not name the store (nor, in some versions, anything).
        now = owner(path)
        if now != job:
            raise taken(path, job, now) from None
        if isinstance(error, OSError):
            raise OSError(error.errno, f"out = {path}: cannot open the array of job {job}: "
                                       f"{error.strerror or error}") from error
        raise StoreError(f"out = {path}: the array of job {job} (the folder {path / job}) is "
                         f"missing or damaged") from None


def array_exists(path, job):
    return (path / job / ".zarray").is_file()


def recreate_array(path, job, n, side):
    """The job's array anew, of NaN, its confirmations dropped: what a store
    whose array was lost needs to be computed again."""
    import zarr

    shutil.rmtree(path / job, ignore_errors=True)
    shutil.rmtree(path / _CONFIRMED / job, ignore_errors=True)
    _new_array(zarr.open_group(store=str(path), mode="r+"), path, job, n, side)


def _new_array(group, path, job, n, side):
    """The job's n x n array of NaN in the group of the store at path, and
    its folder of confirmations, empty."""
    group.create(job, shape=(n, n), chunks=(side, side), dtype=np.float64, fill_value=np.nan,
                 write_empty_chunks=True)
    (path / _CONFIRMED / job).mkdir(parents=True, exist_ok=True)


def update_marker(path, job, **fields):
    """Sets fields of the marker of job's store; refuses a store another job took over."""
    import zarr

    group = zarr.open_group(store=str(path), mode="r+")
    marker = dict(group.attrs.get(MARKER, {}))
    if marker.get("job") != job:
        raise taken(path, job, marker.get("job"))
    marker.update(fields)
    group.attrs[MARKER] = marker
    return marker


def chunk_keys(blocks, side):
    """The chunks that a task's blocks (and their mirrors) fill."""
    keys = []
    for r0, _, c0, _ in blocks:
        i, j = r0 // side, c0 // side
        keys.append(f"{i}.{j}")
        if i != j:
            keys.append(f"{j}.{i}")
    return keys


def _digest(data):
    return hashlib.sha256(data).hexdigest()


def chunk_records(path, job, keys):
    """[key, size, SHA-256] of each chunk file of job's array, as it is now."""
    records = []
    for key in keys:
        data = (path / job / key).read_bytes()
        records.append([key, len(data), _digest(data)])
    return records


def confirm(path, job, task, record):
    """Records that task of job wrote all its blocks (record: what it wrote);
    refuses when the store is no longer job's."""
    require_owner(path, job)
    folder = path / _CONFIRMED / job
    # A whole record or none: written aside, then renamed over any earlier
    # one (a task run again, its worker lost after confirming).
    partial = folder / f".{task}.{uuid.uuid4().hex}"
    try:
        partial.write_text(json.dumps(record), encoding="utf-8")
        os.replace(partial, folder / str(task))
    finally:
        with contextlib.suppress(FileNotFoundError):
            partial.unlink()


def is_confirmed(path, job, task):
    return (path / _CONFIRMED / job / str(task)).is_file()


def confirmed(path, job):
    """The tasks of job that confirmed their blocks: task -> its record
    (None for one that holds no readable record)."""
    folder = path / _CONFIRMED / job
    found = {}
    with contextlib.suppress(FileNotFoundError):
        for name in os.listdir(folder):
            if name.isdigit():
                try:
                    record = json.loads((folder / name).read_text(encoding="utf-8"))
                except (OSError, ValueError):
                    record = None
                found[int(name)] = record if isinstance(record, dict) else None
    return found


def check(path, job, tasks, side, level, records=None):
    """The tasks whose chunks are as they confirmed them (the size of each
    chunk file; with level "digests" its SHA-256 too), and what is wrong with
    the others (task -> text)."""
    if records is None:
        records = confirmed(path, job)
    good, wrong = set(), {}
    for task, blocks in enumerate(tasks):
        problem = _check_task(path, job, records.get(task, False), chunk_keys(blocks, side), level)
        if problem is None:
            good.add(task)
        else:
            wrong[task] = problem
    return good, wrong


def _check_task(path, job, record, keys, level):
    if record is False:
        return "not confirmed"
    chunks = record.get("chunks") if isinstance(record, dict) else None
    if not isinstance(chunks, list) or not all(
            isinstance(c, list) and len(c) == 3 and isinstance(c[0], str)
            and isinstance(c[1], int) and isinstance(c[2], str) for c in chunks) \
            or sorted(c[0] for c in chunks) != sorted(keys):
        return "its confirmation holds no record of its chunks"
    for key, size, digest in chunks:
        file = path / job / key
        try:
            if level == "digests":
                data = file.read_bytes()
                if len(data) != size or _digest(data) != digest:
                    return f"chunk {key} is damaged (not the bytes its task wrote)"
            elif file.stat().st_size != size:
                return f"chunk {key} is damaged (not the size its task wrote)"
        except FileNotFoundError:
            return f"chunk {key} is missing"
        except OSError as error:
            return f"chunk {key} cannot be read: {error.strerror or error}"
    return None


def describe(wrong, limit=3):
    """The first few problems of check(), as text."""
    shown = [f"task {task}: {text}" for task, text in sorted(wrong.items())[:limit]]
    more = f", and {len(wrong) - limit} more" if len(wrong) > limit else ""
    return "; ".join(shown) + more


def forget(path, job, tasks):
    """Drops the confirmations of tasks, to be computed again."""
    for task in tasks:
        with contextlib.suppress(FileNotFoundError):
            (path / _CONFIRMED / job / str(task)).unlink()


def drop_strays(path, job):
    """Removes what tasks of other jobs wrote into the store after it was
    replaced (their arrays and confirmations are never read)."""
    for folder in (path, path / _CONFIRMED):
        with contextlib.suppress(OSError):
            for entry in folder.iterdir():
                if entry.is_dir() and entry.name not in (job, _CONFIRMED):
                    shutil.rmtree(entry, ignore_errors=True)


def open_complete(path, tasks_of, level="sizes"):
    """The array of the complete store at path, and its marker, once its
    chunks are proven against its confirmations (tasks_of(n, block): the
    tasks of such a store); StoreError for anything else."""
    if (path / ".zarray").is_file():
        raise StoreError(
            f"{path}: a Zarr array of an earlier orvandel.distributed, whose completion marker "
            f"does not prove that every cell is the job's: compute it again")
    marker = marker_of(path)
    if marker is None:
        if not path.exists():
            raise FileNotFoundError(f"{path}: no such store")
        raise StoreError(f"{path}: not a store of orvandel.distributed (no attribute {MARKER!r})")
    if marker.get("complete") is not True:
        error = marker.get("error")
        raise StoreError(f"{path}: the matrix is incomplete (job {marker.get('job')}"
                         + (f", stopped by {error}" if error else "") + ")")
    job, n, side = marker.get("job"), marker.get("n"), marker.get("block")
    if not isinstance(job, str) or not isinstance(n, int) or not isinstance(side, int) or side < 1:
        raise StoreError(f"{path}: marked complete, but its marker does not say which job, "
                         f"size and block")
    if not array_exists(path, job):
        raise StoreError(f"{path}: marked complete, but without the array of job {job} "
                         f"(the folder {path / job}): compute it again (resume=True)")
    array = job_array(path, job)
    if array.shape != (n, n) or n > 0 and array.chunks != (side, side):
        raise StoreError(f"{path}: the array of job {job} is {array.shape} in chunks of "
                         f"{array.chunks}, not ({n}, {n}) in chunks of {side}")
    if n == 1:
        # No task: the one cell, written with the store.
        if not array[0, 0] == 0.0:
            raise StoreError(f"{path}: marked complete, but its one cell is lost: compute it "
                             f"again (resume=True)")
    else:
        _, wrong = check(path, job, tasks_of(n, side), side, level)
        if wrong:
            raise StoreError(f"{path}: marked complete, but {len(wrong)} of its tasks' blocks "
                             f"are not as they were written ({describe(wrong)}): resume=True "
                             f"computes them again")
    return array, marker
