# SPDX-License-Identifier: MIT
"""Read and write the metadata of photos with Exif, IPTC and XMP kept in step.

    >>> import concord
    >>> concord.read("IMG_1.jpg")["Rating"]
    3
    >>> concord.write("IMG_1.jpg", Rating=5, Keywords=["river", "Lyon"])
    True

The properties (see PROPERTIES) are named as the concord command names
them, in any case. Values come back as Python values: lists as lists,
Rating and Orientation as numbers, dates as datetime (with tzinfo when the
file gives a zone, naive when it gives none; a date alone as datetime.date;
a year or a year and month as their text), LocationCreated as a tuple
(latitude, longitude[, altitude]), HierarchicalKeywords as a list of paths,
each a list of levels ([["Places", "France", "Paris"]]), Regions as a list
of dicts with "name", "type", "x", "y", "w", "h" and "convention": the
top-left corner and the size as fractions of the image as shown, the
orientation tag applied. Values given are turned into the same
texts the command takes (a datetime, aware or naive, or a date for a date;
a path as a list of levels or as "Places|France|Paris"; a region as such a
dict, without "convention" or with the one read gives, or as
"Ann@0.1,0.2,0.3,0.4,Face"); None removes a property. Every failure raises concord.Error, with .code and
.message; a value the library cannot take (a type it has no text for, a text
with a lone surrogate) is such an Error too. A NUL character in a path, a
name or a value raises ValueError, as Python's own file functions do: the
text would be cut there. Paths are str, bytes or os.PathLike, as os.fsencode
takes them, so a name that is not UTF-8 opens as the system gives it. A file
whose XMP packet cannot be parsed reads without it, with an XmpWarning (check
lists it).

The work on a file runs without the interpreter lock, so threads working on
different files run at once. read_many, check_many, sync_many and write_many
work on a list of files on the library's own threads, and give one Result
per file, with its value or its error.
"""

import datetime as _datetime
import json as _json
import os as _os
import re as _re
import warnings as _warnings


class Error(Exception):
    """A failure of the concord library: .code is one of the ERR_ constants."""

    def __init__(self, code, message):
        super().__init__(code, message)
        self.code = code
        self.message = message

    def __str__(self):
        return self.message


from . import _concord  # noqa: E402  (Error must exist before the module)

_concord._set_error_class(Error)

__version__ = _concord.version()

# The extensions of the files concord handles, lower case and without the
# dot: what a walk of a photo library takes (XMP sidecars go with their
# photos and are not among them).
EXTENSIONS = frozenset(_concord.extensions().split())

ERR_ARGUMENT = _concord.ERR_ARGUMENT
ERR_OPEN = _concord.ERR_OPEN
ERR_READ = _concord.ERR_READ
ERR_CHANGE = _concord.ERR_CHANGE
ERR_READ_ONLY = _concord.ERR_READ_ONLY
ERR_SAVE = _concord.ERR_SAVE
ERR_EXISTS = _concord.ERR_EXISTS
ERR_MEMORY = _concord.ERR_MEMORY
ERR_INTERNAL = _concord.ERR_INTERNAL
ERR_BUSY = _concord.ERR_BUSY
ERR_HANDLE = _concord.ERR_HANDLE

PROPERTIES = (
    "Copyright", "Creator", "Description", "Keywords", "DateTimeOriginal", "CreateDate",
    "ModifyDate", "Orientation", "Rating", "City", "State", "Country", "Location",
    "LocationCreated", "HierarchicalKeywords", "Regions",
)
_LISTS = frozenset({"creator", "artist", "keywords", "subject"})
_TREES = frozenset({"hierarchicalkeywords", "hierarchicalsubject"})
_REGIONS = frozenset({"regions", "regioninfo"})
# How read gives a region's rectangle: its top-left corner and its size, as
# fractions of the image as shown (the orientation tag applied).
REGION_CONVENTION = "top-left corner, fractions of the image as shown"
ITEM_WITH_ANCESTORS = _concord.ITEM_WITH_ANCESTORS
ITEM_WITH_SUBTREE = _concord.ITEM_WITH_SUBTREE
_DATES = frozenset({"datetimeoriginal", "createdate", "modifydate"})
_NUMBERS = frozenset({"rating", "orientation"})

