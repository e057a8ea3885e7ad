#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Whole-process time and peak memory of a Tracebox report, against the reader alone on the same
database in the same run: on the 100,000-track benchmark database and on the sample player; and
the report on the 100,000-track database kept compressed, against the same report uncompressed.
With --old, first the report of another build's tracebox (an older tree's, say) beside this
build's on the same 100,000-track database and the same sample player, the two taking turns.

    bench/tracebox_figures.py BUILD_FOLDER [RUNS] [--old OLD_BUILD_FOLDER] [--tracks N]

With --tracks N the two large databases hold N tracks (make_bench_database --tracks N) instead.

The databases and the sample player are made with BUILD_FOLDER's tools for both builds. An older
tree keeps its tracebox at diagnostic/tracebox, this one at diagnostic/desktop/tracebox.
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def run_once(command, environment, before=None):
    """Wall time (s) and peak resident size (bytes) of one run."""
    if before:
        before()
    start = time.monotonic()
    process = subprocess.Popen(command, env=environment, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    elapsed = time.monotonic() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{command[0]} failed")
    return elapsed, usage.ru_maxrss * 1024


def measure(command, environment, before=None):
    """Best wall time (s) and the largest peak resident size (bytes) over the runs."""
    best, peak = float("inf"), 0
    for _ in range(RUNS):
        elapsed, resident = run_once(command, environment, before)
        best, peak = min(best, elapsed), max(peak, resident)
    return best, peak


def measure_turns(commands, environment, before):
    """For each command, every wall time (s) and the largest peak (bytes), the commands taking
    turns and each going first in turn."""
    times = [[] for _ in commands]
    peaks = [0 for _ in commands]
    for round_ in range(RUNS):
        order = list(range(len(commands)))
        if round_ % 2:
            order.reverse()
        for i in order:
            elapsed, resident = run_once(commands[i], environment, before)
            times[i].append(elapsed)
            peaks[i] = max(peaks[i], resident)
    return times, peaks


def sandbox(root):
    return dict(os.environ, SANDBOX_ROOT=root, HOME=os.path.join(root, "home"), QT_QPA_PLATFORM="offscreen")


def tracebox_of(build):
    for path in (("diagnostic", "desktop", "tracebox"), ("diagnostic", "tracebox")):
        program = os.path.join(build, *path)
        if os.path.exists(program):
            return program
    sys.exit(f"no tracebox in {build}")


def clear_report(root):
    return lambda: shutil.rmtree(os.path.join(root, "Tracebox"), ignore_errors=True)


def tracebox_in(root):
    return measure([tracebox_of(BUILD)], sandbox(root), before=clear_report(root))


def report(name, root, database):
    reader = measure([os.path.join(BUILD, "bench", "decode_database"), database], sandbox(root))
    tracebox = tracebox_in(root)
    size = os.path.getsize(database)
    print(f"{name}: database {size / 1e6:.1f} MB")
    print(f"  reader alone:   {reader[0] * 1e3:8.0f} ms, peak {reader[1] / 1e6:7.1f} MB")
    print(f"  tracebox:       {tracebox[0] * 1e3:8.0f} ms, peak {tracebox[1] / 1e6:7.1f} MB")
    print(f"  time {tracebox[0] / reader[0]:.2f} x the reader alone (goal: under 1.2); "
          f"peak {tracebox[1] / size:.2f} x the database (goal: under 1)")
    return tracebox


def database_folder(volume):
    """The database folder below the top of `volume`, a player laid out by this build's tools."""
    for folder, _, names in os.walk(volume):
        if "iTunesDB" in names:
            return os.path.relpath(folder, volume)
    sys.exit(f"no database in {volume}")


def beside_old(name, root):
    """The old build's tracebox and this build's on the player in `root`, taking turns."""
    programs = [tracebox_of(OLD), tracebox_of(BUILD)]
    times, peaks = measure_turns([[p] for p in programs], sandbox(root), clear_report(root))
    best = [min(t) for t in times]
    median = [statistics.median(t) for t in times]
    print(f"{name}, old build beside this one ({RUNS} runs each, taking turns):")
    for label, b, m, p in zip(("old", "new"), best, median, peaks):
        print(f"  {label} tracebox:   best {b * 1e3:6.0f} ms, median {m * 1e3:6.0f} ms, peak {p / 1e6:6.1f} MB")
    print(f"  new / old: best {best[1] / best[0]:.2f}, median {median[1] / median[0]:.2f}")


arguments = sys.argv[1:]
OLD = None
if "--old" in arguments:
    at = arguments.index("--old")
    OLD = arguments[at + 1]
    del arguments[at:at + 2]
TRACKS = ["--tracks", "100000"]
if "--tracks" in arguments:
    at = arguments.index("--tracks")
    TRACKS = arguments[at:at + 2]
    del arguments[at:at + 2]
LARGE = f"{int(TRACKS[1]):,} tracks"
BUILD = arguments[0]
RUNS = int(arguments[1]) if len(arguments) > 1 else 3
with tempfile.TemporaryDirectory() as sample_root, tempfile.TemporaryDirectory() as large_root:
    subprocess.run([os.path.join(BUILD, "tools", "make_sample_player"), sample_root], check=True, stdout=subprocess.DEVNULL)
    sample_volume = os.path.join(sample_root, "Volumes", "Sample iPod")
    databases = database_folder(sample_volume)
    itunes = os.path.join(large_root, "Volumes", "Bench iPod", databases)
    os.makedirs(itunes)
    os.makedirs(os.path.join(large_root, "home"))
    large = os.path.join(itunes, "iTunesDB")
    subprocess.run([os.path.join(BUILD, "bench", "make_bench_database"), *TRACKS, large], check=True, stdout=subprocess.DEVNULL)
    if OLD:
        beside_old(LARGE, large_root)
        beside_old("sample player", sample_root)
    plain = report(LARGE, large_root, large)
    with tempfile.TemporaryDirectory() as compressed_root:
        itunes = os.path.join(compressed_root, "Volumes", "Bench nano", databases)
        os.makedirs(itunes)
        os.makedirs(os.path.join(compressed_root, "home"))
        compressed = os.path.join(itunes, "iTunesCDB")
        subprocess.run([os.path.join(BUILD, "bench", "make_bench_database"), "--compressed", *TRACKS, compressed], check=True,
                       stdout=subprocess.DEVNULL)
        inflating = tracebox_in(compressed_root)
        print(f"{LARGE} compressed: database {os.path.getsize(compressed) / 1e6:.1f} MB")
        print(f"  tracebox:       {inflating[0] * 1e3:8.0f} ms, peak {inflating[1] / 1e6:7.1f} MB")
        print(f"  time {inflating[0] / plain[0]:.2f} x the same report uncompressed")
    report("sample player", sample_root, os.path.join(sample_volume, databases, "iTunesDB"))
