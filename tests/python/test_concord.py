# SPDX-License-Identifier: MIT
"""The concord Python package, against the concord command and ExifTool as the
readers of what it wrote."""

import datetime
import json
import os
import shutil
import subprocess
import threading

import pytest

import concord

SOURCE = os.environ.get("CONCORD_SOURCE_DIR",
                        os.path.join(os.path.dirname(__file__), "..", ".."))
SAMPLE = os.path.join(SOURCE, "examples", "sample.jpg")
BARE_TIFF = os.path.join(SOURCE, "tests", "data", "host", "host_bare.tif")
TOOL = os.environ.get("CONCORD_TOOL")
UTC = datetime.timezone.utc
PLUS_TWO = datetime.timezone(datetime.timedelta(hours=2))


@pytest.fixture
def photo(tmp_path):
    path = tmp_path / "photo.jpg"
    shutil.copyfile(SAMPLE, path)
    return path


def tool_read(path):
    """What `concord read --json` says of a file, as a dict."""
    if TOOL is None:
        pytest.skip("CONCORD_TOOL is not set")
    out = subprocess.run([TOOL, "read", "--json", str(path)], check=True, capture_output=True,
                         text=True, env={**os.environ, "TZ": "UTC"}).stdout
    return json.loads(out)[0]


def tool_read_form(path, form):
    if TOOL is None:
        pytest.skip("CONCORD_TOOL is not set")
    out = subprocess.run([TOOL, "read", "--json", "--form", form, str(path)], check=True,
                         capture_output=True, text=True).stdout
    return json.loads(out)[0]


def exiftool(path, *tags):
    out = subprocess.run(["exiftool", "-j", "-G1", "-n", *tags, str(path)], check=True,
                         capture_output=True, text=True).stdout
    return json.loads(out)[0]


# Every property: the Python value written, what read gives back, and what
# the command prints for it.
PROPERTY_CASES = [
    ("Copyright", "© 2024 Bea", "© 2024 Bea", "© 2024 Bea"),
    ("Creator", ["Bea", "Carl"], ["Bea", "Carl"], ["Bea", "Carl"]),
    ("Creator", "Bea", ["Bea"], "Bea"),
    ("Description", "Quai, matin", "Quai, matin", "Quai, matin"),
    ("Keywords", ("river", "Lyon"), ["river", "Lyon"], ["river", "Lyon"]),
    ("DateTimeOriginal", datetime.datetime(2024, 6, 12, 9, 30, 15, tzinfo=PLUS_TWO),
     datetime.datetime(2024, 6, 12, 9, 30, 15, tzinfo=PLUS_TWO), "2024-06-12T09:30:15+02:00"),
    ("CreateDate", datetime.datetime(2024, 6, 12, 7, 30, 15, 250000, tzinfo=UTC),
     datetime.datetime(2024, 6, 12, 7, 30, 15, 250000, tzinfo=UTC), "2024-06-12T07:30:15.250Z"),
    ("ModifyDate", "2024-06-12T18:00:00+02:00",
     datetime.datetime(2024, 6, 12, 18, 0, tzinfo=PLUS_TWO), "2024-06-12T18:00:00+02:00"),
    ("Orientation", 6, 6, 6),
    ("Rating", 5, 5, 5),
    ("Rating", -1, -1, -1),
    ("City", "Saint-Étienne", "Saint-Étienne", "Saint-Étienne"),
    ("State", "Loire", "Loire", "Loire"),
    ("Country", "France", "France", "France"),
    ("Location", "Place du Peuple", "Place du Peuple", "Place du Peuple"),
    ("LocationCreated", (45.4397, 4.3872, 520.0), (45.4397, 4.3872, 520.0),
     "45.439700, 4.387200, 520.0"),
]


@pytest.mark.parametrize("name,value,read_back,printed", PROPERTY_CASES,
                         ids=[f"{case[0]}-{i}" for i, case in enumerate(PROPERTY_CASES)])
