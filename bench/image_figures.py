#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Figures of a player read from its disk image: a FAT32 image of COUNT songs of SIZE bytes
(2,000 of 4 MB unless told), written in a shuffled order as a music program fills a player, so
that the disk's order is not the folders' order, with a database of as many tracks naming them.
Needs mtools, fusefat and a usable /dev/fuse (the image is filled by mtools, and mounted through
fusefat where a mounted player is compared).

    [SAME_NAMES=1] bench/image_figures.py BUILD_FOLDER [RUNS [COUNT [SIZE]]]

- the order: how far the reads of a recovery jump across the image (bench/recover_image), in the
  disk's order and in the listing's, against the same reads sorted by offset;
- the speed: the recovery from the image (recover_image, the engine without its windows) against
  `cat` of the same songs from the image mounted read-only (fusefat) into one file on the same disk,
  against `cat` of the whole image file into one file (every byte of the volume, in order), and
  against the songs' own bytes read from the image file in the recovery's order, 128 KiB at a time
  as `cat` reads (bench/read_ranges, the ranges the recovery read), the fairest of the three,
  warm cache and cold (the image's pages dropped with bench/drop_cached, the mount made anew),
  the two taking turns, best and median of RUNS;
- the report: `tracebox IMAGE` against Tracebox on the same image mounted read-only (fusefat) as
  the player of a sandbox, warm cache, taking turns, best and median of RUNS.
"""
import os
import random
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

LABEL = "BENCHPOD"


def locations(database):
    """The music files the database names, below the music folder ("F00/ABCD.mp3")."""
    data = open(database, "rb").read()
    found = []
    for start in (0, 1):
        text = data[start:].decode("utf-16-le", "ignore")
        found += re.findall(r":iPod_Control:Music:(F\d\d):(\w{4}\.mp3)", text)
    return sorted({f"{folder}/{name}" for folder, name in found})


def mounted(image, at):
    """The image mounted read-only at `at` through fusefat."""
    os.makedirs(at, exist_ok=True)
    subprocess.run(["fusefat", "-o", "ro", image, at], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)


def unmount(at):
    subprocess.run(["fusermount", "-u", at], check=True)


def make_image(scratch, count, size):
    """The image, filled in a shuffled order by mtools; its path and the songs below the music folder."""
    database = os.path.join(scratch, "iTunesDB")
    subprocess.run([os.path.join(BUILD, "bench", "make_bench_database"), "--tracks", str(count + count // 50 + 10),
                    database], check=True, stdout=subprocess.DEVNULL)
    # Names that the player holds once, as a music program gives them; the database's other
    # tracks are songs missing from the player. With SAME_NAMES=1 the names that recur in other
    # folders are kept (songs of the same name must be copied in the listing's order, so that
    # each takes the name it takes there, and so are read out of the disk's order).
    listed = locations(database)
    names = [song.split("/")[1].lower() for song in listed]
    if os.environ.get("SAME_NAMES") != "1":
        listed = [song for song, name in zip(listed, names) if names.count(name) == 1]
    songs = sorted(random.Random(3).sample(listed, min(count, len(listed))))
    image = os.path.join(scratch, "player.img")
    length = count * size * 102 // 100 + (64 << 20)
    with open(image, "wb") as out:
        out.truncate(length)
    # Clusters of 32 KiB, as on a large player, where the volume is large enough for FAT32 with them.
    sectors = 64
    while sectors > 1 and length // (512 * sectors) < 70000:
        sectors //= 2
    subprocess.run(["mkfs.vfat", "-F", "32", "-s", str(sectors), "-n", LABEL, image], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    tool = dict(os.environ, MTOOLS_SKIP_CHECK="1")
    folders = ["::/iPod_Control", "::/iPod_Control/iTunes", "::/iPod_Control/Music"]
    folders += [f"::/iPod_Control/Music/F{folder:02d}" for folder in range(50)]
    subprocess.run(["mmd", "-i", image, *folders], check=True, env=tool)
    subprocess.run(["mcopy", "-i", image, database, "::/iPod_Control/iTunes/iTunesDB"], check=True, env=tool)
    block = bytearray(os.urandom(min(size, 1 << 20)))
    song_file = os.path.join(scratch, "song")
    shuffled = list(songs)
    random.Random(7).shuffle(shuffled)
    for number, song in enumerate(shuffled):
        block[0:8] = number.to_bytes(8, "little")
        with open(song_file, "wb") as out:
            for _ in range(size // len(block)):
                out.write(block)
            out.write(block[: size % len(block)])
        subprocess.run(["mcopy", "-i", image, song_file, f"::/iPod_Control/Music/{song}"], check=True, env=tool)
    os.remove(song_file)
    return image, songs


def clear(folder):
    shutil.rmtree(folder, ignore_errors=True)
    os.sync()


def recover(image, root, *options):
    """Seconds of one recovery from the image into `root`'s output folder, and what it printed."""
    output = os.path.join(root, "home", "Desktop", "Songlift")
    clear(output)
    start = time.monotonic()
    result = subprocess.run([os.path.join(BUILD, "bench", "recover_image"), image, root, *options], check=True,
                            capture_output=True, text=True)
    elapsed = time.monotonic() - start
    if len(os.listdir(output)) != COUNT:
        sys.exit(f"the recovery copied {len(os.listdir(output))} of {COUNT} songs")
    return elapsed, result.stdout


def cat(image, top, songs, output, cold):
    """Seconds of `cat` of the songs from the image mounted at `top` into one file."""
    clear(output)
    os.makedirs(output)
    if cold:
        unmount(top)
        subprocess.run([os.path.join(BUILD, "bench", "drop_cached"), image], check=True)
        mounted(image, top)
    files = [os.path.join(top, "iPod_Control", "Music", song) for song in songs]
    start = time.monotonic()
    with open(os.path.join(output, "all"), "wb") as out:
        subprocess.run(["cat", *files], stdout=out, check=True)
    return time.monotonic() - start


def cat_image(image, output, cold):
    """Seconds of `cat` of the whole image file into one file: every byte of the volume, in order."""
    clear(output)
    os.makedirs(output)
    if cold:
        subprocess.run([os.path.join(BUILD, "bench", "drop_cached"), image], check=True)
    start = time.monotonic()
    with open(os.path.join(output, "all"), "wb") as out:
        subprocess.run(["cat", image], stdout=out, check=True)
    return time.monotonic() - start


def song_bytes(image, ranges, output, cold):
    """Seconds of reading the songs' own bytes (`ranges`, as the recovery read them) into one file."""
    clear(output)
    os.makedirs(output)
    if cold:
        subprocess.run([os.path.join(BUILD, "bench", "drop_cached"), image], check=True)
    start = time.monotonic()
    subprocess.run([os.path.join(BUILD, "bench", "read_ranges"), image, ranges, os.path.join(output, "all")],
                   check=True)
    return time.monotonic() - start


def summary(label, spent, reference=None):
    best, median = min(spent), statistics.median(spent)
    line = f"  {label:10} best {best * 1e3:8.0f} ms, median {median * 1e3:8.0f} ms"
    if reference:
        line += f" = {best / min(reference):.2f} x (median {median / statistics.median(reference):.2f} x)"
    print(line)


def order(image, root):
    print("the order of the reads (warm cache):")
    for options in ((), ("listing",)):
        _, printed = recover(image, root, *options)
        print("  " + printed.strip().replace("\n", "\n  "))


def speed(image, root, songs):
    top = os.path.join(root, "mounted")
    output = os.path.join(root, "cat")
    # The ranges the recovery reads, in its order: the reference of the same bytes.
    ranges = os.path.join(root, "ranges")
    _, printed = recover(image, root, "reads")
    with open(ranges, "w") as out:
        out.writelines(line + "\n" for line in printed.splitlines() if re.fullmatch(r"\d+ \d+", line))
    mounted(image, top)
    try:
        for cold in (False, True):
            drop = lambda: subprocess.run([os.path.join(BUILD, "bench", "drop_cached"), image], check=True)
            if not cold:
                subprocess.run(["cat", image], stdout=subprocess.DEVNULL, check=True)
            times = {"cat": [], "cat image": [], "song bytes": [], "recovery": []}
            for run in range(RUNS):
                turns = list(times) if run % 2 == 0 else list(reversed(times))
                for turn in turns:
                    if turn == "cat":
                        times["cat"].append(cat(image, top, songs, output, cold))
                        clear(output)
                    elif turn == "song bytes":
                        times["song bytes"].append(song_bytes(image, ranges, output, cold))
                        clear(output)
                    elif turn == "cat image":
                        times["cat image"].append(cat_image(image, output, cold))
                        clear(output)
                    else:
                        if cold:
                            drop()
                        times["recovery"].append(recover(image, root)[0])
            print(f"{COUNT} songs of {SIZE:,} bytes, {'cold' if cold else 'warm'} cache, {RUNS} runs:")
            summary("cat", times["cat"])
            summary("cat image", times["cat image"], times["cat"])
            summary("recovery", times["recovery"], times["cat"])
            summary("song bytes", times["song bytes"], times["cat"])
            for reference in ("cat image", "song bytes"):
                print(f"  recovery against {reference}: best {min(times['recovery']) / min(times[reference]):.2f} x, "
                      f"median {statistics.median(times['recovery']) / statistics.median(times[reference]):.2f} x")
            sys.stdout.flush()
    finally:
        unmount(top)
    clear(os.path.join(root, "home", "Desktop", "Songlift"))


def report(image, root):
    tracebox = os.path.join(BUILD, "diagnostic", "desktop", "tracebox")
    volume = os.path.join(root, "Volumes", LABEL)
    environment = dict(os.environ, SANDBOX_ROOT=root, HOME=os.path.join(root, "home"), QT_QPA_PLATFORM="offscreen")
    commands = {"mounted": [tracebox], "image": [tracebox, image]}
    times = {label: [] for label in commands}
    subprocess.run(["cat", image], stdout=subprocess.DEVNULL, check=True)
    for run in range(RUNS):
        turns = list(commands) if run % 2 == 0 else list(reversed(commands))
        for label in turns:
            clear(os.path.join(root, "Tracebox"))
            if label == "mounted":
                mounted(image, volume)
            start = time.monotonic()
            subprocess.run(commands[label], env=environment, check=True, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
            times[label].append(time.monotonic() - start)
            if label == "mounted":
                unmount(volume)
            if not os.path.isdir(os.path.join(root, "Tracebox")):
                sys.exit(f"no report from the {label} player")
    print(f"the report, warm cache, {RUNS} runs:")
    summary("mounted", times["mounted"])
    summary("image", times["image"], times["mounted"])


BUILD = sys.argv[1]
RUNS = int(sys.argv[2]) if len(sys.argv) > 2 else 3
COUNT = int(sys.argv[3]) if len(sys.argv) > 3 else 2000
SIZE = int(sys.argv[4]) if len(sys.argv) > 4 else 4000000
for tool in ("mkfs.vfat", "mmd", "mcopy", "fusefat", "fusermount"):
    if not shutil.which(tool):
        sys.exit(f"needs {tool}")
with tempfile.TemporaryDirectory(dir=os.environ.get("TMPDIR")) as scratch:
    root = os.path.join(scratch, "box")
    os.makedirs(os.path.join(root, "home"))
    image, songs = make_image(scratch, COUNT, SIZE)
    COUNT = len(songs)
    order(image, root)
    speed(image, root, songs)
    report(image, root)
