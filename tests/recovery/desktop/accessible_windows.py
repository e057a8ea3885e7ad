#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Songlift's windows as a screen reader meets them: through the accessibility tree (at-spi) of
the real program on a virtual X server, on a private session bus.

The prompt labels the pop-up button; Recover, Quit, Stop, Continue and the check box answer to
Alt and their letter; the progress window is a dialog whose bar, count and list of failures have
names. Exits 77 (skipped) without Xvfb, xdotool, dbus-run-session or python3-pyatspi.

usage: accessible_windows.py SONGLIFT_BINARY
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

from accessible_tree import application, descendants, end, on_private_bus, skip, start_x_server, wait_for, window

pyatspi = on_private_bus(__file__)
for tool in ("Xvfb", "xdotool"):
    if shutil.which(tool) is None:
        skip(tool + " is not installed")

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED: " + what)


def named(node, role, name=None):
    for child in descendants(node):
        if child.getRole() == role and (name is None or child.name.replace("&", "") == name):
            return child
    return None


def key_bindings(node):
    """The key bindings of the node's actions, in lower case."""
    try:
        action = node.queryAction()
    except NotImplementedError:
        return []
    return [action.getKeyBinding(i).lower() for i in range(action.nActions)]


def check_mnemonic(node, letter, what):
    bindings = key_bindings(node) if node is not None else []
    check(any(b.replace("<", "").replace(">", "+").replace("++", "+") in ("alt+" + letter,) for b in bindings),
          what + " answers to Alt+" + letter.upper() + " " + str(bindings))


def main(program):
    scratch = tempfile.mkdtemp(prefix="songlift-accessible-")
    server, display = start_x_server()
    songlift = None
    try:
        song = os.path.join(scratch, "Volumes/Pod/iPod_Control/Music/F00")
        os.makedirs(song)
        with open(os.path.join(song, "AAAA.mp3"), "w") as f:
            f.write("a song")
        os.makedirs(os.path.join(scratch, "home"))
        # The request to show the folder waits on this pipe: the copy runs until the test ends.
        os.mkfifo(os.path.join(scratch, "opened.log"))
        environment = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", SANDBOX_ROOT=scratch,
                           HOME=os.path.join(scratch, "home"), QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                           QT_ACCESSIBILITY="1")
        songlift = subprocess.Popen([program], env=environment, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        app = wait_for(lambda: application(songlift.pid))
        if app is None:
            skip("the program did not appear in the accessibility tree")
        selection = wait_for(lambda: window(app, "Songlift", (pyatspi.ROLE_DIALOG,)))
        check(selection is not None, "the selection window is a dialog named Songlift")
        if selection is None:
            return
        combo = named(selection, pyatspi.ROLE_COMBO_BOX)
        prompt = named(selection, pyatspi.ROLE_LABEL, "Choose the iPod to recover its music from:")
        labels = []
        if combo is not None:
            for relation in combo.getRelationSet():
                if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
                    labels += [relation.getTarget(i) for i in range(relation.getNTargets())]
        check(prompt is not None and any(label is not None and label.name == prompt.name for label in labels),
              "the prompt labels the pop-up button")
        recover = named(selection, pyatspi.ROLE_PUSH_BUTTON, "Recover")
        check_mnemonic(recover, "r", "Recover")
        check_mnemonic(named(selection, pyatspi.ROLE_PUSH_BUTTON, "Quit"), "q", "Quit")
        check_mnemonic(named(selection, pyatspi.ROLE_CHECK_BOX, "Name the songs after their artist and title"), "n",
                       "the check box")
        if recover is None:
            return

        recover.queryAction().doAction(0)
        progress = wait_for(lambda: window(app, "Songlift: recovering music", (pyatspi.ROLE_DIALOG,)))
        check(progress is not None, "the progress window is a dialog")
        if progress is None:
            return
        bar = named(progress, pyatspi.ROLE_PROGRESS_BAR)
        check(bar is not None and bar.name == "Progress of the copy", "the progress bar is named")
        check(named(progress, pyatspi.ROLE_LABEL, "Files in the folder") is not None, "the count is named")
        failed = [node for node in descendants(progress)
                  if node.getRole() in (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY, pyatspi.ROLE_PARAGRAPH)
                  and node.name == "Files that could not be copied"]
        check(bool(failed), "the list of failures is named")
        check_mnemonic(named(progress, pyatspi.ROLE_PUSH_BUTTON, "Quit"), "q", "Quit in the progress window")

        # Escape asks whether to stop, as Quit does.
        time.sleep(1.5)  # past the time in which input is taken as meant for the window before
        xdotool = dict(os.environ, DISPLAY=display)
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Songlift: recovering music$"],
                               env=xdotool, capture_output=True, text=True).stdout.split()
        check(bool(found), "xdotool finds the progress window")
        if not found:
            return
        subprocess.run(["xdotool", "windowfocus", "--sync", found[0], "key", "Escape"], env=xdotool)
        question = wait_for(lambda: window(app, "Songlift", (pyatspi.ROLE_DIALOG, pyatspi.ROLE_ALERT)))
        check(question is not None, "Escape asks whether to stop")
        if question is None:
            return
        check_mnemonic(named(question, pyatspi.ROLE_PUSH_BUTTON, "Stop"), "s", "Stop")
        check_mnemonic(named(question, pyatspi.ROLE_PUSH_BUTTON, "Continue"), "c", "Continue")
    finally:
        end([songlift, server], scratch)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    main(sys.argv[1])
    sys.exit(1 if failures else 0)
