#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Whole-process time and peak memory of a Tracebox report, against the reader alone on the same
database in the same run: on the 100,000-track benchmark database and on the sample player; and
the report on the 100,000-track database kept compressed, against the same report uncompressed.

    bench/tracebox_figures.py BUILD_FOLDER [RUNS]
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time


def measure(command, environment, before=None):
    """Best wall time (s) and the largest peak resident size (bytes) over the runs."""
    best, peak = float("inf"), 0
    for _ in range(RUNS):
        if before:
            before()
        start = time.monotonic()
        process = subprocess.Popen(command, env=environment, stdout=subprocess.DEVNULL)
        _, status, usage = os.wait4(process.pid, 0)
        elapsed = time.monotonic() - start
        if os.waitstatus_to_exitcode(status) != 0:
            sys.exit(f"{command[0]} failed")
        best, peak = min(best, elapsed), max(peak, usage.ru_maxrss * 1024)
    return best, peak


def sandbox(root):
    return dict(os.environ, SANDBOX_ROOT=root, HOME=os.path.join(root, "home"), QT_QPA_PLATFORM="offscreen")


def tracebox_in(root):
    return measure([os.path.join(BUILD, "diagnostic", "desktop", "tracebox")], sandbox(root),
                   before=lambda: shutil.rmtree(os.path.join(root, "Tracebox"), ignore_errors=True))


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


BUILD = sys.argv[1]
RUNS = int(sys.argv[2]) if len(sys.argv) > 2 else 3
with tempfile.TemporaryDirectory() as sample_root, tempfile.TemporaryDirectory() as large_root:
    subprocess.run([os.path.join(BUILD, "tools", "make_sample_player"), sample_root], check=True, stdout=subprocess.DEVNULL)
    itunes = os.path.join(large_root, "Volumes", "Bench iPod", "iPod_Control", "iTunes")
    os.makedirs(itunes)
    os.makedirs(os.path.join(large_root, "home"))
    large = os.path.join(itunes, "iTunesDB")
    subprocess.run([os.path.join(BUILD, "bench", "make_bench_database"), large], check=True, stdout=subprocess.DEVNULL)
    plain = report("100,000 tracks", large_root, large)
    with tempfile.TemporaryDirectory() as compressed_root:
        itunes = os.path.join(compressed_root, "Volumes", "Bench nano", "iPod_Control", "iTunes")
        os.makedirs(itunes)
        os.makedirs(os.path.join(compressed_root, "home"))
        compressed = os.path.join(itunes, "iTunesCDB")
        subprocess.run([os.path.join(BUILD, "bench", "make_bench_database"), "--compressed", compressed], check=True,
                       stdout=subprocess.DEVNULL)
        inflating = tracebox_in(compressed_root)
        print(f"100,000 tracks compressed: database {os.path.getsize(compressed) / 1e6:.1f} MB")
        print(f"  tracebox:       {inflating[0] * 1e3:8.0f} ms, peak {inflating[1] / 1e6:7.1f} MB")
        print(f"  time {inflating[0] / plain[0]:.2f} x the same report uncompressed")
    report("sample player", sample_root,
           os.path.join(sample_root, "Volumes", "Sample iPod", "iPod_Control", "iTunes", "iTunesDB"))
