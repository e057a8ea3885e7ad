#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Plays the extended M3U lists of a folder as a media player's loader would, without Songlift's
code: each FOLDER/*.m3u8 must decode as UTF-8, open with #EXTM3U, give each #EXTINF a following
entry, and every entry (a path relative to the list's own folder) must name a regular file. Lines
are split as most readers split them, at every line break that Python's splitlines() knows.
Prints "LIST: ENTRY -> FILE" for each entry found, and exits 1 on the first entry that is not."""
import os
import sys


def check(folder):
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".m3u8"):
            continue
        path = os.path.join(folder, name)
        with open(path, "rb") as list_file:
            text = list_file.read().decode("utf-8")
        lines = text.splitlines()
        if lines[0] != "#EXTM3U":
            print(f"{name}: no #EXTM3U header", file=sys.stderr)
            return 1
        awaiting = False
        for line in lines[1:]:
            line = line.rstrip("\r")
            if not line:
                continue
            if line.startswith("#EXTINF:"):
                seconds = line[len("#EXTINF:"):].split(",", 1)[0]
                int(seconds)
                awaiting = True
                continue
            if line.startswith("#"):
                continue
            target = os.path.normpath(os.path.join(os.path.dirname(path), line))
            if not os.path.isfile(target):
                print(f"{name}: {line} is not found", file=sys.stderr)
                return 1
            print(f"{name}: {line} -> {os.path.relpath(target, folder)}")
            awaiting = False
        if awaiting:
            print(f"{name}: an #EXTINF without its entry", file=sys.stderr)
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(check(sys.argv[1]))
