"""The Zarr store of one distributed matrix, and the job that owns it.

A store is a directory holding a Zarr group. The group's attribute
"orvandel" (the marker) names the job that owns the store, says whether
that job completed, and keeps what the matrix was computed from: measure,
scale, weights, row labels, the package's version and a digest of the
inputs. The matrix itself is the group's array named by the job, so a task
of any other job (one interrupted before the store was replaced) can only
ever write into an array nobody reads. A task confirms its blocks by a file
of its own in the job's folder of confirmations, written after its chunks;
the marker turns complete only once every task of the job has confirmed.
"""

import contextlib
import hashlib
import json
import os
import shutil
import time

import numpy as np

MARKER = "orvandel"
_ATTRIBUTES = ".zattrs"
_CONFIRMED = "confirmed"
# Tasks of an interrupted job may still be writing while the store is
# replaced: the removal is retried while they finish.
_REMOVAL_ATTEMPTS = 20


class StoreError(ValueError):
    """A store that cannot be used as asked (incomplete, another job's, another format)."""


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


def is_replaceable(path):
    """Whether path holds a Zarr array or group (of this or an earlier
    format), the only things overwrite=True deletes."""
    return (path / ".zarray").is_file() or (path / ".zgroup").is_file()


def create(path, n, side, marker):
    """A new store at path owned by marker["job"], replacing what is there,
    with its array of NaN; the array."""
    import zarr

    for attempt in range(_REMOVAL_ATTEMPTS):
        try:
            if path.exists():
                shutil.rmtree(path)
            break
        except OSError:
            if attempt + 1 == _REMOVAL_ATTEMPTS:
                raise
            time.sleep(0.1)
    path.mkdir(parents=True, exist_ok=True)
    group = zarr.open_group(store=str(path), mode="w")
    # The marker goes first: the owner of the store is known before its array exists.
    group.attrs[MARKER] = marker
    array = group.create(marker["job"], shape=(n, n), chunks=(side, side), dtype=np.float64,
                         fill_value=np.nan)
    (path / _CONFIRMED / marker["job"]).mkdir(parents=True)
    return array


def job_array(path, job, mode="r"):
    import zarr

    return zarr.open_array(store=str(path), path=job, mode=mode)


def update_marker(path, job, **fields):
    """Sets fields of the marker of job's store; refuses a store another job took over."""
    import zarr

    group = zarr.open_group(store=str(path), mode="r+")
    marker = dict(group.attrs.get(MARKER, {}))
    if marker.get("job") != job:
        raise StoreError(
            f"out = {path} was replaced by another job (now {marker.get('job')!r}) while "
            f"job {job} ran: this job's matrix is lost")
    marker.update(fields)
    group.attrs[MARKER] = marker
    return marker


def confirm(path, job, task):
    """Records that task of job wrote all its blocks; refuses when the store
    is no longer job's."""
    if owner(path) != job:
        raise StoreError(f"out = {path} no longer belongs to job {job}: task {task} is not confirmed")
    # A task run again (its worker lost after confirming) confirms again.
    (path / _CONFIRMED / job / str(task)).touch()


def confirmed(path, job):
    """The tasks of job that confirmed their blocks."""
    folder = path / _CONFIRMED / job
    with contextlib.suppress(FileNotFoundError):
        return {int(name) for name in os.listdir(folder) if name.isdigit()}
    return set()


def drop_strays(path, job):
    """Removes what tasks of other jobs wrote into the store after it was
    replaced (their arrays and confirmations are never read)."""
    for folder in (path, path / _CONFIRMED):
        with contextlib.suppress(OSError):
            for entry in folder.iterdir():
                if entry.is_dir() and entry.name not in (job, _CONFIRMED):
                    shutil.rmtree(entry, ignore_errors=True)


def open_complete(path):
    """The array of the complete store at path, and its marker; StoreError
    for anything else."""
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
    try:
        array = job_array(path, marker["job"])
    except (KeyError, ValueError) as error:
        raise StoreError(f"{path}: marked complete, but without the array of job "
                         f"{marker.get('job')}: {error}") from error
    n = marker.get("n")
    if array.shape != (n, n):
        raise StoreError(f"{path}: the array of job {marker['job']} is {array.shape}, not ({n}, {n})")
    return array, marker
