# SPDX-License-Identifier: MIT
"""concord.read_many, check_many, sync_many and write_many: each file gets
what the one-file call gives for it (its value, or the Error that call
raises), in the order of the paths, whatever the number of jobs; the call
raises only for its own arguments, before any file is touched."""

import faulthandler
import fcntl
import json
import os
import pickle
import shutil
import subprocess
import threading
import time

import pytest

import concord

SOURCE = os.environ.get("CONCORD_SOURCE_DIR",
                        os.path.join(os.path.dirname(__file__), "..", ".."))
SAMPLE = os.path.join(SOURCE, "examples", "sample.jpg")
JOBS = [1, 4, None]


def outcome(call, *args, **kwargs):
    """What a one-file call gives: ("value", value) or ("error", code, message)."""
    try:
        return ("value", call(*args, **kwargs))
    except concord.Error as error:
        return ("error", error.code, error.message)


def outcome_of(result):
    if result.error is not None:
        assert result.value is None and not result.ok
        return ("error", result.error.code, result.error.message)
    assert result.ok
    return ("value", result.value)


@pytest.fixture
def mixed(tmp_path):
    """Paths of every kind, in an order that mixes them: good photos given as
    str, bytes and os.PathLike, a name that is not UTF-8, a missing file, a
    file that is no photo, an empty one and a directory."""
    def copy(name):
        target = os.path.join(os.fsencode(str(tmp_path)), os.fsencode(name))
        shutil.copyfile(SAMPLE, target)
        return target

    notes = tmp_path / "notes.jpg"
    notes.write_text("not a photo\n")
    (tmp_path / "empty.jpg").write_bytes(b"")
    return [
        os.fsdecode(copy("a.jpg")),
        tmp_path / "missing.jpg",
        copy("b.jpg"),
        str(notes),
        tmp_path / os.fsdecode(copy("c.jpg")),
        os.fsencode(str(tmp_path)) + b"/odd name\n\xe9.jpg",
        str(tmp_path / "empty.jpg"),
        str(tmp_path),
    ]


@pytest.fixture
def odd_name(mixed):
    shutil.copyfile(SAMPLE, mixed[5])
    return mixed


@pytest.mark.parametrize("jobs", JOBS)
def test_reads_and_checks_give_what_one_call_gives_each_file(odd_name, jobs):
    paths = odd_name
    for form in (None, "iptc"):
        results = concord.read_many(paths, jobs, form=form, text_dates=True)
        assert [result.path for result in results] == paths  # as given, in order
        assert [outcome_of(result) for result in results] == \
            [outcome(concord.read, path, form=form, text_dates=True) for path in paths]
        assert all(result.problems is None for result in results)
    checks = concord.check_many(paths, jobs)
    assert [outcome_of(result) for result in checks] == \
        [outcome(concord.check, path) for path in paths]
    both = concord.read_many(paths, jobs, check=True)
    for result, read, check in zip(both, concord.read_many(paths, jobs), checks):
        assert outcome_of(result) == outcome_of(read)
        assert result.problems == check.value
    failed = [result for result in both if not result.ok]
    assert [result.error.code for result in failed] == [concord.ERR_OPEN] * 4
    assert "No such file" in failed[0].error.message


@pytest.mark.parametrize("jobs", JOBS)
def test_writes_change_each_file_alone(odd_name, jobs):
    paths = odd_name
    notes_before = open(paths[3], "rb").read()
    values = {"Rating": 4, "Keywords": ["river", "Lyon"], "City": None,
              "LocationCreated": (45.5, 4.75)}
    results = concord.write_many(paths, jobs, **values)
    assert [result.path for result in results] == paths
    good = [0, 2, 4, 5]
    assert [result.value for result in results] == \
        [True if i in good else None for i in range(len(paths))]
    assert [result.error.code for result in results if not result.ok] == [concord.ERR_OPEN] * 4
    for i in good:
        read = concord.read(paths[i])
        assert (read["Rating"], read["Keywords"], read["LocationCreated"]) == \
            (4, ["river", "Lyon"], (45.5, 4.75))
        assert "City" not in read
        assert concord.check(paths[i]) == []
    assert open(paths[3], "rb").read() == notes_before
    assert not os.path.exists(paths[1])
    # Nothing is left to do the second time.
    assert [result.value for result in concord.write_many(paths, jobs, **values)] == \
        [False if i in good else None for i in range(len(paths))]


