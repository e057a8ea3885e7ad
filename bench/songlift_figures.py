#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Songlift's whole recovery through the real program, under a virtual X server in a sandbox,
against GNU cp copying the same files in the same run, warm cache: from the Return that presses
Recover to the program's request to show the folder.

    bench/songlift_figures.py BUILD_FOLDER [RUNS [CASE...]]

Cases (all without CASE): "local", 20,000 files of 64 KiB with player and output on one file
system, and the system calls per file of one run of each (strace), net of a recovery of an empty
player; then, with the player a read-only ext4 image (needs root; mounted under the machine's
mount lock), copied across file systems: "image-small", the same files; "image-large", 200 files
of 20 MiB; "image-large-written", 100 files of 16 MiB with the write-out included, every run
ending with sync before the clock stops.
"""
import fcntl
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

MOUNT_LOCK = "/tmp/machine-mounts.lock"


def start_desktop(scratch):
    """Xvfb on the first free display from :70 with openbox on it; the display and the processes."""
    for candidate in range(70, 100):
        read_end, write_end = os.pipe()
        server = subprocess.Popen(["Xvfb", f":{candidate}", "-displayfd", str(write_end), "-screen", "0", "1024x768x24",
                                   "-nolisten", "tcp"], pass_fds=[write_end], stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()  # empty when the display was taken and Xvfb gave up
        if number:
            break
        server.wait()
    display = ":" + number
    started = os.path.join(scratch, "openbox-started")
    manager = subprocess.Popen(["openbox", "--startup", f"touch {started}"], env=dict(os.environ, DISPLAY=display),
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    while not os.path.exists(started):
        time.sleep(0.05)
    return display, [manager, server]


def make_files(music, count, size, folders=50):
    """`count` files of `size` bytes in `folders` folders, each with content of its own."""
    block = bytearray(os.urandom(min(size, 1 << 20)))
    for i in range(count):
        folder = os.path.join(music, f"F{i % folders:02d}")
        os.makedirs(folder, exist_ok=True)
        block[0:8] = i.to_bytes(8, "little")
        with open(os.path.join(folder, f"S{i:05d}.mp3"), "wb") as out:
            for _ in range(size // len(block)):
                out.write(block)
            out.write(block[: size % len(block)])


def clear(output):
    shutil.rmtree(output, ignore_errors=True)
    os.sync()


def songlift_once(root, display, command_prefix=(), write_out=False):
    """Seconds from Return to the request to show the folder, and with `write_out` to the end of
    the sync that follows it."""
    log = os.path.join(root, "opened.log")
    if os.path.exists(log):
        os.remove(log)
    environment = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", SANDBOX_ROOT=root,
                       HOME=os.path.join(root, "home"))
    program = subprocess.Popen([*command_prefix, os.path.join(BUILD, "recovery", "desktop", "songlift")], env=environment,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    xdotool = dict(os.environ, DISPLAY=display)
    window = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "^Songlift$"], env=xdotool,
                            check=True, capture_output=True, text=True).stdout.split()[0]
    subprocess.run(["xdotool", "windowfocus", "--sync", window], env=xdotool, check=True)
    start = time.monotonic()
    subprocess.run(["xdotool", "key", "Return"], env=xdotool, check=True)
    while not (os.path.exists(log) and os.path.getsize(log) > 0):
        time.sleep(0.001)
    if write_out:
        os.sync()
    elapsed = time.monotonic() - start
    os.killpg(program.pid, signal.SIGTERM)  # the program, and a tracer in front of it
    program.wait()
    return elapsed


def cp_once(music, output, keep_dates, command_prefix=(), write_out=False):
    os.makedirs(output)
    flags = "-p " if keep_dates else ""
    start = time.monotonic()
    subprocess.run(f"{' '.join(command_prefix)} sh -c \"find '{music}' -type f -print0 | xargs -0 cp {flags}-t '{output}'\"",
                   shell=True, check=True)
    if write_out:
        os.sync()
    return time.monotonic() - start


def compare(name, root, files, display, write_out=False):
    music = os.path.join(root, "Volumes", "Bench iPod", "iPod_Control", "Music")
    output = os.path.join(root, "home", "Desktop", "Songlift")
    subprocess.run(f"find '{music}' -type f -exec cat {{}} + > /dev/null", shell=True, check=True)  # warm the cache
    runs = {"cp": lambda: cp_once(music, output, False, write_out=write_out),
            "cp -p": lambda: cp_once(music, output, True, write_out=write_out),
            "songlift": lambda: songlift_once(root, display, write_out=write_out)}
    times = {label: [] for label in runs}
    order = list(runs)
    for _ in range(RUNS):
        # Each run in turn goes first, so that none always finds the cache as another left it.
        for label in order:
            clear(output)
            times[label].append(runs[label]())
            copied = len(os.listdir(output))
            if copied != files:
                sys.exit(f"{label} copied {copied} of {files} files")
        order = order[1:] + order[:1]
    clear(output)
    best = {label: min(spent) for label, spent in times.items()}
    median = {label: statistics.median(spent) for label, spent in times.items()}
    print(f"{name}, best of {RUNS} (and median):")
    print(f"  cp        {best['cp'] * 1e3:8.0f} ms                 ({median['cp'] * 1e3:.0f} ms)")
    print(f"  cp -p     {best['cp -p'] * 1e3:8.0f} ms = {best['cp -p'] / best['cp']:.2f} x cp      "
          f"({median['cp -p'] * 1e3:.0f} ms = {median['cp -p'] / median['cp']:.2f} x cp)")
    print(f"  songlift  {best['songlift'] * 1e3:8.0f} ms = {best['songlift'] / best['cp']:.2f} x cp      "
          f"({median['songlift'] * 1e3:.0f} ms = {median['songlift'] / median['cp']:.2f} x cp) (goal: within 1.05)")
    sys.stdout.flush()


def system_calls(trace):
    with open(trace) as text:
        for line in text:
            if line.strip().endswith("total"):
                return int(line.split()[3])  # % time, seconds, usecs/call, calls
    return 0


def calls_per_file(root, files, display, scratch):
    """System calls per file of one recovery and of one cp, net of an empty player's."""
    if shutil.which("strace") is None:
        print("system calls: strace is not installed")
        return
    music = os.path.join(root, "Volumes", "Bench iPod", "iPod_Control", "Music")
    output = os.path.join(root, "home", "Desktop", "Songlift")
    empty_root = os.path.join(scratch, "empty")
    os.makedirs(os.path.join(empty_root, "Volumes", "Bench iPod", "iPod_Control", "Music"))
    os.makedirs(os.path.join(empty_root, "home"))
    counts = {}
    for label, where in (("empty", empty_root), ("full", root)):
        trace = os.path.join(scratch, f"songlift-{label}.strace")
        clear(os.path.join(where, "home", "Desktop", "Songlift"))
        songlift_once(where, display, ("strace", "-f", "-c", "-o", trace))
        counts[label] = system_calls(trace)
    clear(output)
    trace = os.path.join(scratch, "cp.strace")
    cp_once(music, output, False, ("strace", "-f", "-c", "-o", trace))
    clear(output)
    print(f"system calls per file: songlift {(counts['full'] - counts['empty']) / files:.1f}, "
          f"cp {system_calls(trace) / files:.1f} (find and xargs included)")


