#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages concord needs: "build" for the shipped
# parts alone, "all" (the default) to test them too. As root it runs
# apt-get; otherwise it prints the line to run.
set -euo pipefail

# What the shipped parts need to build: the library, the store over exiv2
# and the concord command (make demo, make install).
build_packages=(
  cmake ninja-build g++ make pkg-config
  libexiv2-dev libexpat1-dev libssl-dev zlib1g-dev libmimalloc-dev
)
# What the tests, benchmarks, fuzzing and the Python package add
# (make test, make bench, make fuzz-smoke).
test_packages=(
  clang-14 libclang-rt-14-dev clang-format
  libgtest-dev libbenchmark-dev
  libimage-exiftool-perl python3
  python3-dev python3-pybind11 pybind11-dev python3-pytest
  python3-dask python3-distributed python3-pandas
)

case "${1:-all}" in
  build) packages=("${build_packages[@]}") ;;
  all) packages=("${build_packages[@]}" "${test_packages[@]}") ;;
  *)
    echo "usage: $0 [build|all]" >&2
    exit 2
    ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
else
  echo "concord needs these Debian packages; run as root:" >&2
  echo "  apt-get install ${missing[*]}" >&2
  exit 1
fi