__all__ = [
    "Error", "XmpWarning", "File", "EXTENSIONS", "PROPERTIES", "REGION_CONVENTION", "read",
    "write", "remove", "check", "sync", "read_bytes", "write_bytes",
]

# --- values -----------------------------------------------------------------

# ISO 8601 as XMP and `read` give it, and the Exif form `read --form exif`
# gives ("2024:06:12 09:30:15+02:00"); the date's separators are all "-" or
# all ":".
_DATE_TIME = _re.compile(
    r"(?P<year>\d{4})(?P<sep>[-:])(?P<month>\d\d)(?P=sep)(?P<day>\d\d)[T ]"
    r"(?P<hour>\d\d):(?P<minute>\d\d)(?::(?P<second>\d\d)(?:\.(?P<fraction>\d+))?)?"
    r"(?P<zone>Z|[+-]\d\d:\d\d)?$")
# The IPTC date and time side by side, as `read --form iptc` gives them.
_IPTC_DATE_TIME = _re.compile(
    r"(?P<year>\d{4})(?P<month>\d\d)(?P<day>\d\d) (?P<hour>\d\d)(?P<minute>\d\d)"
    r"(?P<second>\d\d)(?P<zone_hours>[+-]\d\d)(?P<zone_minutes>\d\d)$")
_DATE = _re.compile(r"(?P<year>\d{4})(?P<sep>[-:]?)(?P<month>\d\d)(?P=sep)(?P<day>\d\d)$")


def _zone(text):
    if text is None:
        return None
    if text == "Z":
        return _datetime.timezone.utc
    sign = -1 if text[0] == "-" else 1
    minutes = int(text[1:3]) * 60 + int(text[4:6])
    return _datetime.timezone(sign * _datetime.timedelta(minutes=minutes))


# The form nearly every date takes in `read`'s output, which the standard
# library's own parser turns into the same datetime as the slower path below.
_ISO_DATE_TIME = _re.compile(r"\d{4}-\d\d-\d\dT\d\d:\d\d(?::\d\d(?:\.\d+)?)?(?:Z|[+-]\d\d:\d\d)?$")


def _date_value(text):
    if _ISO_DATE_TIME.match(text):
        try:
            return _datetime.datetime.fromisoformat(text)
        except ValueError:
            pass  # an older Python's parser, or no such day: the path below decides
    iptc = _IPTC_DATE_TIME.match(text)
    iso = text
    if iptc:
        iso = ("{year}-{month}-{day}T{hour}:{minute}:{second}{zone_hours}:{zone_minutes}"
               .format(**iptc.groupdict()))
    match = _DATE_TIME.match(iso)
    if match:
        part = match.groupdict()
        micro = int((part["fraction"] or "0")[:6].ljust(6, "0"))
        try:
            return _datetime.datetime(int(part["year"]), int(part["month"]), int(part["day"]),
                                      int(part["hour"]), int(part["minute"]),
                                      int(part["second"] or 0), micro, tzinfo=_zone(part["zone"]))
        except ValueError:
            return text
    match = _DATE.match(text)
    if match:
        try:
            return _datetime.date(int(match["year"]), int(match["month"]), int(match["day"]))
        except ValueError:
            return text
    return text  # a year, a year and month: no Python type holds them


def _location_value(text):
    try:
        return tuple(float(part) for part in text.split(","))
    except ValueError:
        return text


def _region_value(value):
    if not isinstance(value, dict):
        return value
    return {key.lower(): item for key, item in value.items()}


def _to_python(name, value, text_dates):
    key = name.lower()
    if key in _REGIONS and isinstance(value, list):
        return [_region_value(item) for item in value]
    if key in _LISTS and isinstance(value, str):
        return [value]  # read --json gives a list of one as a string
    if key in _DATES and not text_dates and isinstance(value, str):
        return _date_value(value)
    if key == "locationcreated" and isinstance(value, str):
        return _location_value(value)
    return value


class XmpWarning(UserWarning):
    """Some XMP of the file could not be read (its packet cannot be parsed)."""