def test_sync_mends_what_check_finds_and_a_file_named_twice_once(tmp_path):
    paths = []
    for name in ("a.jpg", "b.jpg"):
        shutil.copyfile(SAMPLE, tmp_path / name)
        paths.append(str(tmp_path / name))
    os.link(paths[0], tmp_path / "link.jpg")
    paths += [paths[0], str(tmp_path / "link.jpg"), str(tmp_path / "gone.jpg")]
    results = concord.sync_many(paths, 3)
    assert [result.value for result in results] == [True, True, True, True, None]
    assert results[-1].error.code == concord.ERR_OPEN
    assert [result.value for result in concord.check_many(paths[:2])] == [[], []]
    assert [result.value for result in concord.sync_many(paths[:2], mode=0)] == [True, True]
    # Mode 0 takes the IPTC block out; the values stay in the other forms.
    tags = json.loads(subprocess.run(["exiftool", "-j", "-G1", "-IPTC:all", paths[0]], check=True,
                                     capture_output=True, text=True).stdout)[0]
    assert not [tag for tag in tags if tag.startswith("IPTC:")]
    assert concord.read(paths[0])["City"] == "Lyon"


# The call's own arguments: refused before any file is touched.
BAD_CALLS = [
    ("NUL in a path", ValueError, "embedded null byte",
     lambda p: concord.read_many([p, p + "\0x"])),
    ("NUL in a bytes path", ValueError, "embedded null byte",
     lambda p: concord.write_many([os.fsencode(p) + b"\0"], Rating=1)),
    ("NUL in a value", ValueError, "embedded null byte",
     lambda p: concord.write_many([p], City="a\0b")),
    ("a path that is no path", TypeError, "",
     lambda p: concord.check_many([p, 5])),
    ("one path for a list", TypeError, "a list of paths",
     lambda p: concord.read_many(p)),
    ("a value no file can take", concord.Error, "Rating wants",
     lambda p: concord.write_many([p], Rating=9)),
    ("several values for one", concord.Error, "City takes one value",
     lambda p: concord.write_many([p], City=["Lyon", "Annecy"])),
    ("no such property", concord.Error, "Ratings",
     lambda p: concord.write_many([p], Rating=2, Ratings=2)),
    ("a type it has no text for", concord.Error, "cannot take a dict",
     lambda p: concord.write_many([p], Description={"en": "x"})),
    ("a form not known", concord.Error, "the form is xmp, exif or iptc",
     lambda p: concord.read_many([p], form="tiff")),
    ("a mode not known", concord.Error, "the mode is 0",
     lambda p: concord.sync_many([p], mode=2)),
    ("negative jobs", concord.Error, "jobs is None",
     lambda p: concord.sync_many([p], -1)),
    ("jobs as a bool", concord.Error, "jobs is None",
     lambda p: concord.read_many([p], True)),
]


@pytest.mark.parametrize("what, kind, says, call", BAD_CALLS, ids=[case[0] for case in BAD_CALLS])
def test_bad_calls_raise_before_any_file(tmp_path, what, kind, says, call):
    photo = str(tmp_path / "photo.jpg")
    shutil.copyfile(SAMPLE, photo)
    before = open(photo, "rb").read()
    with pytest.raises(kind, match=says):
        call(photo)
    assert open(photo, "rb").read() == before
    assert os.listdir(tmp_path) == ["photo.jpg"]