def test_every_property_is_written_and_read_back(photo, name, value, read_back, printed):
    assert concord.write(photo, **{name: value}) is True
    assert concord.read(photo)[name] == read_back
    assert tool_read(photo)[name] == printed
    assert concord.check(photo) == []
    # Written again, nothing changes.
    before = photo.read_bytes()
    assert concord.write(photo, **{name: value}) is False
    assert photo.read_bytes() == before


def test_removal_reaches_every_form(photo):
    assert concord.remove(photo, "City", "keywords") is True
    values = concord.read(photo)
    assert "City" not in values and "Keywords" not in values
    tags = exiftool(photo, "-City", "-Keywords", "-Subject")
    assert not any(key.endswith((":City", ":Keywords", ":Subject")) for key in tags)
    assert concord.remove(photo, "City") is False


def test_dates_as_python_values_and_as_text(photo):
    # Exif has no place for a day without its time: the day is written as
    # its midnight, without a zone, and reads back as a naive datetime.
    concord.write(photo, DateTimeOriginal=datetime.date(2024, 6, 12))
    assert concord.read(photo)["DateTimeOriginal"] == datetime.datetime(2024, 6, 12)
    assert concord.read(photo, text_dates=True)["DateTimeOriginal"] == "2024-06-12T00:00:00"
    # A time without zone keeps its clock, and no zone is made up for it.
    concord.write(photo, ModifyDate=datetime.datetime(2024, 6, 12, 18, 0))
    assert concord.read(photo)["ModifyDate"] == datetime.datetime(2024, 6, 12, 18, 0)


MINUS_FIVE = datetime.timezone(datetime.timedelta(hours=-5))
PLUS_NINE = datetime.timezone(datetime.timedelta(hours=9))

# A Python date value, what read gives back, and what ExifTool finds: the
# Exif clock, its offset tag (None: no tag), XMP photoshop:DateCreated, and
# the IPTC date and time.
DATE_INPUTS = [
    ("aware, east", datetime.datetime(2027, 1, 4, 10, 0, tzinfo=PLUS_NINE), None,
     "2027:01:04 10:00:00", "+09:00", "2027:01:04 10:00:00+09:00", "2027:01:04",
     "10:00:00+09:00"),
    ("aware, west, in the evening", datetime.datetime(2027, 1, 4, 22, 30, tzinfo=MINUS_FIVE), None,
     "2027:01:04 22:30:00", "-05:00", "2027:01:04 22:30:00-05:00", "2027:01:04",
     "22:30:00-05:00"),
    ("aware, with microseconds", datetime.datetime(2027, 1, 4, 10, 0, 0, 123456, tzinfo=UTC),
     datetime.datetime(2027, 1, 4, 10, 0, 0, 123000, tzinfo=UTC),
     "2027:01:04 10:00:00", "+00:00", "2027:01:04 10:00:00.123Z", "2027:01:04",
     "10:00:00+00:00"),
    ("naive", datetime.datetime(2027, 1, 4, 23, 45, 10), None,
     "2027:01:04 23:45:10", None, "2027:01:04 23:45:10", "2027:01:04", "23:45:10+00:00"),
    ("a date", datetime.date(2027, 1, 4), datetime.datetime(2027, 1, 4),
     "2027:01:04 00:00:00", None, "2027:01:04 00:00:00", "2027:01:04", "00:00:00+00:00"),
]


@pytest.mark.parametrize("what,value,read_back,exif,offset,xmp,iptc_date,iptc_time", DATE_INPUTS,
                         ids=[case[0] for case in DATE_INPUTS])
def test_datetime_and_date_values_reach_every_form(photo, what, value, read_back, exif, offset,
                                                   xmp, iptc_date, iptc_time):
    # The sample's Exif dates have offset tags: a value without a zone takes
    # its tag away.
    assert concord.write(photo, DateTimeOriginal=value) is True
    assert concord.read(photo)["DateTimeOriginal"] == (value if read_back is None else read_back)
    tags = exiftool(photo, "-time:all")
    assert tags["ExifIFD:DateTimeOriginal"] == exif
    assert tags.get("ExifIFD:OffsetTimeOriginal") == offset
    assert tags["XMP-photoshop:DateCreated"] == xmp
    assert "XMP-photoshop:CreateDate" not in tags
    assert tags["IPTC:DateCreated"] == iptc_date
    assert tags["IPTC:TimeCreated"] == iptc_time
    assert concord.check(photo) == []
    assert concord.write(photo, DateTimeOriginal=value) is False


