#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Songlift's finished window after a recovery from a rescued image, read as a screen reader
reads it (at-spi): a FAT32 image made by mkfs.vfat and filled by mtools, with the map of its
rescue beside it, one song over a bad area. The window tells the damaged song and how much of the
music lay in rescued areas. Exits 77 (skipped) without Xvfb, dbus-run-session, python3-pyatspi,
mkfs.vfat or mtools.

usage: rescued_image_window.py SONGLIFT_BINARY
"""
import os
import shutil
import subprocess
import sys
import tempfile

from accessible_tree import application, descendants, end, on_private_bus, skip, start_x_server, wait_for, window

pyatspi = on_private_bus(__file__)
for tool, package in (("Xvfb", "xvfb"), ("mkfs.vfat", "dosfstools"), ("mmd", "mtools"), ("mcopy", "mtools")):
    if shutil.which(tool) is None and shutil.which("/usr/sbin/" + tool) is None:
        skip(tool + " is not installed (" + package + ")")

SONG_SIZE = 200 * 1024
BAD_AT, BAD_LENGTH = 8192, 1024


def song(which):
    return bytes((i * 131 + i // 512 * 7 + ord(which) * 17) % 251 + 1 for i in range(SONG_SIZE))


def make_image(folder):
    """A player's image with the songs A, B and C, and the map of a rescue that lost 1 KiB of B."""
    image = os.path.join(folder, "pod.img")
    mkfs = shutil.which("mkfs.vfat") or "/usr/sbin/mkfs.vfat"
    environment = dict(os.environ, MTOOLS_SKIP_CHECK="1")
    subprocess.run([mkfs, "-C", "-F", "32", "-s", "1", "-n", "POD", image, "40960"], check=True,
                   stdout=subprocess.DEVNULL)
    for path in ("iPod_Control", "iPod_Control/Music", "iPod_Control/Music/F00"):
        subprocess.run(["mmd", "-i", image, "::/" + path], check=True, env=environment)
    for which in "ABC":
        source = os.path.join(folder, which + ".mp3")
        with open(source, "wb") as f:
            f.write(song(which))
        subprocess.run(["mcopy", "-i", image, source, "::/iPod_Control/Music/F00/" + which + ".mp3"], check=True,
                       env=environment)
    with open(image, "rb") as f:
        content = f.read()
    bad = content.find(song("B")) + BAD_AT
    with open(image, "r+b") as f:
        f.seek(bad)
        f.write(bytes(BAD_LENGTH))
    size = len(content)
    with open(image + ".map", "w") as f:
        f.write("# Mapfile. Created by GNU ddrescue version 1.27\n0x%X + 1\n" % size)
        f.write("0x0 0x%X +\n0x%X 0x%X -\n0x%X 0x%X +\n" % (bad, bad, BAD_LENGTH, bad + BAD_LENGTH,
                                                         size - bad - BAD_LENGTH))
    return image


def main(program):
    failures = []
    scratch = tempfile.mkdtemp(prefix="songlift-rescued-")
    server, display = start_x_server()
    songlift = None
    try:
        image = make_image(scratch)
        os.makedirs(os.path.join(scratch, "Volumes"))
        os.makedirs(os.path.join(scratch, "home"))
        environment = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb",
                           SANDBOX_ROOT=scratch, HOME=os.path.join(scratch, "home"), LANGUAGE="en", LANG="C.UTF-8",
                           LC_ALL="C.UTF-8", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1")
        songlift = subprocess.Popen([program, image], env=environment, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
        app = wait_for(lambda: application(songlift.pid), 30)
        if app is None:
            skip("the program did not appear in the accessibility tree")
        selection = wait_for(lambda: window(app, "Songlift"), 30)
        recover = selection and next((n for n in descendants(selection) if n.getRole() == pyatspi.ROLE_PUSH_BUTTON
                                      and n.name.replace("&", "") == "Recover"), None)
        if recover is None:
            print("FAILED: no Recover button")
            return 1
        # The image is chosen once it is listed.
        wait_for(lambda: recover.getState().contains(pyatspi.STATE_ENABLED), 30)
        recover.queryAction().doAction(0)
        done = wait_for(lambda: window(app, "Songlift: recovery done"), 60)
        if done is None:
            print("FAILED: the recovery did not finish")
            return 1
        labels = [n.name for n in descendants(done) if n.getRole() == pyatspi.ROLE_LABEL]
        expected = ("3 files copied.\n1 song is damaged: 1.0 kB of 204.8 kB could not be read. It is in the folder "
                    "as \u201c\u2026 (damaged)\u201d.\n99.8 % of the music lay in rescued areas of the image.")
        if expected not in labels:
            failures.append("the summary says %r, not %r" % (labels, expected))
        names = sorted(os.listdir(os.path.join(scratch, "home/Desktop/Songlift")))
        if names != ["A.mp3", "B (damaged).mp3", "C.mp3"]:
            failures.append("the folder holds %r" % names)
    finally:
        end([songlift, server], scratch)
    for failure in failures:
        print("FAILED: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(main(sys.argv[1]))
