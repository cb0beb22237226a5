# SPDX-License-Identifier: MIT
"""Many files in one call: concord.read_many, check_many, sync_many and
write_many, the command's --jobs from code.

Each call takes a list of paths, works on them on jobs threads of the
library without the interpreter lock, and gives back one concord.Result per
path, in the order of the paths. A file that fails (missing, not a photo,
unreadable) fails alone: its Result holds the concord.Error, and the others
are done as usual, so a batch never raises for a file. It raises only for
its own arguments: a NUL in a path (ValueError), a path that is not str,
bytes or os.PathLike (TypeError), or a bad form, mode, job count or value
(concord.Error), before any file is touched.
"""

import os as _os
from typing import Any, NamedTuple, Optional

from . import ERR_ARGUMENT, Error, _c_text, _check_items, _concord, _name, _path, _properties, _value

# A value the library takes for jobs: it runs no more than 256 threads.
_MOST_JOBS = 1 << 16


class Result(NamedTuple):
    """What became of one file of a batch.

    path:     the path as it was given.
    value:    read_many: the dict read() gives; check_many: the list check()
              gives; sync_many and write_many: True when the file changed.
              None when the file failed.
    error:    the file's concord.Error (with .code and .message), or None.
    problems: read_many(check=True): the list check() gives, from the same
              open; None otherwise or when the file failed.

    A row for a table needs no try: {"path": r.path, **(r.value or {}),
    "error": r.error and r.error.message}.
    """

    path: Any
    value: Any = None
    error: Optional[Error] = None
    problems: Optional[list] = None

    @property
    def ok(self):
        """True when the file was done without an error."""
        return self.error is None


def _jobs(jobs):
    if jobs is None:
        return 0
    if isinstance(jobs, bool) or not isinstance(jobs, int) or jobs < 0:
        raise Error(ERR_ARGUMENT, f"jobs is None (one per processor) or a number of threads, "
                                  f"not {jobs!r}")
    return min(jobs, _MOST_JOBS)


def _on_this_thread(threads, encoded):
    """True when the library runs the batch on the calling thread alone: its
    results are then converted after it, not between its files (where each
    conversion would find the processor's caches full of the last file)."""
    return threads == 1 or len(encoded) <= 1


def _paths(paths):
    """The paths as given, and as the system takes them."""
    if isinstance(paths, (str, bytes, _os.PathLike)):
        raise TypeError("a batch takes a list of paths, not one path")
    given = list(paths)
    return given, [_path(path) for path in given]


def read_many(paths, jobs=None, *, form=None, text_dates=False, check=False):
    """read() for each path, as a list of Result in the order of the paths;
    check=True adds check() of each file, from the same open (Result.problems).
    jobs: the threads (None: one per processor)."""
    given, encoded = _paths(paths)
    flags = 1 if check else 0  # CONCORD_READ_WITH_CHECK

    # Called for each file as its result arrives, while the library's
    # threads go on with the files after it.
    def convert(status, message, json_text, check_text, _problems, _changed):
        if status:
            return None, Error(status, message), None
        problems = _check_items(check_text) if check_text is not None else None
        # The warning names read_many's caller: past convert and read_many.
        return _properties(json_text, text_dates, stacklevel=4), None, problems

    threads = _jobs(jobs)
    form_text = _c_text("the form", form or "").decode()
    if _on_this_thread(threads, encoded):
        converted = []
        for result in _concord.read_many(encoded, threads, form_text, flags):
            converted.append(convert(*result))  # a loop, not a comprehension: one frame less
    else:
        converted = _concord.read_many(encoded, threads, form_text, flags, convert)
    return [Result(path, *values) for path, values in zip(given, converted)]


def check_many(paths, jobs=None):
    """check() for each path, as a list of Result (value: the problems)."""
    given, encoded = _paths(paths)

    def convert(status, message, _json_text, check_text, _problems, _changed):
        if status:
            return None, Error(status, message)
        return _check_items(check_text), None

    threads = _jobs(jobs)
    if _on_this_thread(threads, encoded):
        converted = [convert(*result) for result in _concord.check_many(encoded, threads)]
    else:
        converted = _concord.check_many(encoded, threads, convert)
    return [Result(path, *values) for path, values in zip(given, converted)]


def _changes(given, raw):
    results = []
    for path, (status, message, _, _, _, changed) in zip(given, raw):
        if status:
            results.append(Result(path, None, Error(status, message)))
        else:
            results.append(Result(path, changed))
    return results


def sync_many(paths, jobs=None, mode=1):
    """sync() for each path, as a list of Result (value: whether the file
    changed). A file named twice (the same path, two links) is synced once,
    and both mentions get that outcome."""
    if isinstance(mode, bool) or not isinstance(mode, int) or mode not in (0, 1):
        raise Error(ERR_ARGUMENT, f"the mode is 0 (drop IPTC) or 1 (keep IPTC), not {mode!r}")
    given, encoded = _paths(paths)
    return _changes(given, _concord.sync_many(encoded, _jobs(jobs), 0, mode))


def write_many(paths, jobs=None, **properties):
    """write(path, **properties) for each path, as a list of Result (value:
    whether the file changed). The values are checked before any file is
    opened: one no file could take raises concord.Error. A file named twice
    is written once, and both mentions get that outcome."""
    values = []
    for name, value in properties.items():
        if value is None:
            values.append((_name(name), []))
        elif isinstance(value, (list, tuple)) and name.lower() != "locationcreated":
            values.append((_name(name), [_value(name, item) for item in value]))
        else:
            values.append((_name(name), [_value(name, value)]))
    given, encoded = _paths(paths)
    return _changes(given, _concord.write_many(encoded, _jobs(jobs), 0, values))


__all__ = ["Result", "read_many", "check_many", "sync_many", "write_many"]