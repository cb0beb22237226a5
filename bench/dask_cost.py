#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""What examples/dask_library.py costs on this machine beside `concord check
--jobs N` on the same files: the cost per file once running, (time for the
large set - time for the small set) / (large - small), and the fixed cost
(start, imports, cluster), the small set's time less its files' share.

    PYTHONPATH=build/default/python /usr/bin/python3 bench/dask_cost.py \\
        [--workers 1,2,4,8,15] [--threads 15] [--files 10000,50000] [--repeat 3] [--dir DIR]

The file sets are copies of examples/sample.jpg, 100 to a folder, made once
under DIR (default: a folder in the temporary directory, kept for the next
run). Copies rather than hard links: the command takes a file reached twice
once. Each figure is the best of --repeat runs; the command and the example
take turns, so that other work on the machine weighs on both alike. Both are
run as a user runs them, as whole programs. --threads adds one-process
runs, whose tasks' batch calls use threads instead of worker processes.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
SAMPLE = os.path.join(ROOT, "examples", "sample.jpg")
EXAMPLE = os.path.join(ROOT, "examples", "dask_library.py")
PYTHON = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable


def make_set(directory, count):
    """count copies of the sample under directory, made once."""
    marker = os.path.join(directory, ".complete")
    if os.path.exists(marker):
        return directory
    shutil.rmtree(directory, ignore_errors=True)
    with open(SAMPLE, "rb") as sample:
        data = sample.read()
    for i in range(count):
        folder = os.path.join(directory, "%03d" % (i // 100))
        if i % 100 == 0:
            os.makedirs(folder)
        with open(os.path.join(folder, "photo%06d.jpg" % i), "wb") as out:
            out.write(data)
    open(marker, "w").close()
    return directory


def timed(argv, env):
    start = time.perf_counter()
    done = subprocess.run(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    seconds = time.perf_counter() - start
    # check exits with 1 for the sample's disagreeing forms, as the example does.
    if done.returncode not in (0, 1):
        sys.exit(f"{argv[0]} failed: {done.stderr.decode(errors='replace')}")
    return seconds


def costs(small, large, times):
    """(seconds per file, fixed seconds) from the best times of two sets."""
    per_file = (times[large] - times[small]) / (large - small)
    return per_file, times[small] - small * per_file


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--workers", default="1,2,4,8,15",
                        help="worker processes (and command jobs) to try, the last the main figure")
    parser.add_argument("--threads", default=str(os.cpu_count()),
                        help="batch threads of one worker to try, beside the processes ('' none)")
    parser.add_argument("--files", default="10000,50000", help="the small and the large set")
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--dir", default=os.path.join(tempfile.gettempdir(), "concord-dask-cost"))
    parser.add_argument("--concord", default=os.path.join(ROOT, "build", "default", "host", "tool",
                                                          "concord"))
    args = parser.parse_args()
    small, large = (int(n) for n in args.files.split(","))
    sets = {n: make_set(os.path.join(args.dir, str(n)), n) for n in (small, large)}
    env = dict(os.environ)
    env.setdefault("PYTHONPATH", os.path.join(ROOT, "build", "default", "python"))
    report = os.path.join(args.dir, "report.jsonl")

    runs = []  # (label, workers, argv maker)
    for workers in (int(w) for w in args.workers.split(",")):
        runs.append((f"concord check --jobs {workers}", workers,
                     lambda d, w=workers: [args.concord, "check", "--jobs", str(w), d]))
        runs.append((f"dask_library --workers {workers}", workers,
                     lambda d, w=workers: [PYTHON, EXAMPLE, "--workers", str(w), "--report",
                                           report, d]))
    for threads in (int(t) for t in args.threads.split(",") if t):
        runs.append((f"dask_library --workers 1 --jobs {threads}", threads,
                     lambda d, t=threads: [PYTHON, EXAMPLE, "--workers", "1", "--jobs", str(t),
                                           "--report", report, d]))

    best = {label: {} for label, _, _ in runs}
    for _ in range(args.repeat):
        for n in (small, large):
            for label, _, argv in runs:
                seconds = timed(argv(sets[n]), env)
                best[label][n] = min(best[label].get(n, seconds), seconds)

    print(f"{os.cpu_count()} processors; {small} and {large} copies of examples/sample.jpg; "
          f"best of {args.repeat}")
    print(f"{'':40s} {small:>8d} s {large:>8d} s  per file  fixed    speed-up")
    first = {}
    command = {}
    for label, workers, _ in runs:
        per_file, fixed = costs(small, large, best[label])
        # Speed-up over the first run of its program: the command's one job,
        # the example's one worker of one thread.
        kind = label.split(" --")[0]
        first.setdefault(kind, per_file)
        if label.startswith("concord"):
            command[workers] = per_file
        ratio = ""
        if label.startswith("dask") and workers in command:
            ratio = f"  {per_file / command[workers]:.2f}x the command's per file"
        print(f"{label:40s} {best[label][small]:10.2f} {best[label][large]:10.2f} "
              f"{per_file * 1e6:7.1f} us {fixed:6.2f} s {first[kind] / per_file:6.2f}x{ratio}")


if __name__ == "__main__":
    main()
