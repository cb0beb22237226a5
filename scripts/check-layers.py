#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Fails when a source file includes against the layers of the project.

The host stands in layers that only point down:
  host/disk     may include host/disk
  host/formats  may include host/disk and host/formats
  host/store    may include the layers above it in this list, exiv2 and
                concord/concord.h
  host/tool     may include the layers above it in this list and concord/
  host/files    may include all of the above and concord/files.h
Below the host, src/ (the policy library) includes nothing of host/, and
host/ nothing of src/: the two meet only through include/concord/.
No layer below the store includes exiv2, and the disk layer knows nothing
of metadata (no OpenSSL, zlib or exiv2).

  scripts/check-layers.py [ROOT]
Prints one line per wrong include and exits 1 when there is any.
"""
import pathlib
import re
import sys

LAYERS = ["disk", "formats", "store", "tool", "files"]
# What each layer may include of the project besides the host layers below
# it, and which outside headers it may not.
PROJECT_HEADERS = {
    "disk": set(),
    "formats": set(),
    "store": {"concord/concord.h"},
    "tool": {"concord/concord.h"},
    "files": {"concord/concord.h", "concord/files.h"},
}
FORBIDDEN_SYSTEM = {
    "disk": ("exiv2/", "openssl/", "zlib.h"),
    "formats": ("exiv2/",),
}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)
SOURCES = ("*.h", "*.cpp", "*.cc")


def sources(root, folder):
    base = root / folder
    for pattern in SOURCES:
        yield from base.rglob(pattern)


def check_host(root):
    problems = []
    for rank, layer in enumerate(LAYERS):
        allowed_layers = LAYERS[: rank + 1]
        for path in sources(root, f"host/{layer}"):
            text = path.read_text(encoding="utf-8", errors="replace")
            for kind, name in INCLUDE.findall(text):
                where = path.relative_to(root)
                if kind == "<":
                    if name.startswith(FORBIDDEN_SYSTEM.get(layer, ())):
                        problems.append(f"{where}: includes <{name}>, which host/{layer} may not")
                    continue
                parts = name.split("/")
                if parts[0] == "host":
                    if len(parts) < 3 or parts[1] not in allowed_layers:
                        problems.append(
                            f"{where}: includes \"{name}\", above host/{layer} or outside the layers"
                        )
                elif name not in PROJECT_HEADERS[layer]:
                    problems.append(f"{where}: includes \"{name}\", which host/{layer} may not")
    return problems


def check_library(root):
    problems = []
    for path in sources(root, "src"):
        text = path.read_text(encoding="utf-8", errors="replace")
        for kind, name in INCLUDE.findall(text):
            if kind == '"' and name.startswith("host/"):
                problems.append(f"{path.relative_to(root)}: the library includes \"{name}\"")
    return problems


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent.parent)
    problems = check_host(root) + check_library(root)
    for line in problems:
        print(line)
    if problems:
        print(f"{len(problems)} include(s) against the layers (see scripts/check-layers.py)")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