# What _to_python asks of each name, decided once per name: a read of many
# small files on many threads spends most of its time holding the
# interpreter lock here, so the per-value work is kept to a lookup.
_NOT_PROPERTIES = frozenset({"SourceFile", "SourceFileRaw", "Warning"})
_PLAIN = object()
_KINDS = {}


def _kind(name):
    kind = _KINDS.get(name)
    if kind is None:
        key = name.lower()
        kind = key if key in _REGIONS or key in _LISTS or key in _DATES or \
            key == "locationcreated" else _PLAIN
        if len(_KINDS) < 1024:  # names come from files too; keep the memo small
            _KINDS[name] = kind
    return kind


def _properties(json_text, text_dates, stacklevel=3):
    values = _json.loads(json_text)
    if "Warning" in values:
        # read() and File.read() call here: the warning names their caller.
        _warnings.warn(values["Warning"], XmpWarning, stacklevel=stacklevel)
    out = {}
    for name, value in values.items():
        if name in _NOT_PROPERTIES:
            continue
        if _kind(name) is _PLAIN or isinstance(value, (int, float)):
            out[name] = value
        else:
            out[name] = _to_python(name, value, text_dates)
    return out


def _path(path):
    """A path as the system takes it: bytes, without a NUL."""
    encoded = _os.fsencode(path)
    if b"\0" in encoded:
        raise ValueError("embedded null byte in the path " + repr(path))
    return encoded


def _c_text(what, text):
    """A text for the library: UTF-8 bytes, without a NUL."""
    if not isinstance(text, str):
        raise Error(ERR_ARGUMENT, f"{what} is a str, not a {type(text).__name__}")
    if "\0" in text:
        raise ValueError(f"embedded null byte in {what}: {text!r}")
    try:
        return text.encode("utf-8")
    except UnicodeEncodeError as error:
        raise Error(ERR_ARGUMENT, f"{what} cannot be stored: {text!r} holds the lone surrogate "
                                  f"U+{ord(text[error.start]):04X} at {error.start}, which is no "
                                  "character") from None


def _name(name):
    return _c_text("the property name", name)


def _value(name, value):
    return _c_text(f"the value of {name}", _text(name, value))


def _level(level):
    if not isinstance(level, str):
        raise Error(ERR_ARGUMENT, f"a level of a path is a str, not a {type(level).__name__}")
    return level.replace("\\", "\\\\").replace("|", "\\|")


def _fraction(name, value):
    if isinstance(value, bool) or not isinstance(value, (int, float)):
        raise Error(ERR_ARGUMENT, f"{name}: a region's x, y, w and h are numbers, not "
                                  f"{type(value).__name__}")
    text = f"{float(value):.10f}".rstrip("0").rstrip(".")
    return text if text not in ("", "-0") else "0"


def _region_text(name, region):
    unknown = set(region) - {"name", "type", "x", "y", "w", "h", "convention"}
    if unknown:
        raise Error(ERR_ARGUMENT, f"{name}: a region has no {sorted(unknown)[0]!r}")
    convention = region.get("convention", REGION_CONVENTION)
    if convention != REGION_CONVENTION:
        raise Error(ERR_ARGUMENT, f"{name}: a region is given in the convention read gives "
                                  f"({REGION_CONVENTION!r}), not {convention!r}")
    try:
        numbers = ",".join(_fraction(name, region[key]) for key in ("x", "y", "w", "h"))
    except KeyError as missing:
        raise Error(ERR_ARGUMENT, f"{name}: a region needs {missing.args[0]!r}") from None
    kind = region.get("type") or "Face"
    return f"{region.get('name') or ''}@{numbers},{kind}"


def _text(name, value):
    """The text the command takes after NAME= for a Python value."""
    key = name.lower()
    if key in _TREES and isinstance(value, (list, tuple)):
        return "|".join(_level(level) for level in value)
    if key in _REGIONS and isinstance(value, dict):
        return _region_text(name, value)
    if isinstance(value, bool):
        raise Error(ERR_ARGUMENT, f"{name}: a bool is not a value")
    if isinstance(value, _datetime.datetime):
        # Aware: its clock and zone; naive: its clock, without a zone.
        offset = value.utcoffset()
        if offset is not None and offset % _datetime.timedelta(minutes=1):
            raise Error(ERR_ARGUMENT,
                        f"{name}: the zone of {value.isoformat()} is not a whole number of "
                        "minutes, as every form's zone is (such as +05:30)")
        return value.isoformat()
    if isinstance(value, _datetime.date):
        return value.isoformat()
    if isinstance(value, (int, float)):
        return str(value)
    if isinstance(value, tuple) and name.lower() == "locationcreated":
        return ", ".join(repr(float(part)) for part in value)
    if isinstance(value, str):
        return value
    raise Error(ERR_ARGUMENT, f"{name}: cannot take a {type(value).__name__}")


