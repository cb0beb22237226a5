# SPDX-License-Identifier: MIT
"""HierarchicalKeywords and Regions in the concord Python package: a tree as
a list of lists of levels, regions as dicts in the convention read gives,
written back in either form, one path or region at a time, check's
problems, and what ExifTool reads of it. The files come from
tests/data/tree_files.py."""

import json
import os
import subprocess
import sys

import pytest

import concord

SOURCE = os.environ.get("CONCORD_SOURCE_DIR",
                        os.path.join(os.path.dirname(__file__), "..", ".."))
MAKER = os.path.join(SOURCE, "tests", "data", "tree_files.py")
PARIS_AND_ANN = [["Places", "France", "Paris"], ["People", "Ann"]]


def made(tmp_path, case):
    path = tmp_path / (case + ".jpg")
    subprocess.run([sys.executable, MAKER, case, str(path)], check=True)
    return path


def exiftool(path, *tags):
    out = subprocess.run(["exiftool", "-j", "-G1", "-n", *tags, str(path)], check=True,
                         capture_output=True, text=True).stdout
    return json.loads(out)[0]


def region(name, x, y, w, h, kind="Face"):
    return {"name": name, "type": kind, "x": x, "y": y, "w": w, "h": h,
            "convention": concord.REGION_CONVENTION}


@pytest.mark.parametrize("case", ["lightroom", "digikam", "microsoft", "mwg"])
def test_each_tree_form_reads_as_lists_of_levels_and_syncs(tmp_path, case):
    path = made(tmp_path, case)
    assert concord.read(path)["HierarchicalKeywords"] == PARIS_AND_ANN
    problems = concord.check(path)
    assert [p["property"] for p in problems] == ["HierarchicalKeywords"]
    assert problems[0]["forms"]["Keywords"] == ["Paris", "Ann"]
    assert concord.sync(path) is True
    assert concord.check(path) == []
    assert concord.read(path)["HierarchicalKeywords"] == PARIS_AND_ANN
    tags = exiftool(path, "-XMP-lr:HierarchicalSubject", "-XMP-dc:Subject")
    assert tags["XMP-lr:HierarchicalSubject"] == ["Places|France|Paris", "People|Ann"]
    assert tags["XMP-dc:Subject"] == ["Paris", "Ann"]


def test_a_tree_written_from_lists_and_texts_reads_back(tmp_path):
    path = made(tmp_path, "plain")
    assert concord.write(path, HierarchicalKeywords=[["Places", "France", "Paris"],
                                                     "Music|AC/DC", ["Tools", "C:\\bin"]])
    assert concord.read(path)["HierarchicalKeywords"] == [
        ["Places", "France", "Paris"], ["Music", "AC/DC"], ["Tools", "C:\\bin"]]
    assert concord.read(path)["Keywords"] == ["river", "Paris", "AC/DC", "C:\\bin"]
    assert exiftool(path, "-XMP-lr:HierarchicalSubject")["XMP-lr:HierarchicalSubject"] == \
        ["Places|France|Paris", "Music|AC/DC", "Tools|C:\\bin"]
    before = path.read_bytes()
    # A level holding "|" would be split in lr:hierarchicalSubject.
    with pytest.raises(concord.Error) as refused:
        concord.write(path, HierarchicalKeywords=[["a|b"]])
    assert refused.value.code == concord.ERR_ARGUMENT
    assert "holds \"|\"" in refused.value.message
    with pytest.raises(concord.Error):
        concord.write(path, HierarchicalKeywords=[["Places", ""]])
    with pytest.raises(concord.Error):
        concord.write(path, HierarchicalKeywords=[["Places", 3]])
    assert path.read_bytes() == before


def test_paths_one_at_a_time_keep_the_keywords_in_step(tmp_path):
    path = made(tmp_path, "lightroom")
    with concord.File(path) as photo:
        photo.add("HierarchicalKeywords", ["Places", "France", "Lyon"], with_ancestors=True)
        assert photo.get("Keywords") == ["Paris", "Ann", "Lyon", "Places", "France"]
        photo.discard("HierarchicalKeywords", "Places", with_subtree=True)
        assert photo.get("HierarchicalKeywords") == [["People", "Ann"]]
        assert photo.get("Keywords") == ["Ann", "Places", "France"]
        photo.discard("HierarchicalKeywords", ["People", "Ann"])
        assert photo.get("HierarchicalKeywords") is None
        assert photo.get("hierarchicalsubject") is None
    assert concord.read(path)["Keywords"] == ["Places", "France"]
    assert concord.check(path) == []


