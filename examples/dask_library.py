#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Checks a photo library on a Dask cluster and brings its files into step.

    python3 dask_library.py --workers 4 --report report.jsonl ~/Photos
    python3 dask_library.py --scheduler scheduler:8786 --sync /mnt/photos
    find /mnt/photos -name '*.jpg' -newer last-run > list.txt
    python3 dask_library.py --scheduler scheduler:8786 --files-from list.txt

Every photo becomes one row of a Dask DataFrame: its path, the fourteen
properties concord reads, the problems concord check finds and, for a file
that could not be read, the error. Each partition is a chunk of hundreds to
thousands of files, read on one of the cluster's workers by one batch call
(concord.read_many with check=True: one open of each file for both), so
that Dask's cost per task is spread over many files. Every worker must reach
the files under the same absolute paths (shared storage) and have the
concord package installed.

The report is rendered on the workers and written by this script as the
partitions finish: JSON lines, one object per file (see report_line). With
--sync, each file whose forms disagree or whose IPTC digest is stale is
brought into step with concord.sync_many, on the worker that read it, right
after its partition was read.
"""

import argparse
import collections
import contextlib
import json
import math
import os
import sys

import dask
import dask.dataframe as dd
import pandas as pd
from distributed import Client, LocalCluster, as_completed

import concord

# The extensions concord handles, matched in any case. An XMP sidecar goes
# with its photo, so .xmp files are not listed on their own.
EXTENSIONS = concord.EXTENSIONS

# One Python type per column. Dates stay the file's own text (ISO 8601 with
# the zone the file gives, or a year alone): a pandas datetime column holds
# one zone, and a library's photos come from many. Use
# pd.to_datetime(library.DateTimeOriginal, utc=True, errors="coerce") for
# instants. Creator and Keywords are lists, HierarchicalKeywords lists of
# levels, Regions lists of dicts, LocationCreated is a tuple
# (latitude, longitude[, altitude]), problems is what concord.check gives
# ([] when all is well, None when the file could not be read).
COLUMNS = ("path", *concord.PROPERTIES, "problems", "error")
NUMBERS = ("Rating", "Orientation")
META = pd.DataFrame({name: pd.Series(dtype="Int64" if name in NUMBERS else object)
                     for name in COLUMNS})

# What concord.sync mends. A "file" problem (a temporary file an interrupted
# save left behind, for one) is only reported.
SYNCED_KINDS = frozenset({"disagreement", "digest"})

# Files per task. A task costs the scheduler and the worker about a
# millisecond whatever it holds, and a file about a fifth of one, so a
# chunk of a few hundred files pays for its task; above a few thousand a
# task's rows take long to come back in one piece, and the workers' last
# tasks finish far apart.
SMALLEST_CHUNK = 200
LARGEST_CHUNK = 4000
# Tasks per worker thread, when the files allow: the last round of tasks
# leaves the workers idle for a smaller share of the run.
TASKS_PER_THREAD = 4


def chunk_size(files, threads):
    """Files per task for a library of files on a cluster of threads
    worker threads in all."""
    per_task = math.ceil(files / (TASKS_PER_THREAD * max(1, threads)))
    return max(SMALLEST_CHUNK, min(LARGEST_CHUNK, per_task))


def is_photo(name):
    return os.path.splitext(name)[1][1:].lower() in EXTENSIONS


def list_photos(roots=(), files_from=None):
    """The paths to process, absolute, each once: the photos under each root
    directory, a root that is a file as it is, and the lines of the file
    files_from (blank lines and lines starting with # are passed over).

    Paths are made absolute here because the workers do not share this
    process's working directory. A path that does not exist stays in the
    list: its row says why it could not be read."""
    paths = []
    for root in roots:
        if not os.path.isdir(root):
            paths.append(root)
            continue
        for directory, subdirectories, names in os.walk(root, onerror=report_unlisted):
            subdirectories.sort()
            paths.extend(os.path.join(directory, name) for name in sorted(names) if is_photo(name))
    if files_from:
        with open(files_from, encoding="utf-8") as listing:
            paths.extend(line.strip() for line in listing
                         if line.strip() and not line.startswith("#"))
    return list(dict.fromkeys(os.path.abspath(path) for path in paths))


def report_unlisted(error):
    print(f"cannot list {error.filename}: {error.strerror}", file=sys.stderr)


# --- on the workers -----------------------------------------------------------


def read_photos(chunk, jobs=1):
    """A partition of the library: chunk is (first, paths), the place of the
    first path in the library and the paths; the rows are indexed by place.
    One batch call reads and checks every file; a file concord cannot read
    gives a row with the error, so that one bad file does not fail the
    batch. jobs is the batch's threads (see connect)."""
    first, paths = chunk
    results = concord.read_many(paths, jobs, text_dates=True, check=True)
    values = [result.value or {} for result in results]
    # Column by column: every column named for every row, None where a file
    # lacks the property (pandas would put NaN in a column a row leaves out).
    columns = {"path": list(paths)}
    for name in concord.PROPERTIES:
        column = [value.get(name) for value in values]
        columns[name] = pd.array(column, dtype="Int64") if name in NUMBERS else column
    columns["problems"] = [result.problems for result in results]
    columns["error"] = [None if result.ok else result.error.message for result in results]
    return pd.DataFrame(columns, index=pd.RangeIndex(first, first + len(paths)))


def needs_sync(problems):
    return bool(problems) and any(problem["kind"] in SYNCED_KINDS for problem in problems)


def sync_photos(library, jobs=1):
    """concord.sync_many on the files of a partition that need it: "changed",
    "unchanged" or "failed: WHY" for each of those, None for the others."""
    needy = [index for index, problems in enumerate(library["problems"]) if needs_sync(problems)]
    outcomes = [None] * len(library)
    paths = library["path"].tolist()
    for index, result in zip(needy, concord.sync_many([paths[i] for i in needy], jobs)):
        outcomes[index] = ("failed: " + result.error.message if not result.ok
                           else "changed" if result.value else "unchanged")
    return pd.Series(outcomes, index=library.index, dtype=object, name="sync")


def report_line(row):
    """One file in the report: path, the properties it holds, then problems
    (the check items) or error, and sync when --sync touched it."""
    return {name: value for name, value in row.items() if value is not None and value is not pd.NA}


def plain_values(column):
    """A column's values as Python objects, None for a missing number."""
    if column.dtype == "Int64":
        return [None if value is pd.NA else int(value) for value in column.array]
    return column.tolist()


# One encoder for every line: json.dumps with options makes one per call.
REPORT_ENCODER = json.JSONEncoder(ensure_ascii=False)


def report_part(library):
    """The report lines of a partition and what they count, made on the
    worker that holds it: only the text travels to the client."""
    counts = collections.Counter()
    lines = []
    names = list(library.columns)
    # Row by row from the columns' lists: to_dict("records") takes longer.
    for values in zip(*(plain_values(library[name]) for name in names)):
        row = dict(zip(names, values))
        lines.append(REPORT_ENCODER.encode(report_line(row)))
        counts["failed"] += row["error"] is not None
        counts["disagreeing"] += needs_sync(row["problems"])
        outcome = row.get("sync")
        if outcome is not None:
            counts["sync " + outcome.split(":")[0]] += 1
    counts["files"] += len(lines)
    return "".join(line + "\n" for line in lines), counts


# --- the library as a Dask DataFrame ------------------------------------------


def read_library(paths, chunk=None, jobs=1):
    """The library, one row per path indexed by its place in paths, read on
    the workers when computed: one partition of chunk files (default:
    chunk_size for one thread per processor of this machine) per task, each
    read with one batch call on jobs threads."""
    paths = list(paths)
    chunk = chunk or chunk_size(len(paths), os.cpu_count() or 1)
    starts = list(range(0, len(paths), chunk)) or [0]
    chunks = [(start, paths[start:start + chunk]) for start in starts]
    divisions = (*starts, max(len(paths), 1) - 1)
    return dd.from_map(read_photos, chunks, jobs=jobs, meta=META, divisions=divisions,
                       label="read-photos", enforce_metadata=False)


def sync_library(library, jobs=1):
    """The library with a column "sync": what concord.sync did to each file."""
    return library.assign(sync=library.map_partitions(sync_photos, jobs=jobs,
                                                      meta=("sync", object)))


def write_report(client, library, report):
    """Computes the library partition by partition, writes the report lines
    of each as soon as it is done, and counts what was found."""
    counts = collections.Counter()
    parts = [dask.delayed(report_part)(part) for part in library.to_delayed()]
    for _, (text, part_counts) in as_completed(client.compute(parts), with_results=True):
        report.write(text)
        counts.update(part_counts)
    return counts


# --- the command ----------------------------------------------------------------


def parse_arguments(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("roots", nargs="*", metavar="DIR|FILE", help="photos or trees of photos")
    parser.add_argument("--files-from", metavar="LIST", help="a file with more paths, one a line")
    parser.add_argument("--scheduler", metavar="ADDRESS",
                        help="a running cluster's scheduler, such as scheduler:8786 "
                             "(default: a local cluster of --workers processes)")
    parser.add_argument("--workers", type=int, default=os.cpu_count(),
                        help="worker processes of the local cluster (default: one per processor)")
    parser.add_argument("--chunk", type=int, metavar="FILES",
                        help="files per task (default: from the number of files and of the "
                             f"workers' threads, {SMALLEST_CHUNK} to {LARGEST_CHUNK})")
    parser.add_argument("--jobs", type=int, default=1,
                        help="threads of each task's batch call (default: %(default)s; see "
                             "connect)")
    parser.add_argument("--report", default="concord-report.jsonl", metavar="FILE",
                        help="the report, JSON lines (default: %(default)s)")
    parser.add_argument("--sync", action="store_true",
                        help="bring the files whose forms disagree into step")
    args = parser.parse_args(argv)
    if not args.roots and not args.files_from:
        parser.error("give directories, files or --files-from")
    for name in ("workers", "chunk", "jobs"):
        if getattr(args, name) is not None and getattr(args, name) < 1:
            parser.error(f"--{name} wants a number from 1 up")
    return args


def local_cluster(workers):
    """A cluster of worker processes on this machine, of one thread each:
    exiv2 parses XMP under one lock per process, so reads scale with
    processes, not with threads of one process.

    The workers are forked from this process (multiprocessing's "fork"),
    which has imported Dask, pandas and concord already: they start in half
    the time a fork server takes and in a third of what fresh interpreters
    ("spawn", Dask's default) take, and need not import anything for their
    first task. Forking is safe here because this process has opened no file
    through concord yet, so no thread of it can hold a lock of the library's
    while the workers are made."""
    with dask.config.set({"distributed.worker.multiprocessing-method": "fork"}):
        return LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                            dashboard_address=None)


def connect(args, stack):
    """A client of the cluster at --scheduler, or of a local one. Each task
    runs one batch call on --jobs threads; the workers are best started with
    one thread each (dask worker --nthreads 1), as long as one process's
    threads take turns at exiv2's XMP lock."""
    if args.scheduler:
        return stack.enter_context(Client(args.scheduler))
    cluster = stack.enter_context(local_cluster(args.workers))
    return stack.enter_context(Client(cluster))


def main(argv=None):
    args = parse_arguments(argv)
    paths = list_photos(args.roots, args.files_from)
    with contextlib.ExitStack() as stack:
        client = connect(args, stack)
        threads = sum(client.nthreads().values())
        chunk = args.chunk or chunk_size(len(paths), threads)
        library = read_library(paths, chunk, args.jobs)
        if args.sync:
            library = sync_library(library, args.jobs)
        with open(args.report, "w", encoding="utf-8") as report:
            counts = write_report(client, library, report)

    summary = (f"{counts['files']} files: {counts['failed']} could not be read, "
               f"{counts['disagreeing']} disagreed")
    if args.sync:
        summary += (f"; sync: {counts['sync changed']} changed, "
                    f"{counts['sync unchanged']} unchanged, {counts['sync failed']} failed")
    print(f"{summary}; report in {args.report}", file=sys.stderr)
    return 1 if counts["failed"] or counts["sync failed"] else 0


if __name__ == "__main__":
    sys.exit(main())