@pytest.mark.parametrize("text,value", [
    ("2024-06-12T09:30:15+02:00", datetime.datetime(2024, 6, 12, 9, 30, 15, tzinfo=PLUS_TWO)),
    ("2024-06-12T09:30Z", datetime.datetime(2024, 6, 12, 9, 30, tzinfo=UTC)),
    ("2024-06-12T09:30:15.5", datetime.datetime(2024, 6, 12, 9, 30, 15, 500000)),
    ("2024-06-12", datetime.date(2024, 6, 12)),
    ("2024-06", "2024-06"),  # no Python type holds a year and month
    ("2024", "2024"),
    ("2024-02-30", "2024-02-30"),  # not a day: kept as the file has it
    ("2024-02-30T10:00:00+02:00", "2024-02-30T10:00:00+02:00"),
    ("2024-06-12T09:30Z", datetime.datetime(2024, 6, 12, 9, 30, tzinfo=datetime.timezone.utc)),
    ("2024-06-12T09:30:15.1234567-05:30",  # beyond microseconds: cut, not rounded
     datetime.datetime(2024, 6, 12, 9, 30, 15, 123456,
                       tzinfo=datetime.timezone(-datetime.timedelta(hours=5, minutes=30)))),
    # The Exif and IPTC forms, as read(form="exif") and read(form="iptc") give them.
    ("2024:06:12 09:30:15+02:00", datetime.datetime(2024, 6, 12, 9, 30, 15, tzinfo=PLUS_TWO)),
    ("2024:06:12 09:30:15", datetime.datetime(2024, 6, 12, 9, 30, 15)),
    ("20240612 093015+0200", datetime.datetime(2024, 6, 12, 9, 30, 15, tzinfo=PLUS_TWO)),
    ("20240612", datetime.date(2024, 6, 12)),
    ("2024-06:12", "2024-06:12"),  # separators mixed: no date
])
def test_date_texts_other_programs_write(text, value):
    assert concord._date_value(text) == value


def test_reads_through_one_form_as_the_command_does(photo):
    for form in ("exif", "iptc", "xmp"):
        values = concord.read(photo, form=form, text_dates=True)
        printed = tool_read_form(photo, form)
        assert values["Description"] == printed["Description"]
        keywords = printed["Keywords"]
        assert values["Keywords"] == (keywords if isinstance(keywords, list) else [keywords])


def test_check_lists_what_disagrees_and_sync_mends_it(photo):
    problems = concord.check(photo)
    kinds = {problem["kind"] for problem in problems}
    assert kinds == {"disagreement", "digest"}
    copyright_ = next(p for p in problems if p.get("property") == "Copyright")
    assert copyright_["forms"]["IPTC"] == "© 2021 Ann Example / Agence Exemple"
    assert concord.sync(photo) is True
    assert concord.check(photo) == []
    assert concord.sync(photo) is False
    assert concord.sync(photo, mode=0) is True
    assert not any(key.startswith("IPTC:") for key in exiftool(photo, "-IPTC:all"))


def test_a_file_takes_several_changes_and_one_save(photo):
    with concord.File(photo) as image:
        image.set(Rating=2, City="Vienne")
        image["Country"] = "France"
        image.add("Keywords", "evening")
        image.discard("Keywords", "morning")
        assert image["Rating"] == 2
        assert image.get("Keywords") == ["market", "Lyon", "evening"]
        assert image.changed
        assert image.read()["City"] == "Vienne"
    assert tool_read(photo)["City"] == "Vienne"

    # An exception inside the block: nothing is saved.
    before = photo.read_bytes()
    with pytest.raises(RuntimeError):
        with concord.File(photo) as image:
            image.set(Rating=1)
            raise RuntimeError("stop")
    assert photo.read_bytes() == before