def test_check_reports_faults_and_shared_leaves_as_property_problems(tmp_path):
    faulty = made(tmp_path, "faulty")
    before = faulty.read_bytes()
    problems = concord.check(faulty)
    assert problems == [{"kind": "property", "property": "HierarchicalKeywords",
                         "message": "lr:hierarchicalSubject item \"Places||Paris\" has an empty "
                                    "level; the tree is left as it is"}]
    assert concord.sync(faulty) is False
    assert faulty.read_bytes() == before
    with pytest.raises(concord.Error) as refused:
        concord.write(faulty, HierarchicalKeywords=["Places|Lyon"])
    assert refused.value.code == concord.ERR_CHANGE
    shared = made(tmp_path, "shared_leaf")
    concord.sync(shared)
    assert [(p["kind"], p["property"]) for p in concord.check(shared)] == \
        [("property", "HierarchicalKeywords")]


def test_regions_read_as_dicts_of_the_image_as_shown(tmp_path):
    path = made(tmp_path, "mp_rotated6")
    assert concord.read(path)["Regions"] == [region("Cy", 0.4, 0.1, 0.4, 0.3)]
    assert concord.sync(path) is True
    # Both forms keep the rectangle of the stored image.
    tags = exiftool(path, "-XMP-mwg-rs:all", "-XMP-MP:all", "-XMP-iptcExt:PersonInImage")
    assert tags["XMP-MP:RegionRectangle"] == "0.1, 0.2, 0.3, 0.4"
    assert tags["XMP-mwg-rs:RegionAreaX"] == pytest.approx(0.25, abs=1e-4)
    assert tags["XMP-mwg-rs:RegionAreaY"] == pytest.approx(0.4, abs=1e-4)
    assert tags["XMP-iptcExt:PersonInImage"] == "Cy"


def test_regions_written_as_dicts_or_texts_and_changed_by_name(tmp_path):
    path = made(tmp_path, "plain")
    assert concord.write(path, Regions=[region("Ann", 0.1, 0.2, 0.3, 0.4),
                                        {"name": "Rex", "type": "Pet", "x": 0, "y": 0.5,
                                         "w": 0.25, "h": 0.5},
                                        "@0.5,0.5,0.5,0.5,Focus"])
    assert concord.read(path)["Regions"] == [region("Ann", 0.1, 0.2, 0.3, 0.4),
                                             region("Rex", 0, 0.5, 0.25, 0.5, "Pet"),
                                             region("", 0.5, 0.5, 0.5, 0.5, "Focus")]
    with concord.File(path) as photo:
        photo.rename("Regions", "Ann", "Anna")
        photo.discard("Regions", {"name": "Rex"})
        photo.add("Regions", region("Bo", 0.6, 0.0, 0.2, 0.2))
    assert [r["name"] for r in concord.read(path)["Regions"]] == ["Anna", "", "Bo"]
    assert exiftool(path, "-XMP-iptcExt:PersonInImage")["XMP-iptcExt:PersonInImage"] == \
        ["Anna", "Bo"]
    assert concord.check(path) == []
    before = path.read_bytes()
    for wrong in ({"name": "A", "x": 0.9, "y": 0, "w": 0.2, "h": 0.2},
                  {"name": "A", "x": 0, "y": 0, "w": -0.2, "h": 0.2},
                  {"name": "A", "x": 0, "y": 0, "w": 0.2},
                  {"name": "A", "x": 0, "y": 0, "w": 0.2, "h": 0.2, "convention": "centre"},
                  {"name": "A", "x": "0", "y": 0, "w": 0.2, "h": 0.2},
                  {"name": "A", "x": 0, "y": 0, "w": 0.2, "h": 0.2, "colour": "red"}):
        with pytest.raises(concord.Error) as refused:
            concord.write(path, Regions=[wrong])
        assert refused.value.code == concord.ERR_ARGUMENT, wrong
    assert path.read_bytes() == before


def test_bytes_in_memory_take_regions_too(tmp_path):
    data = made(tmp_path, "mp").read_bytes()
    changed = concord.write_bytes(data, "jpg", Regions=[region("Ann", 0.4, 0.35, 0.2, 0.3),
                                                        region("Bo", 0, 0, 0.1, 0.1)])
    assert [r["name"] for r in concord.read_bytes(changed)["Regions"]] == ["Ann", "Bo"]
