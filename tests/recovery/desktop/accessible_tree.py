# SPDX-License-Identifier: GPL-3.0-or-later
"""What the scripts that read Songlift's windows through the accessibility tree (at-spi) share:
the skip, the private session bus, and the walk through the tree of the running program."""
import os
import shutil
import subprocess
import sys
import time

SKIP = 77


def skip(why):
    print("skipped: " + why)
    sys.exit(SKIP)


def on_private_bus(script):
    """Runs `script` again on a session bus of its own and exits with it, unless this is that run;
    the program and the tree's reader meet there, and it is gone with the test. Then returns
    pyatspi, or skips without it."""
    if os.environ.get("SONGLIFT_ACCESSIBLE_BUS") != "1":
        if shutil.which("dbus-run-session") is None:
            skip("dbus-run-session is not installed")
        environment = dict(os.environ, SONGLIFT_ACCESSIBLE_BUS="1")
        sys.exit(subprocess.call(["dbus-run-session", "--", sys.executable, script] + sys.argv[1:], env=environment))
    try:
        import pyatspi
    except ImportError:
        skip("python3-pyatspi is not installed")
    return pyatspi


def wait_for(find, seconds=20):
    """What `find` returns once it is something, or None after `seconds`."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        found = find()
        if found:
            return found
        time.sleep(0.2)
    return None


def descendants(node):
    """Every node under `node`, depth first; a node that goes meanwhile ends its branch."""
    try:
        children = [node.getChildAtIndex(i) for i in range(node.childCount)]
    except Exception:
        return
    for child in children:
        if child is None:
            continue
        yield child
        yield from descendants(child)


def application(pid):
    """The application of process `pid` in the tree, or None while it is not there."""
    import pyatspi
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:
            continue
    return None


def window(app, name, roles=None):
    """The shown top-level window of `app` named `name`, with one of `roles` when they are given."""
    import pyatspi
    for i in range(app.childCount):
        top = app.getChildAtIndex(i)
        if top is not None and top.name == name and (roles is None or top.getRole() in roles) \
                and top.getState().contains(pyatspi.STATE_SHOWING):
            return top
    return None


def end(processes, scratch):
    """Kills each of `processes` that was started (None is one that was not) and removes `scratch`."""
    for process in processes:
        if process is not None:
            process.kill()
            process.wait()
    shutil.rmtree(scratch, ignore_errors=True)


def start_x_server():
    """A virtual X server of 1024x768 and its display (":N"); skips when it does not start."""
    read, write = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                              pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    number = b""
    while not number.endswith(b"\n"):
        c = os.read(read, 1)
        if not c:
            break
        number += c
    os.close(read)
    if not number.strip():
        server.kill()
        skip("Xvfb could not be started")
    return server, ":" + number.decode().strip()