def test_save_to_and_bytes_leave_the_original(photo, tmp_path):
    before = photo.read_bytes()
    image = concord.File(photo)
    image.set(Rating=4)
    image.save_to(tmp_path / "copy.jpg")
    changed = image.to_bytes()
    image.close()  # unsaved
    assert photo.read_bytes() == before
    assert concord.read(tmp_path / "copy.jpg")["Rating"] == 4
    assert concord.read_bytes(changed)["Rating"] == 4
    with pytest.raises(concord.Error) as refused:
        with concord.File(photo) as image:
            image.save_to(tmp_path / "copy.jpg")
    assert refused.value.code == concord.ERR_EXISTS


def test_bytes_in_memory(tmp_path):
    data = open(SAMPLE, "rb").read()
    changed = concord.write_bytes(data, "jpg", Rating=1, Keywords=["x"])
    assert isinstance(changed, bytes) and changed != data
    assert concord.read_bytes(changed)["Keywords"] == ["x"]
    assert concord.read_bytes(bytearray(changed), None)["Rating"] == 1
    tiff = open(BARE_TIFF, "rb").read()
    assert concord.read_bytes(concord.write_bytes(tiff, "tif", City="Lyon"))["City"] == "Lyon"


BAD_CALLS = [
    ("unknown property", lambda p: concord.write(p, Colour="red"), concord.ERR_ARGUMENT),
    ("rating out of range", lambda p: concord.write(p, Rating=9), concord.ERR_ARGUMENT),
    ("not a date", lambda p: concord.write(p, CreateDate="soon"), concord.ERR_ARGUMENT),
    ("a zone in seconds", lambda p: concord.write(p, CreateDate=datetime.datetime(
        2024, 6, 12, 9, 30, tzinfo=datetime.timezone(datetime.timedelta(seconds=3601)))),
     concord.ERR_ARGUMENT),
    ("a zone beyond the earth's", lambda p: concord.write(p, CreateDate=datetime.datetime(
        2024, 6, 12, 9, 30, tzinfo=datetime.timezone(datetime.timedelta(hours=15)))),
     concord.ERR_ARGUMENT),
    ("a year before the calendar", lambda p: concord.write(p, CreateDate=datetime.date(1500, 1, 1)),
     concord.ERR_ARGUMENT),
    ("a fraction of ten digits",
     lambda p: concord.write(p, CreateDate="2024-06-12T09:30:15.1234567890Z"),
     concord.ERR_ARGUMENT),
    ("a bool", lambda p: concord.write(p, Rating=True), concord.ERR_ARGUMENT),
    ("a dict", lambda p: concord.write(p, City={"a": 1}), concord.ERR_ARGUMENT),
    ("two cities", lambda p: concord.write(p, City=["a", "b"]), concord.ERR_ARGUMENT),
    ("an item of a text", lambda p: concord.File(p).add("City", "x"), concord.ERR_ARGUMENT),
    ("unknown form", lambda p: concord.read(p, form="gps"), concord.ERR_ARGUMENT),
    ("mode 2", lambda p: concord.sync(p, mode=2), concord.ERR_ARGUMENT),
    ("bad sidecar", lambda p: concord.File(p, sidecar="sometimes"), concord.ERR_ARGUMENT),
    ("read only", lambda p: concord.File(p, read_only=True).set(Rating=1), concord.ERR_READ_ONLY),
    ("missing file", lambda p: concord.read(p.with_name("missing.jpg")), concord.ERR_OPEN),
    ("not a picture", lambda p: concord.read_bytes(b"GIF89a not really"), concord.ERR_OPEN),
    ("no bytes", lambda p: concord.read_bytes(b""), concord.ERR_OPEN),
    ("truncated JPEG", lambda p: concord.read_bytes(p.read_bytes()[:300], "jpg"),
     concord.ERR_OPEN),
    ("format hint with a path", lambda p: concord.read_bytes(b"\xff\xd8", "../jpg"),
     concord.ERR_ARGUMENT),
]