def _flags(read_only, sidecar, sidecar_name):
    flags = _concord.OPEN_READ_ONLY if read_only else 0
    if sidecar == "always":
        flags |= _concord.OPEN_SIDECAR_ALWAYS
    elif sidecar == "never":
        flags |= _concord.OPEN_SIDECAR_NEVER
    elif sidecar != "auto":
        raise Error(ERR_ARGUMENT, f"sidecar is 'auto', 'always' or 'never', not {sidecar!r}")
    if sidecar_name == "extension":
        flags |= _concord.OPEN_SIDECAR_WITH_EXTENSION
    elif sidecar_name != "name":
        raise Error(ERR_ARGUMENT, f"sidecar_name is 'name' or 'extension', not {sidecar_name!r}")
    return flags


def _check_items(json_text):
    report = _json.loads(json_text)
    problems = []
    for name, forms in report.get("Disagreements", {}).items():
        problems.append({"kind": "disagreement", "property": name,
                         "forms": {form: _to_python(name, value, True) if value is not None
                                   else None for form, value in forms.items()}})
    for name, texts in report.get("PropertyProblems", {}).items():
        problems.extend({"kind": "property", "property": name, "message": text}
                        for text in texts)
    if "Warning" in report:
        problems.append({"kind": "digest", "message": report["Warning"]})
    for text in report.get("FileProblems", []):
        problems.append({"kind": "file", "message": text})
    return problems


# --- files ------------------------------------------------------------------