def test_an_empty_batch_and_many_jobs(tmp_path):
    assert concord.read_many([]) == []
    assert concord.write_many(iter([]), Rating=1) == []
    shutil.copyfile(SAMPLE, tmp_path / "a.jpg")
    # More jobs than files or than the library runs: as many as it can.
    assert [r.value["City"] for r in concord.read_many([tmp_path / "a.jpg"] * 3, 10 ** 9)] == \
        ["Lyon"] * 3


def test_results_travel_between_processes_as_a_dataframe_builder_takes_them(tmp_path):
    shutil.copyfile(SAMPLE, tmp_path / "a.jpg")
    results = concord.read_many([str(tmp_path / "a.jpg"), str(tmp_path / "gone.jpg")],
                                check=True, text_dates=True)
    again = pickle.loads(pickle.dumps(results))
    assert [outcome_of(result) for result in again] == [outcome_of(result) for result in results]
    assert [(r.path, r.problems) for r in again] == [(r.path, r.problems) for r in results]
    rows = [{"path": r.path, **(r.value or {}), "problems": r.problems,
             "error": r.error and r.error.message} for r in results]
    assert rows[0]["City"] == "Lyon" and rows[0]["error"] is None and rows[0]["problems"]
    assert rows[1]["problems"] is None and "No such file" in rows[1]["error"]


def test_a_batch_lets_other_threads_run_while_it_waits(tmp_path):
    """A write batch waits for a file another holder has locked (flock, as a
    second concord program would hold it). This thread holds the lock and
    lets go only once it sees the batch waiting: were the interpreter lock
    kept by the batch, this thread could never let go. A watchdog outside the
    interpreter then ends the run with the threads' stacks, rather than let
    it hang."""
    faulthandler.dump_traceback_later(120, exit=True)
    try:
        lock_and_let_go(tmp_path)
    finally:
        faulthandler.cancel_dump_traceback_later()


def lock_and_let_go(tmp_path):
    paths = []
    for i in range(6):
        shutil.copyfile(SAMPLE, tmp_path / f"photo{i}.jpg")
        paths.append(str(tmp_path / f"photo{i}.jpg"))
    holder = os.open(paths[3], os.O_RDONLY)
    fcntl.flock(holder, fcntl.LOCK_EX)
    results = []
    batch = threading.Thread(target=lambda: results.extend(
        concord.write_many(paths, 2, Rating=5)))
    batch.start()
    inode = os.stat(paths[3]).st_ino
    deadline = time.monotonic() + 60
    while not waiting_for_flock(inode) and time.monotonic() < deadline:
        time.sleep(0.01)
    assert waiting_for_flock(inode)
    fcntl.flock(holder, fcntl.LOCK_UN)
    os.close(holder)
    batch.join(60)
    assert not batch.is_alive()
    assert [result.value for result in results] == [True] * 6
    assert all(concord.read(path)["Rating"] == 5 for path in paths)


def waiting_for_flock(inode):
    """Whether some process waits for a flock of the file (/proc/locks lists
    a waiter with "->")."""
    with open("/proc/locks") as locks:
        return any("->" in line and "FLOCK" in line and
                   any(field.endswith(f":{inode}") for field in line.split()) for line in locks)


@pytest.mark.parametrize("jobs", [1, 4])
def test_an_unreadable_xmp_warning_names_the_line_that_read_many(tmp_path, jobs):
    with open(SAMPLE, "rb") as sample:
        data = sample.read()
    at = data.index(b"</rdf:RDF>")
    bad = tmp_path / "bad.jpg"
    bad.write_bytes(data[:at] + b"</rdf:RDX>" + data[at + 10:])
    good = tmp_path / "good.jpg"
    good.write_bytes(data)
    with pytest.warns(concord.XmpWarning) as warned:
        results = concord.read_many([good, bad, good], jobs)
    assert [w.filename for w in warned] == [__file__]
    assert [r.ok for r in results] == [True, True, True]
    assert results[1].value["City"] == results[0].value["City"]
