# SPDX-License-Identifier: MIT
"""examples/dask_library.py on a local cluster of two worker processes, over a
generated library of a few hundred small photos, against single-process
concord.read and concord.check."""

import datetime
import json
import os
import shutil
import subprocess
import sys

import pandas as pd
import pytest
from distributed import Client, LocalCluster, wait

import concord

SOURCE = os.environ.get("CONCORD_SOURCE_DIR",
                        os.path.join(os.path.dirname(__file__), "..", ".."))
EXAMPLES = os.path.abspath(os.path.join(SOURCE, "examples"))
sys.path.insert(0, EXAMPLES)
import dask_library  # noqa: E402

CITIES = ("Lyon", "Grenoble", "Annecy", "Valence", "Saint-Étienne")
# Formats whose originals concord never rewrites: sync writes their sidecar,
# and check still shows what the original holds.
READ_ONLY = ("nef",)


def source_bytes(*parts):
    with open(os.path.join(SOURCE, *parts), "rb") as source:
        return source.read()


def properties(i):
    """Properties that differ from photo to photo, in every Python type."""
    zone = datetime.timezone(datetime.timedelta(hours=i % 5 - 2))
    return {
        "Rating": i % 6,
        "City": CITIES[i % len(CITIES)],
        "Keywords": ["roll %d" % (i // 40), "market"],
        "Creator": ["Ann Example", "Bea"][: 1 + i % 2],
        "Description": "Frame %d" % i,
        "DateTimeOriginal": datetime.datetime(2020 + i % 4, 1 + i % 12, 1 + i % 28, i % 24,
                                              i % 60, tzinfo=zone),
        "LocationCreated": (45.0 + i / 1000, 4.5 + i / 1000),
    }


def edit_iptc_city(data, city):
    """The photo with its IPTC city changed in place, as a program that does
    not know the digest would: IPTC alone changes and the digest goes stale."""
    old = city.encode("utf-8")
    dataset = b"\x1c\x02\x5a" + len(old).to_bytes(2, "big") + old
    assert data.count(dataset) == 1
    return data.replace(dataset, dataset[:5] + old.upper())


def spoil_digest(data):
    """The photo with a wrong stored IPTC digest and its forms in step."""
    at = data.find(b"8BIM\x04\x25") + 12  # type, id, empty name, size
    assert at > 12
    return data[:at] + bytes([data[at] ^ 0xFF]) + data[at + 1:]


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(data)


def make_library(root):
    """About three hundred photos in nested folders: most in step, some whose
    forms disagree (IPTC edited in the bytes, copies of the sample as it is,
    fixtures whose forms differ) or whose stored IPTC digest alone is wrong,
    a few broken files, and files that are not photos. Returns the JPEGs
    whose XMP is to be edited by another program."""
    sample = source_bytes("examples", "sample.jpg")
    for i in range(260):
        data = concord.write_bytes(sample, "jpg", **properties(i))
        if i % 10 == 3:
            data = edit_iptc_city(data, properties(i)["City"])
        elif i % 50 == 8:
            data = spoil_digest(data)
        extension = ("jpg", "JPG", "jpeg")[i % 3]
        write(os.path.join(root, "%d" % (2020 + i % 4), "roll%02d" % (i // 40),
                           "IMG_%04d.%s" % (i, extension)), data)
    for i in range(5):
        write(os.path.join(root, "as-sent", "sample%d.jpg" % i), sample)
    bare = {kind: source_bytes("tests", "data", *name) for kind, name in {
        "tif": ("host", "host_bare.tif"), "png": ("formats", "bare.png"),
        "webp": ("formats", "bare.webp")}.items()}
    for i in range(30):
        kind = ("tif", "png", "webp")[i % 3]
        write(os.path.join(root, "scans", "scan%02d.%s" % (i, kind)),
              concord.write_bytes(bare[kind], kind, **properties(i)))
    # Each under a stem of its own: raw files sharing one would share a sidecar.
    for extension in ("png", "webp", "dng", "nef"):
        fixture = source_bytes("tests", "data", "formats", "full." + extension)
        for copy in range(2):
            write(os.path.join(root, "fixtures%d" % copy, "full_%s.%s" % (extension, extension)),
                  fixture)
    broken = {"empty.jpg": b"", "truncated.jpg": sample[:300], "notes.tif": b"not a TIFF\n",
              "garbage.png": b"\x89PNG\r\n\x1a\n" + b"\x00" * 40}
    for name, data in broken.items():
        write(os.path.join(root, "broken", name), data)
    write(os.path.join(root, "2020", "readme.txt"), b"not a photo")
    write(os.path.join(root, "2020", "orphan.xmp"), b"<x:xmpmeta xmlns:x='adobe:ns:meta/'/>")
    return [os.path.join(root, "2021", "roll00", "IMG_%04d.jpeg" % i) for i in (5, 17, 29)]


@pytest.fixture(scope="module")
def template(tmp_path_factory):
    root = str(tmp_path_factory.mktemp("template") / "library")
    xmp_edited = make_library(root)
    # Another program changes the XMP city and leaves IPTC and the digest.
    subprocess.run(["exiftool", "-q", "-overwrite_original", "-XMP-photoshop:City=Elsewhere",
                    *xmp_edited], check=True)
    return root


@pytest.fixture
def library(template, tmp_path):
    """A fresh copy of the library, and a list of paths beside it: one from
    the tree, one outside it and one that does not exist."""
    root = str(tmp_path / "library")
    shutil.copytree(template, root)
    outside = str(tmp_path / "elsewhere" / "outside.jpg")
    write(outside, source_bytes("examples", "sample.jpg"))
    listing = str(tmp_path / "list.txt")
    with open(listing, "w", encoding="utf-8") as out:
        out.write("# more photos\n\n%s\n%s\n%s\n" % (
            outside, str(tmp_path / "missing.jpg"), os.path.join(root, "2020", "roll00",
                                                                 "IMG_0000.jpg")))
    return root, listing


@pytest.fixture(scope="module")
def client(tmp_path_factory):
    # Worker processes are started afresh (multiprocessing's "spawn"), with
    # this process's environment and its sys.path: so they import the concord
    # package the tests import, and the example's functions the tasks name.
    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None,
                      local_directory=str(tmp_path_factory.mktemp("dask"))) as cluster, \
            Client(cluster) as client:
        yield client


def single_process(paths):
    """What concord says of each path in this process: (properties, problems)
    or the error message."""
    expected = {}
    for path in paths:
        try:
            expected[path] = (concord.read(path, text_dates=True), concord.check(path))
        except concord.Error as error:
            expected[path] = error.message
    return expected


def test_workers_import_the_package_and_the_example_this_process_imports(client):
    modules = client.run(lambda: (os.getpid(), concord.__file__, dask_library.__file__))
    assert len({pid for pid, _, _ in modules.values()} - {os.getpid()}) == 2
    for _, package, example in modules.values():
        assert (package, example) == (concord.__file__, dask_library.__file__)


def test_listing_takes_photos_of_every_handled_extension_once(library, monkeypatch):
    root, listing = library
    # Relative names are made absolute: the workers run elsewhere.
    monkeypatch.chdir(os.path.dirname(root))
    paths = dask_library.list_photos(["library", root + "/2020/"], listing)
    assert len(paths) == len(set(paths)) == 260 + 5 + 30 + 8 + 4 + 2
    assert all(os.path.isabs(path) for path in paths)
    names = {os.path.basename(path) for path in paths}
    assert {"IMG_0001.JPG", "IMG_0002.jpeg", "full_nef.nef", "empty.jpg", "outside.jpg",
            "missing.jpg"} <= names
    assert not names & {"readme.txt", "orphan.xmp", "list.txt"}


def test_the_distributed_library_matches_single_process_reads(client, library):
    root, listing = library
    paths = dask_library.list_photos([root], listing)
    expected = single_process(paths)
    # Chunks of 25 files: thirteen tasks, one batch call each.
    frame = dask_library.read_library(paths, 25).persist()
    assert frame.npartitions == 13
    wait(frame)
    workers = {worker for holders in client.who_has(frame).values() for worker in holders}
    assert len(workers) > 1  # the partitions were spread over the cluster
    rows = frame.compute()
    # One row per path, indexed by its place in the list.
    assert list(rows["path"]) == paths
    assert list(rows.index) == list(range(len(paths)))
    assert list(rows.columns) == list(dask_library.COLUMNS)
    assert dict(rows.dtypes) == dict(dask_library.META.dtypes)

    failed = 0
    for row in rows.to_dict("records"):
        want = expected[row["path"]]
        if isinstance(want, str):
            failed += 1
            assert row["error"] == want
            assert row["problems"] is None
            assert all(row[name] is None or row[name] is pd.NA for name in concord.PROPERTIES)
            continue
        values, problems = want
        assert row["error"] is None
        assert row["problems"] == problems, row["path"]
        held = {name: row[name] for name in concord.PROPERTIES
                if row[name] is not None and row[name] is not pd.NA}
        assert held == values, row["path"]
    assert failed == 4 + 1  # the broken files and the missing one

    # IPTC edited, digest spoilt, XMP edited, samples, fixtures, the one outside.
    disagreeing = {path for path, want in expected.items()
                   if not isinstance(want, str) and want[1]}
    assert len(disagreeing) == 26 + 6 + 3 + 5 + 8 + 1


def read_report(path):
    with open(path, encoding="utf-8") as report:
        return {line["path"]: line for line in map(json.loads, report)}


def test_a_sync_run_reports_what_it_found_and_brings_the_files_into_step(client, library,
                                                                        tmp_path):
    root, listing = library
    paths = dask_library.list_photos([root], listing)
    expected = single_process(paths)
    report = str(tmp_path / "report.jsonl")
    status = dask_library.main(["--scheduler", client.scheduler.address, "--report", report,
                                "--sync", "--chunk", "40", root, "--files-from", listing])
    assert status == 1  # the broken files

    lines = read_report(report)
    assert sorted(lines) == sorted(paths)
    for path, want in expected.items():
        line = lines[path]
        if isinstance(want, str):
            assert line == {"path": path, "error": want}
            continue
        values, problems = want
        assert line["problems"] == json.loads(json.dumps(problems))
        assert {name: line[name] for name in concord.PROPERTIES if name in line} == \
            json.loads(json.dumps(values))
        assert line.get("sync") == ("changed" if problems else None), path
        if not path.endswith(READ_ONLY):
            assert concord.check(path) == [], path

    # Sync wrote the raw files' sidecars, which are not photos of their own;
    # a second run finds nothing left to mend in the files concord rewrites.
    assert os.path.exists(os.path.join(root, "fixtures0", "full_nef.xmp"))
    again = str(tmp_path / "again.jsonl")
    dask_library.main(["--scheduler", client.scheduler.address, "--report", again, "--sync",
                       root])
    lines = read_report(again)
    assert len(lines) == len(paths) - 2  # without the listed ones
    assert not [path for path, line in lines.items()
                if "sync" in line and not path.endswith(READ_ONLY)]


# Files per task: four tasks per worker thread, within the bounds.
CHUNK_CASES = [
    (50_000, 15, 834),
    (10_000, 15, dask_library.SMALLEST_CHUNK),
    (300, 2, dask_library.SMALLEST_CHUNK),
    (0, 4, dask_library.SMALLEST_CHUNK),
    (10_000_000, 100, dask_library.LARGEST_CHUNK),
    (1_000_000, 100, 2500),
]


@pytest.mark.parametrize("files, threads, chunk", CHUNK_CASES)
def test_a_task_takes_hundreds_to_thousands_of_files(files, threads, chunk):
    assert dask_library.chunk_size(files, threads) == chunk


def test_a_run_on_its_own_local_cluster_reports_as_one_on_a_running_one(client, library,
                                                                        tmp_path):
    """Without --scheduler the script starts a cluster of its own, its workers
    forked from it; the report is the one a running cluster gives."""
    root, _ = library
    subset = os.path.join(root, "2021")
    reports = {}
    for kind, where in (("own", ["--workers", "2"]),
                        ("running", ["--scheduler", client.scheduler.address])):
        reports[kind] = str(tmp_path / f"{kind}.jsonl")
        assert dask_library.main([*where, "--report", reports[kind], subset]) == 0
    own, running = read_report(reports["own"]), read_report(reports["running"])
    assert len(own) == 65
    assert own == running