class File:
    """One photo, for several reads and changes and one save.

        with concord.File("IMG_1.jpg") as photo:
            photo.set(Rating=5)
            photo.add("Keywords", "river")
        # saved here, when the block ends without an exception

    read_only opens without a lock and refuses changes; sidecar ("auto",
    "always", "never") and sidecar_name ("name", "extension") are the
    command's --sidecar and --sidecar-name.
    """

    def __init__(self, path, *, read_only=False, sidecar="auto", sidecar_name="name"):
        # File names are bytes to the system: a name that is not UTF-8 (an
        # old Latin-1 one) still opens, given as str or as bytes.
        self._file = _concord.File.open(_path(path), _flags(read_only, sidecar, sidecar_name))
        self._read_only = read_only

    @classmethod
    def from_bytes(cls, data, format=None, *, read_only=False):
        """A photo held in memory; to_bytes() gives it back with its changes."""
        self = cls.__new__(cls)
        flags = _concord.OPEN_READ_ONLY if read_only else 0
        self._file = _concord.File.open_memory(bytes(data), _c_text("the format", format or ""),
                                               flags)
        self._read_only = read_only
        return self

    def __enter__(self):
        return self

    def __exit__(self, kind, value, traceback):
        try:
            if kind is None and not self._read_only:
                self.save()
        finally:
            self.close()
        return False

    def close(self):
        self._file.close()

    def read(self, *, form=None, text_dates=False):
        """The properties the file holds, as {name: value}."""
        return _properties(self._file.read_json(_c_text("the form", form or "")), text_dates)

    def get(self, name, *, text_dates=False):
        """One property's value, or None."""
        json_text = self._file.get_json(_name(name))
        if json_text is None:
            return None
        return _to_python(name, _json.loads(json_text), text_dates)

    def __getitem__(self, name):
        return self.get(name)

    def set(self, **properties):
        """Sets each property; None removes it."""
        for name, value in properties.items():
            if value is None:
                self._file.remove(_name(name))
            elif isinstance(value, (list, tuple)) and name.lower() != "locationcreated":
                self._file.set_list(_name(name), [_value(name, item) for item in value])
            else:
                self._file.set(_name(name), _value(name, value))

    def __setitem__(self, name, value):
        self.set(**{name: value})

    def add(self, name, item, *, with_ancestors=False):
        """Adds an item to Creator, Keywords, HierarchicalKeywords (a path:
        its leaf joins Keywords, with with_ancestors its ancestors too) or
        Regions (a region: a face's name joins the people shown)."""
        flags = _concord.ITEM_WITH_ANCESTORS if with_ancestors else 0
        self._file.add_item_with(_name(name), _value(name, item), flags)

    def discard(self, name, item, *, with_subtree=False, with_ancestors=False):
        """Takes every copy of an item out of Creator or Keywords, a path
        out of HierarchicalKeywords (with with_subtree the paths below it
        too; its leaf leaves Keywords when no other path ends in it), or the
        regions with a name (item: the name, or a region dict) out of
        Regions."""
        if name.lower() in _REGIONS and isinstance(item, dict):
            item = item.get("name") or ""
        flags = ((_concord.ITEM_WITH_SUBTREE if with_subtree else 0) |
                 (_concord.ITEM_WITH_ANCESTORS if with_ancestors else 0))
        self._file.remove_item_with(_name(name), _value(name, item), flags)

    def rename(self, name, old, new):
        """Gives the regions named old the name new (name: "Regions")."""
        self._file.rename_item(_name(name), _c_text("the old name", old),
                               _c_text("the new name", new))

    def remove(self, *names):
        """Removes properties from every form."""
        for name in names:
            self._file.remove(_name(name))

    def check(self):
        """Where the forms disagree: a list of dicts, empty when all is well."""
        json_text, _ = self._file.check_json()
        return _check_items(json_text)

    def sync(self, mode=1):
        """Brings every property into step (mode 0 drops IPTC)."""
        if isinstance(mode, bool) or not isinstance(mode, int) or mode not in (0, 1):
            raise Error(ERR_ARGUMENT, f"the mode is 0 (drop IPTC) or 1 (keep IPTC), not {mode!r}")
        self._file.sync(mode)

    @property
    def changed(self):
        """Whether save() has something to write."""
        return self._file.changed()

    def save(self):
        """Saves in place; True when the file changed."""
        changed = self._file.changed()
        self._file.save()
        return changed

    def save_to(self, path):
        """Writes the photo with its changes to a new file, leaving this one."""
        self._file.save_to(_path(path))

    def to_bytes(self):
        """The photo's bytes with its changes."""
        return self._file.save_memory()


# --- one call per file --------------------------------------------------------


def read(path, *, form=None, text_dates=False):
    """The properties a photo holds, as {name: value}."""
    # One call opens, reads and closes without the interpreter lock: threads
    # reading files of their own then take the lock back once a file.
    json_text = _concord.read_path(_path(path), _concord.OPEN_READ_ONLY,
                                   _c_text("the form", form or ""))
    return _properties(json_text, text_dates)


def write(path, **properties):
    """Sets properties and saves in place; True when the file changed."""
    with File(path) as photo:
        photo.set(**properties)
        return photo.save()


def remove(path, *names):
    """Removes properties from every form and saves; True when the file changed."""
    with File(path) as photo:
        photo.remove(*names)
        return photo.save()


def check(path):
    """Where the forms of a photo disagree: [] when all agree."""
    with File(path, read_only=True) as photo:
        return photo.check()


def sync(path, mode=1):
    """Brings every property into step and saves; True when the file changed."""
    with File(path) as photo:
        photo.sync(mode)
        return photo.save()


def read_bytes(data, format=None, *, form=None, text_dates=False):
    """read() for a photo held in memory; format is an extension or None."""
    with File.from_bytes(data, format, read_only=True) as photo:
        return photo.read(form=form, text_dates=text_dates)


def write_bytes(data, format=None, **properties):
    """write() for a photo held in memory: gives the changed bytes."""
    with File.from_bytes(data, format) as photo:
        photo.set(**properties)
        return photo.to_bytes()


# --- many files at once (concord/_batch.py) ----------------------------------

from ._batch import Result, check_many, read_many, sync_many, write_many  # noqa: E402

__all__ += ["Result", "read_many", "check_many", "sync_many", "write_many"]
