#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""A player that fails the way real ones do: a FUSE file system that shows a source folder,
read-only and byte for byte (names are bytes, inode numbers and times are the source's), at a
mount point, and fails on request:

  --fail-reads PATTERN    reads of the files whose path below the player matches PATTERN (shell
                          wildcards, "iPod_Control/iTunes/iTunesDB", "iPod_Control/Music/F01/*")
                          fail with EIO; opening them, and everything else, succeeds. Repeatable.
  --fail-after-opens N    a pulled cable: N files open, and from the next open on every operation
                          fails, on every file, folder and open file alike.
  --fail-after-bytes N    the same, from the read that would take the bytes read past N.
  --pulled-error NAME     what a pulled cable answers: EIO (the default), ENODEV, ENXIO or
                          ENOTCONN. A USB disk pulled while mounted answers EIO: the block layer
                          fails every request to a device that is gone, and the file systems on it
                          (the kernel's and the FUSE drivers alike) pass that on.
  --vanish-after-bytes N  the file system's process kills itself at the read that would take the
                          bytes read past N. The mount stays and answers ENOTCONN ("Transport
                          endpoint is not connected") from then on; the read in flight when it
                          went may instead end with ECONNABORTED, as on a FUSE driver that dies.
  --rate BYTES            reads are served at BYTES a second at most, all files together.
  --uncached-reads        every read of an open file reaches the player (FUSE's direct_io): the
                          kernel keeps none of its pages, as on a player whose pages the machine
                          dropped, so that a file read a second time meets the faults anew.
  --control FILE          FILE, when it exists, replaces the faults above with its own, one
                          "option value" a line ("fail-reads iPod_Control/iTunes/iTunesDB",
                          "rate 2000000"); it is read again whenever it changes (checked before
                          every operation), and each change starts the counts of opens and bytes
                          afresh and plugs a pulled cable in again.
  --ready FILE            written once the mount answers.
  --counts FILE           kept holding "opens OPENS reads READS bytes BYTES asked SERIAL": the files
                          opened, the reads answered and the bytes they gave, since the mount; it is
                          written again when the file --ask names holds a new SERIAL.
  --ask FILE              see --counts.
  --watch-fd FD           the read end of a pipe whose other end the starter holds: when that
                          end closes (the starter ended, however it ended), the mount is taken
                          down as on SIGTERM, so that no test leaves one behind.
  --check                 says why no faulty player can run here (no fusepy, no libfuse) and exits 1;
                          exits 0 when one can.

The kernel caches neither names nor attributes of this file system (their time-outs are 0), and
an open file's pages are read afresh at each open, so each fault reaches the callers as soon as it
is set. Run as: faulty_player.py [options] SOURCE MOUNTPOINT; it stays in the foreground until the
mount is unmounted (fusermount3 -u MOUNTPOINT) or it is killed.
"""

import argparse
import errno
import fnmatch
import os
import signal
import sys
import threading
import time

PULLED_ERRORS = {"EIO": errno.EIO, "ENODEV": errno.ENODEV, "ENXIO": errno.ENXIO, "ENOTCONN": errno.ENOTCONN}
# Paths pass between the kernel and here as latin-1 text, which maps every byte to one character
# and back: a name that is not UTF-8 is shown as it is.
ENCODING = "latin-1"


def load_fusepy():
    try:
        import fusepy as module  # Debian's name
    except ImportError:
        import fuse as module  # the name the upstream package installs
    return module


def parser():
    options = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    options.add_argument("--fail-reads", action="append", default=[], metavar="PATTERN")
    options.add_argument("--fail-after-opens", type=int, metavar="N")
    options.add_argument("--fail-after-bytes", type=int, metavar="N")
    options.add_argument("--pulled-error", choices=sorted(PULLED_ERRORS), default="EIO")
    options.add_argument("--vanish-after-bytes", type=int, metavar="N")
    options.add_argument("--rate", type=int, default=0, metavar="BYTES")
    options.add_argument("--uncached-reads", action="store_true")
    options.add_argument("--control", metavar="FILE")
    options.add_argument("--ready", metavar="FILE")
    options.add_argument("--counts", metavar="FILE")
    options.add_argument("--ask", metavar="FILE")
    options.add_argument("--watch-fd", type=int, metavar="FD")
    options.add_argument("--check", action="store_true")
    options.add_argument("source", nargs="?")
    options.add_argument("mountpoint", nargs="?")
    return options


class Faults:
    """The faults in force, and the counts they are measured by since they were set."""

    def __init__(self, fail_reads=(), fail_after_opens=None, fail_after_bytes=None, pulled_error="EIO",
                 vanish_after_bytes=None, rate=0):
        self.fail_reads = list(fail_reads)
        self.fail_after_opens = fail_after_opens
        self.fail_after_bytes = fail_after_bytes
        self.pulled_error = PULLED_ERRORS[pulled_error]
        self.vanish_after_bytes = vanish_after_bytes
        self.rate = rate
        self.opens = 0
        self.bytes = 0
        self.pulled = False

    @staticmethod
    def from_control(text):
        values = {"fail_reads": []}
        for line in text.splitlines():
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            key, _, value = line.partition(" ")
            key = key.replace("-", "_")
            value = value.strip()
            if key == "fail_reads":
                values["fail_reads"].append(value)
            elif key == "pulled_error":
                values[key] = value
            elif key in ("fail_after_opens", "fail_after_bytes", "vanish_after_bytes", "rate"):
                values[key] = int(value)
            else:
                raise ValueError("unknown fault " + key)
        return Faults(**values)


def make_operations(fusepy, arguments):
    FuseOSError = fusepy.FuseOSError

    class FaultyPlayer(fusepy.Operations):
        use_ns = True

        def __init__(self):
            self.root = os.fsencode(os.path.realpath(arguments.source))
            self._guard = threading.Lock()
            self.faults = Faults(arguments.fail_reads, arguments.fail_after_opens, arguments.fail_after_bytes,
                                 arguments.pulled_error, arguments.vanish_after_bytes, arguments.rate)
            self.control_seen = None
            self.next_free = 0.0  # when the throttled reads may go on
            self.counts = {"opens": 0, "reads": 0, "bytes": 0}
            self.asked = None

        # Every operation passes here first.
        def __call__(self, op, *args):
            with self._guard:
                self.refresh_control()
                if self.faults.pulled and op not in ("release", "releasedir", "init", "destroy"):
                    raise FuseOSError(self.faults.pulled_error)
            return super().__call__(op, *args)

        def refresh_control(self):
            if not arguments.control:
                return
            try:
                info = os.stat(arguments.control)
            except FileNotFoundError:
                return
            seen = (info.st_ino, info.st_mtime_ns, info.st_size)
            if seen == self.control_seen:
                return
            self.control_seen = seen
            with open(arguments.control, encoding="utf-8") as control:
                self.faults = Faults.from_control(control.read())

        def pull(self):
            self.faults.pulled = True
            raise FuseOSError(self.faults.pulled_error)

        def real(self, path):
            return self.root + path.encode(ENCODING)

        def relative(self, path):
            return path.lstrip("/").encode(ENCODING).decode("utf-8", "surrogateescape")

        def init(self, path):
            if arguments.ready:
                with open(arguments.ready, "w") as ready:
                    ready.write("%d\n" % os.getpid())
            if arguments.counts and arguments.ask:
                threading.Thread(target=self.answer_asks, daemon=True).start()
            if arguments.watch_fd is not None:
                threading.Thread(target=self.watch_starter, daemon=True).start()

        def watch_starter(self):
            while os.read(arguments.watch_fd, 1):
                pass
            # libfuse ends its loop on SIGTERM and unmounts.
            os.kill(os.getpid(), signal.SIGTERM)

        def answer_asks(self):
            while True:
                try:
                    with open(arguments.ask, encoding="utf-8") as ask:
                        serial = ask.read().strip()
                except FileNotFoundError:
                    serial = None
                if serial and serial != self.asked:
                    with self._guard:
                        line = "opens %(opens)d reads %(reads)d bytes %(bytes)d" % self.counts
                    temporary = arguments.counts + ".new"
                    with open(temporary, "w", encoding="utf-8") as counts:
                        counts.write("%s asked %s\n" % (line, serial))
                    os.replace(temporary, arguments.counts)
                    self.asked = serial
                time.sleep(0.01)

        def getattr(self, path, fh=None):
            try:
                info = os.fstat(fh) if fh is not None else os.lstat(self.real(path))
            except OSError as failure:
                raise FuseOSError(failure.errno)
            keys = ("st_mode", "st_ino", "st_nlink", "st_uid", "st_gid", "st_size", "st_blocks", "st_rdev")
            attrs = {key: getattr(info, key) for key in keys}
            attrs.update(st_atime=info.st_atime_ns, st_mtime=info.st_mtime_ns, st_ctime=info.st_ctime_ns)
            return attrs

        def readlink(self, path):
            try:
                return os.readlink(self.real(path)).decode(ENCODING)
            except OSError as failure:
                raise FuseOSError(failure.errno)

        def opendir(self, path):
            try:
                return os.open(self.real(path), os.O_RDONLY | os.O_DIRECTORY)
            except OSError as failure:
                raise FuseOSError(failure.errno)

        def readdir(self, path, fh):
            try:
                names = os.listdir(self.real(path))
            except OSError as failure:
                raise FuseOSError(failure.errno)
            return [".", ".."] + [name.decode(ENCODING) for name in names]

        def releasedir(self, path, fh):
            os.close(fh)

        def access(self, path, amode):
            if amode & os.W_OK:
                raise FuseOSError(errno.EROFS)
            if not os.access(self.real(path), amode, follow_symlinks=False):
                raise FuseOSError(errno.EACCES)

        def open(self, path, flags):
            if flags & (os.O_WRONLY | os.O_RDWR | os.O_TRUNC | os.O_APPEND):
                raise FuseOSError(errno.EROFS)
            with self._guard:
                faults = self.faults
                if faults.fail_after_opens is not None and faults.opens >= faults.fail_after_opens:
                    self.pull()
                faults.opens += 1
                self.counts["opens"] += 1
            try:
                return os.open(self.real(path), os.O_RDONLY | os.O_NOFOLLOW)
            except OSError as failure:
                raise FuseOSError(failure.errno)

        def read(self, path, size, offset, fh):
            with self._guard:
                if any(fnmatch.fnmatchcase(self.relative(path), pattern) for pattern in self.faults.fail_reads):
                    raise FuseOSError(errno.EIO)
            try:
                data = os.pread(fh, size, offset)
            except OSError as failure:
                raise FuseOSError(failure.errno)
            with self._guard:
                faults = self.faults
                if faults.vanish_after_bytes is not None and faults.bytes + len(data) > faults.vanish_after_bytes:
                    os.kill(os.getpid(), signal.SIGKILL)
                if faults.fail_after_bytes is not None and faults.bytes + len(data) > faults.fail_after_bytes:
                    self.pull()
                faults.bytes += len(data)
                self.counts["reads"] += 1
                self.counts["bytes"] += len(data)
                delay = 0.0
                if faults.rate > 0:
                    now = time.monotonic()
                    self.next_free = max(now, self.next_free) + len(data) / faults.rate
                    delay = self.next_free - now
            if delay > 0:
                time.sleep(delay)
            return data

        def release(self, path, fh):
            os.close(fh)

        def statfs(self, path):
            info = os.statvfs(self.root)
            keys = ("f_bsize", "f_frsize", "f_blocks", "f_bfree", "f_bavail", "f_files", "f_ffree", "f_favail",
                    "f_flag", "f_namemax")
            return {key: getattr(info, key) for key in keys}

    return FaultyPlayer()


def main():
    arguments = parser().parse_args()
    try:
        fusepy = load_fusepy()
    except (ImportError, OSError, EnvironmentError) as failure:
        print("fusepy cannot be loaded by %s: %s" % (sys.executable, failure), file=sys.stderr)
        return 1
    if arguments.check:
        return 0
    if not arguments.source or not arguments.mountpoint:
        parser().error("SOURCE and MOUNTPOINT are needed")
    operations = make_operations(fusepy, arguments)
    fusepy.FUSE(operations, os.fsencode(arguments.mountpoint).decode(ENCODING), encoding=ENCODING, foreground=True,
                ro=True, use_ino=True, fsname="faulty_player", subtype="faulty_player", attr_timeout=0,
                entry_timeout=0, negative_timeout=0, **({"direct_io": True} if arguments.uncached_reads else {}))
    return 0


if __name__ == "__main__":
    sys.exit(main())
