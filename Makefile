# SPDX-License-Identifier: MIT
# Two commands for a fresh Debian machine:
#   make demo   install what is missing, build the command, and run it on the sample photo
#   make test   install what is missing, build and run every test in the
#               default, asan and tsan builds, then a short fuzz run
# and one to put the tool, its manual page and completion, the library and
# its header under PREFIX (default /usr/local; DESTDIR is honoured):
#   make install [PREFIX=/opt/concord]
.PHONY: all deps deps-build check-layers build-default install install-check demo test test-default test-asan test-tsan fuzz-smoke bench format format-check clean

FUZZ_SECONDS ?= 30
PREFIX ?= /usr/local

all: demo

deps:
	@scripts/install-deps.sh all

deps-build:
	@scripts/install-deps.sh build

build-default: deps
	cmake --preset default
	cmake --build --preset default

CONCORD := build/default/host/tool/concord

# The sample's three forms disagree and its IPTC digest is stale: check says
# where (and exits 1, which the demo expects), read shows what the policy
# trusts, and a write on a copy first carries the other program's IPTC edit
# into XMP and Exif, then writes, synchronises and refreshes the digest.
# It builds only what it runs (the library, the store and the command) and
# installs only what they need; make test builds the rest.
demo: deps-build
	cmake --preset default
	cmake --build --preset default --target concord_tool
	@echo '$$ concord check examples/sample.jpg'
	@$(CONCORD) check examples/sample.jpg || echo '(exit status 1: the forms disagree)'
	@echo; echo '$$ concord read examples/sample.jpg'
	@$(CONCORD) read examples/sample.jpg
	@cp examples/sample.jpg build/demo-sample.jpg
	@echo; echo '$$ concord write Rating=5 --add Keywords=river build/demo-sample.jpg'
	@$(CONCORD) write Rating=5 --add Keywords=river build/demo-sample.jpg
	@echo; echo '$$ concord read build/demo-sample.jpg'
	@$(CONCORD) read build/demo-sample.jpg
	@echo; echo '$$ concord check build/demo-sample.jpg'
	@$(CONCORD) check build/demo-sample.jpg
	@echo; echo 'The concord command is $(CONCORD); "make install" puts it into $(PREFIX)/bin.'

install: build-default
	cmake --install build/default --prefix $(PREFIX) --strip

test-default: build-default
	ctest --preset default

test-asan: deps
	cmake --preset asan
	cmake --build --preset asan
	ctest --preset asan

# The tsan build runs the thread tests alone (the preset's filter: test
# names with Thread or Concurrent), so it builds only the test programs that
# hold some: each tests/DIR is the program DIR_tests.
TSAN_TEST_LINE := ^\s*TEST(_F|_P)?[(].*(Thread|Concurrent)
TSAN_TARGETS = $(addsuffix _tests,$(shell grep -lE '$(TSAN_TEST_LINE)' tests/*/*.cpp | cut -d/ -f2 | sort -u))

test-tsan: deps
	cmake --preset tsan
	cmake --build --preset tsan --target $(TSAN_TARGETS)
	ctest --preset tsan

fuzz-smoke: deps
	fuzz/run.sh $(FUZZ_SECONDS)

test: format-check check-layers test-default install-check test-asan test-tsan fuzz-smoke
	@echo "all tests passed"

bench: build-default
	bench/run.sh build/default/bench/concord_bench

format:
	clang-format -i $$(git ls-files '*.h' '*.cpp' '*.cc')

# No include runs against the host's layers (disk, formats, store, tool, files).
check-layers:
	scripts/check-layers.py

format-check: deps
	clang-format --dry-run --Werror $$(git ls-files '*.h' '*.cpp' '*.cc')

clean:
	rm -rf build

# Installs into a scratch prefix and builds a host and the C example of the
# files library against it, through the CMake package and through pkg-config.
install-check: build-default
	rm -rf build/install-check
	cmake --install build/default --prefix build/install-check >/dev/null
	cmake -S examples/linked_host -B build/install-check/linked -G Ninja \
	  -DCMAKE_PREFIX_PATH=$(CURDIR)/build/install-check >/dev/null
	cmake --build build/install-check/linked
	LD_LIBRARY_PATH=build/install-check/lib build/install-check/linked/linked_host
	PKG_CONFIG_PATH=build/install-check/lib/pkgconfig pkg-config --cflags --libs concord
	build/install-check/bin/concord --version
	cmake -S examples/files_c -B build/install-check/files_c -G Ninja \
	  -DCMAKE_PREFIX_PATH=$(CURDIR)/build/install-check >/dev/null
	cmake --build build/install-check/files_c
	cp examples/sample.jpg build/install-check/photo.jpg
	LD_LIBRARY_PATH=build/install-check/lib build/install-check/files_c/read_write_photo \
	  build/install-check/photo.jpg >/dev/null
	cc -std=c99 -Wall -Wpedantic -o build/install-check/read_write_photo_pc \
	  examples/files_c/read_write_photo.c \
	  $$(PKG_CONFIG_PATH=build/install-check/lib/pkgconfig pkg-config --cflags --libs concord-files)
	LD_LIBRARY_PATH=build/install-check/lib build/install-check/read_write_photo_pc \
	  build/install-check/photo.jpg >/dev/null
	cd build/install-check && PYTHONPATH=$$(echo lib/python3*/dist-packages) /usr/bin/python3 -c \
	  'import concord; assert concord.read("photo.jpg")["Rating"] == 5; assert concord.read_many(["photo.jpg"])[0].value["Rating"] == 5'
	test -s build/install-check/share/man/man1/concord.1
	test -s build/install-check/share/bash-completion/completions/concord