def image_player(root, scratch, files, size):
    """Fills a read-only ext4 image with the files and mounts it as the sandbox's player."""
    source = os.path.join(scratch, "image-source")
    make_files(os.path.join(source, "iPod_Control", "Music"), files, size)
    image = os.path.join(scratch, "player.img")
    megabytes = files * size // (1 << 20) * 11 // 10 + 64
    subprocess.run(["mkfs.ext4", "-q", "-F", "-d", source, image, f"{megabytes}M"], check=True)
    shutil.rmtree(source)
    volume = os.path.join(root, "Volumes", "Bench iPod")
    os.makedirs(volume, exist_ok=True)
    subprocess.run(["mount", "-o", "ro,loop", image, volume], check=True)
    return volume, image


BUILD = sys.argv[1]
RUNS = int(sys.argv[2]) if len(sys.argv) > 2 else 3
IMAGE_CASES = {"image-small": (20000, 64 * 1024, "20,000 files of 64 KiB", False),
               "image-large": (200, 20 << 20, "200 files of 20 MiB", False),
               "image-large-written": (100, 16 << 20, "100 files of 16 MiB, written out", True)}
CASES = sys.argv[3:] or ["local", *IMAGE_CASES]
for case in CASES:
    if case != "local" and case not in IMAGE_CASES:
        sys.exit(f"no case {case}: local, {', '.join(IMAGE_CASES)}")
with tempfile.TemporaryDirectory() as scratch:
    display, desktop = start_desktop(scratch)
    try:
        root = os.path.join(scratch, "box")
        os.makedirs(os.path.join(root, "home"))
        if "local" in CASES:
            music = os.path.join(root, "Volumes", "Bench iPod", "iPod_Control", "Music")
            make_files(music, 20000, 64 * 1024)
            compare("20,000 files of 64 KiB, one file system", root, 20000, display)
            calls_per_file(root, 20000, display, scratch)
            shutil.rmtree(os.path.join(root, "Volumes"))
        images = [case for case in CASES if case in IMAGE_CASES]
        if images and os.geteuid() != 0:
            print("across file systems: needs root to mount the player's image")
        elif images:
            for files, size, name, write_out in (IMAGE_CASES[case] for case in images):
                with open(MOUNT_LOCK, "w") as lock:
                    fcntl.flock(lock, fcntl.LOCK_EX)
                    volume, image = image_player(root, scratch, files, size)
                    try:
                        compare(f"{name}, read-only ext4 player to ext4", root, files, display, write_out)
                    finally:
                        subprocess.run(["umount", volume], check=True)
                        os.remove(image)
    finally:
        for process in desktop:
            process.terminate()
            process.wait()
