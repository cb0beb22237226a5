#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages concord needs to build and test. As root it
# runs apt-get; otherwise it prints the line to run.
set -euo pipefail

packages=(
  cmake ninja-build g++ make pkg-config
  clang-14 libclang-rt-14-dev clang-format
  libgtest-dev libbenchmark-dev
  libexiv2-dev libimage-exiftool-perl libssl-dev zlib1g-dev python3
  python3-dev python3-pybind11 pybind11-dev python3-pytest
  python3-dask python3-distributed python3-pandas
)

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
