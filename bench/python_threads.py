#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Reads and writes of many small photos through the Python package, on 1 to N
threads: the package lets go of the interpreter lock during file work, so the
rate should grow with the threads up to the machine's cores. Beside them,
concord.read_many and write_many with as many jobs, the library's own threads.

    PYTHONPATH=build/default/python /usr/bin/python3 bench/python_threads.py [FILES] [MAX_THREADS]
"""

import os
import shutil
import sys
import tempfile
import threading
import time

import concord

HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLE = os.path.join(HERE, "..", "examples", "sample.jpg")


def run(paths, threads, work):
    chunks = [paths[k::threads] for k in range(threads)]
    workers = [threading.Thread(target=lambda chunk=chunk: [work(p) for p in chunk])
               for chunk in chunks]
    start = time.perf_counter()
    for worker in workers:
        worker.start()
    for worker in workers:
        worker.join()
    return time.perf_counter() - start


def timed(work):
    start = time.perf_counter()
    work()
    return time.perf_counter() - start


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 400
    most = int(sys.argv[2]) if len(sys.argv) > 2 else min(8, os.cpu_count() or 1)
    with tempfile.TemporaryDirectory() as scratch:
        paths = []
        for i in range(count):
            path = os.path.join(scratch, f"photo{i}.jpg")
            shutil.copyfile(SAMPLE, path)
            paths.append(path)
        concord.sync(paths[0])  # the library's set-up is not timed
        print(f"{count} files, {os.cpu_count()} cores")
        print("threads  read files/s  write files/s  read_many files/s  write_many files/s")
        threads = 1
        step = 0
        while threads <= most:
            # Each write gives a rating the files do not hold yet, so that
            # every file is written.
            rating, rating_many = 2 * step % 5 + 1, (2 * step + 1) % 5 + 1
            read = min(run(paths, threads, concord.read) for _ in range(3))
            write = run(paths, threads, lambda p, r=rating: concord.write(p, Rating=r))
            read_many = min(timed(lambda: concord.read_many(paths, threads)) for _ in range(3))
            write_many = timed(lambda: concord.write_many(paths, threads, Rating=rating_many))
            print(f"{threads:7d}  {count / read:12.0f}  {count / write:13.0f}  "
                  f"{count / read_many:17.0f}  {count / write_many:18.0f}")
            threads *= 2
            step += 1


if __name__ == "__main__":
    main()