@pytest.mark.parametrize("what,call,code", BAD_CALLS, ids=[case[0] for case in BAD_CALLS])
def test_bad_requests_raise_and_change_nothing(photo, what, call, code):
    before = photo.read_bytes()
    with pytest.raises(concord.Error) as raised:
        call(photo)
    assert raised.value.code == code, raised.value.message
    assert raised.value.message and str(raised.value) == raised.value.message
    assert photo.read_bytes() == before


def test_a_second_writer_in_the_same_program_is_refused(photo):
    # Waiting for the lock the first holds would wait for ever.
    with concord.File(photo) as image:
        image.set(Rating=1)
        with pytest.raises(concord.Error) as raised:
            concord.write(photo, Rating=2)
        assert raised.value.code == concord.ERR_BUSY
        assert concord.read(photo)["Rating"] == 3  # readers take no lock
    assert concord.write(photo, Rating=2) is True


def test_names_that_are_not_utf8(tmp_path):
    name = os.fsencode(str(tmp_path)) + b"/caf\xe9.jpg"  # Latin-1
    shutil.copyfile(SAMPLE, name)
    assert concord.write(name, Rating=1) is True
    assert concord.read(name)["Rating"] == 1
    assert concord.read(os.fsdecode(name))["Rating"] == 1
    with concord.File(name) as image:
        image.save_to(os.fsencode(str(tmp_path)) + b"/copie\xe9.jpg")
    assert concord.read(tmp_path / os.fsdecode(b"copie\xe9.jpg"))["Rating"] == 1


# A NUL would cut the text there, so that another file or value is reached:
# every way in refuses it with ValueError, before anything is changed.
NUL_CASES = [
    ("path", lambda p: concord.read(str(p) + "\0zz")),
    ("bytes path", lambda p: concord.write(os.fsencode(str(p)) + b"\0zz", Rating=1)),
    ("value", lambda p: concord.write(p, City="a\0b")),
    ("list item", lambda p: concord.write(p, Keywords=["a", "b\0c"])),
    ("name", lambda p: concord.write(p, **{"City\0x": "a"})),
    ("name to get", lambda p: concord.File(p, read_only=True).get("City\0")),
    ("name to remove", lambda p: concord.remove(p, "City\0x")),
    ("added item", lambda p: concord.File(p).add("Keywords", "k\0")),
    ("form", lambda p: concord.read(p, form="exif\0")),
    ("save_to path", lambda p: concord.File(p).save_to(str(p) + ".copy\0.jpg")),
    ("format", lambda p: concord.read_bytes(open(p, "rb").read(), "jpg\0")),
]


@pytest.mark.parametrize("what, call", NUL_CASES, ids=[case[0] for case in NUL_CASES])
def test_a_nul_is_refused_as_python_refuses_it(photo, what, call):
    before = photo.read_bytes()
    with pytest.raises(ValueError, match="embedded null byte"):
        call(photo)
    assert photo.read_bytes() == before
    assert sorted(os.listdir(photo.parent)) == ["photo.jpg"]


# Paths as the system gives them: str, bytes, os.PathLike, a str with the
# bytes os.fsdecode could not decode; a missing one says so as an Error.
PATH_CASES = [
    ("str", lambda d: str(d / "caf\u00e9.jpg")),
    ("pathlike", lambda d: d / "caf\u00e9.jpg"),
    ("bytes", lambda d: os.fsencode(str(d)) + b"/caf\xc3\xa9.jpg"),
    ("latin-1 bytes", lambda d: os.fsencode(str(d)) + b"/latin\xe9.jpg"),
    ("latin-1 str", lambda d: os.fsdecode(os.fsencode(str(d)) + b"/latin\xe9.jpg")),
]


