#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Reads what Songlift wrote with readers that share no code with it.

  check_ratings.py tags FILE...     each file's tags as mutagen reads them, one line a file
  check_ratings.py table FILE       a CSV file's rows as Python's csv module reads them
  check_ratings.py player FILE...   each file's rating and plays as Quod Libet reads them
"""
import csv
import os
import subprocess
import sys


def id3_fields(tags):
    fields = ["v2.%d" % tags.version[1]]
    for frame in tags.values():
        if frame.FrameID == "POPM":
            fields.append("POPM[%s]=%d/%d" % (frame.email, frame.rating, getattr(frame, "count", 0)))
        elif frame.FrameID == "TXXX":
            fields.append("%s=%s" % (frame.desc, "/".join(frame.text)))
        elif frame.FrameID == "TIT2":
            fields.append("title=%s" % frame.text[0])
    return fields


def mp4_fields(tags):
    fields = []
    for key, values in tags.items():
        if key.startswith("----:com.apple.iTunes:"):
            fields.append("%s=%s" % (key.split(":", 2)[2], "/".join(v.decode("utf-8") for v in values)))
        elif key == "\xa9nam":
            fields.append("title=%s" % values[0])
    return fields


def tags(paths):
    import mutagen
    from mutagen.id3 import ID3
    from mutagen.mp4 import MP4Tags
    for path in paths:
        name = os.path.basename(path)
        try:
            audio = mutagen.File(path)
        except Exception as error:  # a file mutagen cannot read is reported, not fatal
            print("%s: unreadable (%s)" % (name, type(error).__name__))
            continue
        if audio is None or audio.tags is None:
            print("%s: no tags" % name)
        elif isinstance(audio.tags, ID3):
            print("%s: %s" % (name, "; ".join(sorted(id3_fields(audio.tags)))))
        elif isinstance(audio.tags, MP4Tags):
            print("%s: %s" % (name, "; ".join(sorted(mp4_fields(audio.tags)))))
        else:
            print("%s: other tags" % name)


def table(path):
    with open(path, newline="", encoding="utf-8") as file:
        for row in csv.reader(file, strict=True):
            print(" | ".join(row))


def player(paths):
    environment = dict(os.environ)
    environment.pop("EMAIL", None)  # Quod Libet's own e-mail, as it is by default
    for path in paths:
        shown = subprocess.run(["operon", "print", "-p", "<~#rating>/<~#playcount>", path], env=environment,
                               capture_output=True, text=True, check=False)
        print("%s: %s" % (os.path.basename(path), shown.stdout.strip() or "unreadable"))


if __name__ == "__main__":
    mode, arguments = sys.argv[1], sys.argv[2:]
    {"tags": tags, "table": lambda paths: table(paths[0]), "player": player}[mode](arguments)
