#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Checks a photo library on a Dask cluster and brings its files into step.

    python3 dask_library.py --workers 4 --report report.jsonl ~/Photos
    python3 dask_library.py --scheduler scheduler:8786 --sync /mnt/photos
    find /mnt/photos -name '*.jpg' -newer last-run > list.txt
    python3 dask_library.py --scheduler scheduler:8786 --files-from list.txt

Every photo becomes one row of a Dask DataFrame: its path, the fourteen
properties concord reads, the problems concord.check finds and, for a file
that could not be read, the error. The rows are made partition by partition on
the cluster's workers, so every worker must reach the files under the same
absolute paths (shared storage) and have the concord package installed.

The report is written by this script, as the partitions finish: JSON lines, one
object per file (see report_line). With --sync, each file whose forms disagree
or whose IPTC digest is stale is brought into step with concord.sync, on the
worker that read it, right after its partition was read.
"""

import argparse
import collections
import contextlib
import json
import os
import sys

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


def read_photo(path):
    """A row of the library. A file concord cannot read gives a row with the
    error, so that one bad file does not fail the batch."""
    try:
        with concord.File(path, read_only=True) as photo:
            return {"path": path, **photo.read(text_dates=True), "problems": photo.check()}
    except concord.Error as error:
        return {"path": path, "error": error.message}


def read_photos(paths):
    """A partition of paths becomes a partition of the library."""
    # Every column named in every row: pandas keeps None for a value the row
    # lacks, where it would put NaN into a column the row leaves out.
    rows = [read_photo(path) for path in paths["path"]]
    rows = [{name: row.get(name) for name in COLUMNS} for row in rows]
    frame = pd.DataFrame(rows, columns=COLUMNS, index=paths.index)
    return frame.astype(META.dtypes.to_dict())


def needs_sync(problems):
    return bool(problems) and any(problem["kind"] in SYNCED_KINDS for problem in problems)


def sync_photos(library):
    """concord.sync on the files of a partition that need it: "changed",
    "unchanged" or "failed: WHY" for each of those, None for the others."""
    outcomes = []
    for path, problems in zip(library["path"], library["problems"]):
        if not needs_sync(problems):
            outcomes.append(None)
            continue
        try:
            outcomes.append("changed" if concord.sync(path) else "unchanged")
        except concord.Error as error:
            outcomes.append("failed: " + error.message)
    return pd.Series(outcomes, index=library.index, dtype=object, name="sync")


# --- the library as a Dask DataFrame ------------------------------------------


def read_library(paths, partitions):
    """The library, one row per path, read on the workers when computed."""
    frame = dd.from_pandas(pd.DataFrame({"path": paths}, dtype=object), npartitions=partitions)
    return frame.map_partitions(read_photos, meta=META)


def sync_library(library):
    """The library with a column "sync": what concord.sync did to each file."""
    return library.assign(sync=library.map_partitions(sync_photos, meta=("sync", object)))


def report_line(row):
    """One file in the report: path, the properties it holds, then problems
    (the check items) or error, and sync when --sync touched it."""
    return {name: value for name, value in row.items() if value is not None and value is not pd.NA}


def write_report(client, library, report):
    """Computes the library partition by partition, writes each row as a JSON
    line as soon as its partition is done, and counts what was found."""
    counts = collections.Counter()
    for _, partition in as_completed(client.compute(library.to_delayed()), with_results=True):
        for row in partition.to_dict("records"):
            report.write(json.dumps(report_line(row), ensure_ascii=False) + "\n")
            counts["files"] += 1
            counts["failed"] += row["error"] is not None
            counts["disagreeing"] += needs_sync(row["problems"])
            outcome = row.get("sync")
            if outcome is not None:
                counts["sync " + outcome.split(":")[0]] += 1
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
    parser.add_argument("--partitions", type=int,
                        help="partitions of the library (default: four per worker thread)")
    parser.add_argument("--report", default="concord-report.jsonl", metavar="FILE",
                        help="the report, JSON lines (default: %(default)s)")
    parser.add_argument("--sync", action="store_true",
                        help="bring the files whose forms disagree into step")
    args = parser.parse_args(argv)
    if not args.roots and not args.files_from:
        parser.error("give directories, files or --files-from")
    return args


def connect(args, stack):
    """A client of the cluster at --scheduler, or of a local one. Its workers
    are processes of one thread each: opening a file parses its XMP under a
    process-wide lock, so reads scale with processes rather than threads."""
    if args.scheduler:
        return stack.enter_context(Client(args.scheduler))
    cluster = stack.enter_context(LocalCluster(n_workers=args.workers, threads_per_worker=1))
    return stack.enter_context(Client(cluster))


def main(argv=None):
    args = parse_arguments(argv)
    paths = list_photos(args.roots, args.files_from)
    with contextlib.ExitStack() as stack:
        client = connect(args, stack)
        threads = sum(client.nthreads().values())
        partitions = args.partitions or max(1, min(len(paths), 4 * threads))
        library = read_library(paths, partitions)
        if args.sync:
            library = sync_library(library)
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