@pytest.mark.parametrize("what, path", PATH_CASES, ids=[case[0] for case in PATH_CASES])
def test_paths_are_taken_as_the_system_gives_them(tmp_path, what, path):
    target = path(tmp_path)
    shutil.copyfile(SAMPLE, target)
    assert concord.write(target, Rating=2) is True
    assert concord.read(target)["Rating"] == 2
    missing = path(tmp_path / "gone")
    with pytest.raises(concord.Error) as raised:
        concord.read(missing)
    assert raised.value.code == concord.ERR_OPEN
    assert "No such file" in raised.value.message


# Values the library cannot take are its own Error, with words a user reads.
VALUE_CASES = [
    ("lone surrogate", {"City": "Ly\ud800on"}, "lone surrogate U+D800"),
    ("lone surrogate item", {"Keywords": ["a", "\udcff"]}, "lone surrogate U+DCFF"),
    ("bytes", {"City": b"Lyon"}, "cannot take a bytes"),
    ("none in a list", {"Keywords": ["a", None]}, "cannot take a NoneType"),
    ("dict", {"Description": {"en": "x"}}, "cannot take a dict"),
    ("bool", {"Rating": True}, "a bool is not a value"),
]


@pytest.mark.parametrize("what, values, says", VALUE_CASES, ids=[case[0] for case in VALUE_CASES])
def test_values_it_cannot_take_are_its_own_error(photo, what, values, says):
    before = photo.read_bytes()
    with pytest.raises(concord.Error) as raised:
        concord.write(photo, **values)
    assert raised.value.code == concord.ERR_ARGUMENT
    assert says in str(raised.value)
    assert photo.read_bytes() == before


def test_an_unreadable_xmp_packet_is_a_warning_and_a_check_problem(photo):
    data = photo.read_bytes()
    at = data.index(b"</rdf:RDF>")
    photo.write_bytes(data[:at] + b"</rdf:RDX>" + data[at + 10:])
    with pytest.warns(concord.XmpWarning, match="XMP unreadable") as warned:
        values = concord.read(photo)
        with concord.File(photo, read_only=True) as image:
            image.read()
        concord.read_many([photo])
    # Each warning points at the line that read, not into the package.
    assert [w.filename for w in warned] == [__file__] * 3
    assert "Warning" not in values and values["City"] == "Lyon"
    assert any(problem["kind"] == "file" and problem["message"].startswith("XMP unreadable")
               for problem in concord.check(photo))
    with pytest.raises(concord.Error):
        concord.write(photo, City="Nice")


def test_a_closed_file_refuses_further_calls(photo):
    image = concord.File(photo)
    image.close()
    with pytest.raises(concord.Error) as raised:
        image.read()
    assert raised.value.code == concord.ERR_ARGUMENT


def test_threads_work_on_files_at_once(tmp_path):
    paths = []
    for i in range(24):
        path = tmp_path / f"photo{i}.jpg"
        shutil.copyfile(SAMPLE, path)
        paths.append(path)
    failures = []

    def work(chunk):
        try:
            for i, path in chunk:
                concord.write(path, Rating=i % 6, City=f"City {i}")
                values = concord.read(path)
                assert values["Rating"] == i % 6 and values["City"] == f"City {i}"
        except Exception as error:  # reported by the main thread
            failures.append(error)

    threads = [threading.Thread(target=work, args=(list(enumerate(paths))[k::6],))
               for k in range(6)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert failures == []
    for i, path in enumerate(paths):
        assert concord.check(path) == []

    # One file shared by threads takes their calls one at a time.
    shared = concord.File(paths[0])
    errors = []

    def use_shared(k):
        try:
            for _ in range(20):
                shared.set(Rating=k % 6)
                shared.read()
        except Exception as error:
            errors.append(error)

    threads = [threading.Thread(target=use_shared, args=(k,)) for k in range(4)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert errors == []
    shared.save()
    shared.close()
    assert concord.check(paths[0]) == []


def test_the_extensions_a_walk_takes():
    assert {"jpg", "jpeg", "tif", "dng", "png", "webp", "nef", "cr3", "heic"} <= concord.EXTENSIONS
    assert "xmp" not in concord.EXTENSIONS
    assert all(ext == ext.lower() and not ext.startswith(".") for ext in concord.EXTENSIONS)
