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
  --pulled-unmounts       a pulled cable takes the mount with it, as on a desktop, whose disk
                          service takes down the mount of a device that went away: the operation
                          that meets the pull fails with the pulled error, and the file system's
                          process then ends and takes its mount down (detached, where a file is
                          still open on it), leaving the bare mount point. Without it the player
                          stays mounted and answers the pulled error for ever.
  --vanish-after-bytes N  the file system's process kills itself at the read that would take the
                          bytes read past N. The mount stays and answers ENOTCONN ("Transport
                          endpoint is not connected") from then on; the read in flight when it
                          went may instead end with ECONNABORTED, as on a FUSE driver that dies.
  --rate BYTES            reads are served at BYTES a second at most, all files together.
  --uncached-reads        every read of a file opened from then on reaches the player (FUSE's
                          direct_io): the kernel keeps none of its pages, as on a player whose
                          pages the machine dropped, so that a file read a second time meets the
                          faults anew, and each read reaches the player as the caller asked for it
                          (its offset and size), not as whole pages of the kernel's cache. The
                          faults on byte ranges below imply it: a cached page would hide a weak
                          sector's later failure or success, and a page of 4096 bytes read over a
                          bad sector would fail the 512-byte reads beside it.

The player's files are read as a disk reads them, in whole sectors of 512 bytes: a range below
stands for every sector it touches, and a read fails whole when it touches one of them (no short
read up to the bad sector), while a read wholly outside them succeeds, so that a reader that skips
the bad sectors gets every other byte.

  --bad-range PATTERN:OFFSET:LENGTH
                          every read of a file matching PATTERN (as --fail-reads) that touches
                          the LENGTH bytes from OFFSET fails with EIO. Repeatable; PATTERN may
                          hold colons (OFFSET and LENGTH are the last two fields).
  --weak-range PATTERN:OFFSET:LENGTH:N
                          the same, for the first N reads that touch the range; those after
                          them succeed. Each range counts its own reads, and a read counts
                          against every weak range it touches, whatever else makes it fail.
  --fail-delay SECONDS    every read that a bad or weak range fails first waits SECONDS (a
                          fraction is fine), as a kernel retrying a failing sector does, and
                          the other reads of the player wait behind it, as on a disk that
                          answers one request at a time. The wait ends early when the mount is
                          taken down (SIGTERM, --watch-fd) and, as a killable wait, when the
                          reader waiting for that read is being killed (its process exits or is
                          sent SIGKILL); other signals to the reader do not end it.
  --quick-failures N      the first N reads that a bad or weak range fails fail at once, without
                          the --fail-delay, as the sectors a disk has already given up on.
  --reset-after-bytes B   a player that resets itself: the read that would take the bytes read
                          past B fails, and every operation after it fails with EIO for
                          --reset-seconds S (needed with it); then everything works again, and
                          the player does not reset a second time.
  --reset-seconds S       see --reset-after-bytes; a fraction is fine.
  --unlistable PATTERN    the folders whose path below the player matches PATTERN (shell
                          wildcards; "." is the top folder) cannot be read, as a folder whose
                          cluster is damaged on a FAT volume: the folder itself is still there
                          (its entry lies in its parent: it can be looked at and opened), but
                          listing it fails with EIO, and so does reaching any name below it
                          (a file in it cannot be opened by its path either, for finding that
                          name reads the same damaged cluster). Repeatable.
  --control FILE          FILE, when it exists, replaces the faults above with its own, one
                          "option value" a line ("fail-reads iPod_Control/iTunes/iTunesDB",
                          "rate 2000000", "uncached-reads" alone); it is read again whenever it
                          changes (checked before every operation), and each change starts the
                          counts of opens, bytes and a weak range's reads afresh, ends a reset and
                          plugs a pulled cable in again.
  --ready FILE            written once the mount answers.
  --counts FILE           kept holding "opens OPENS reads READS bytes BYTES waiting WAITING asked
                          SERIAL": the files opened, the reads answered and the bytes they gave,
                          since the mount, and the reads waiting now in a --fail-delay or behind
                          one; it is written again when the file --ask names holds a new SERIAL.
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
import ctypes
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
SECTOR = 512
# How often a delayed read looks whether it should end early: libfuse tells of an unmount and of
# an interrupted request only by flags to be asked (fuse_exited, fuse_interrupted), never by an
# event that a wait could sleep on.
POLL_SECONDS = 0.02
# How long after a pulled cable its mount goes, where it does.
PULLED_UNMOUNT_SECONDS = 0.1
# The operations that go on while a cable is pulled or the player resets: closing what is open.
ALWAYS_ANSWERED = ("release", "releasedir", "init", "destroy")


def load_fusepy():
    try:
        import fusepy as module  # Debian's name
    except ImportError:
        import fuse as module  # the name the upstream package installs
    return module


class Range:
    """The sectors of a file (by path pattern) that a byte range touches; `failures` is how many
    reads touching them are still to fail, None for ever."""

    def __init__(self, text, weak):
        fields = text.rsplit(":", 3 if weak else 2)
        if len(fields) != (4 if weak else 3) or not fields[0]:
            raise ValueError("a range is PATTERN:OFFSET:LENGTH%s, not %r" % (":N" if weak else "", text))
        self.pattern = fields[0]
        offset, length = int(fields[1], 0), int(fields[2], 0)
        if offset < 0 or length <= 0:
            raise ValueError("a range needs an offset of 0 or more and a length of 1 or more: %r" % text)
        self.first = offset // SECTOR
        self.end = (offset + length + SECTOR - 1) // SECTOR
        self.failures = int(fields[3], 0) if weak else None
        if weak and self.failures < 0:
            raise ValueError("a weak range fails 0 or more reads: %r" % text)

    def touched(self, relative, offset, size):
        first, end = offset // SECTOR, (offset + size + SECTOR - 1) // SECTOR
        return size > 0 and first < self.end and self.first < end and fnmatch.fnmatchcase(relative, self.pattern)


def checked_range(weak):
    """The option type of a range: its text, once it is known to be one."""
    def check(text):
        try:
            Range(text, weak)
        except ValueError as failure:
            raise argparse.ArgumentTypeError(str(failure))
        return text
    return check


def parser():
    options = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    options.add_argument("--fail-reads", action="append", default=[], metavar="PATTERN")
    options.add_argument("--fail-after-opens", type=int, metavar="N")
    options.add_argument("--fail-after-bytes", type=int, metavar="N")
    options.add_argument("--pulled-error", choices=sorted(PULLED_ERRORS), default="EIO")
    options.add_argument("--pulled-unmounts", action="store_true")
    options.add_argument("--vanish-after-bytes", type=int, metavar="N")
    options.add_argument("--rate", type=int, default=0, metavar="BYTES")
    options.add_argument("--uncached-reads", action="store_true")
    options.add_argument("--bad-range", action="append", default=[], type=checked_range(False), metavar="PATTERN:OFFSET:LENGTH")
    options.add_argument("--weak-range", action="append", default=[], type=checked_range(True),
                         metavar="PATTERN:OFFSET:LENGTH:N")
    options.add_argument("--fail-delay", type=float, default=0.0, metavar="SECONDS")
    options.add_argument("--quick-failures", type=int, default=0, metavar="N")
    options.add_argument("--reset-after-bytes", type=int, metavar="B")
    options.add_argument("--reset-seconds", type=float, metavar="S")
    options.add_argument("--unlistable", action="append", default=[], metavar="PATTERN")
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
                 pulled_unmounts=False, vanish_after_bytes=None, rate=0, uncached_reads=False, bad_range=(),
                 weak_range=(), fail_delay=0.0, quick_failures=0, reset_after_bytes=None, reset_seconds=None,
                 unlistable=()):
        if (reset_after_bytes is None) != (reset_seconds is None):
            raise ValueError("a reset needs both reset-after-bytes and reset-seconds")
        if fail_delay < 0 or (reset_seconds is not None and reset_seconds < 0):
            raise ValueError("a delay is 0 seconds or more")
        self.fail_reads = list(fail_reads)
        self.fail_after_opens = fail_after_opens
        self.fail_after_bytes = fail_after_bytes
        self.pulled_error = PULLED_ERRORS[pulled_error]
        self.pulled_unmounts = pulled_unmounts
        self.vanish_after_bytes = vanish_after_bytes
        self.rate = rate
        self.ranges = [Range(text, weak=False) for text in bad_range] + [Range(text, weak=True) for text in weak_range]
        self.uncached_reads = uncached_reads or bool(self.ranges)
        self.fail_delay = fail_delay
        self.quick_failures = quick_failures
        self.reset_after_bytes = reset_after_bytes
        self.reset_seconds = reset_seconds
        self.unlistable = list(unlistable)
        self.opens = 0
        self.bytes = 0
        self.pulled = False
        self.reset_until = None  # while the player resets: when it is back
        self.was_reset = False

    @staticmethod
    def from_control(text):
        values = {"fail_reads": [], "bad_range": [], "weak_range": [], "unlistable": []}
        for line in text.splitlines():
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            key, _, value = line.partition(" ")
            key = key.replace("-", "_")
            value = value.strip()
            if key in ("fail_reads", "bad_range", "weak_range", "unlistable"):
                values[key].append(value)
            elif key == "pulled_error":
                values[key] = value
            elif key in ("fail_after_opens", "fail_after_bytes", "vanish_after_bytes", "rate", "reset_after_bytes",
                         "quick_failures"):
                values[key] = int(value)
            elif key in ("fail_delay", "reset_seconds"):
                values[key] = float(value)
            elif key in ("uncached_reads", "pulled_unmounts"):
                values[key] = True
            else:
                raise ValueError("unknown fault " + key)
        return Faults(**values)

    def unlisted(self, relative):
        """Whether the folder `relative` ("" for the top one) is one that cannot be listed."""
        name = relative or "."
        return any(fnmatch.fnmatchcase(name, pattern) for pattern in self.unlistable)

    def unreachable(self, relative):
        """Whether reaching `relative` passes through a folder that cannot be listed."""
        if not self.unlistable:
            return False
        parts = relative.split("/") if relative else []
        return any(self.unlisted("/".join(parts[:depth])) for depth in range(len(parts)))


def make_operations(fusepy, arguments):
    FuseOSError = fusepy.FuseOSError
    libfuse = fusepy._libfuse
    libfuse.fuse_exited.argtypes = [ctypes.c_void_p]

    def going_down():
        """Whether the mount is being taken down (libfuse waits for the requests in hand)."""
        return bool(libfuse.fuse_exited(libfuse.fuse_get_context().contents.fuse))

    def reader_killed(pid):
        """Whether the thread `pid`, which waits for the request in hand, is being killed: a fatal
        signal pending (SIGKILL, which the kernel also sends to every thread of a process that
        exits), or the thread gone."""
        try:
            with open("/proc/%d/status" % pid, encoding="ascii", errors="replace") as status:
                fields = dict(line.split(":", 1) for line in status if ":" in line)
        except OSError:
            return True
        if fields.get("State", "").strip()[:1] in ("Z", "X"):
            return True
        kill = 1 << (signal.SIGKILL - 1)
        return any(int(fields.get(key, "0").strip() or "0", 16) & kill for key in ("SigPnd", "ShdPnd"))

    def abandoned():
        """Whether the request in hand need no longer be waited for. The kernel tells of a signal
        to the reader by interrupting the request; only a fatal one ends the wait, as only those
        end a reader's wait for a disk."""
        if going_down():
            return True
        return bool(libfuse.fuse_interrupted()) and reader_killed(libfuse.fuse_get_context().contents.pid)

    def pause(seconds):
        """Waits `seconds` on the thread of a request, or less when it is abandoned."""
        end = time.monotonic() + seconds
        while not abandoned():
            left = end - time.monotonic()
            if left <= 0:
                return
            time.sleep(min(left, POLL_SECONDS))

    class FaultyPlayer(fusepy.Operations):
        use_ns = True

        def __init__(self):
            self.root = os.fsencode(os.path.realpath(arguments.source))
            self._guard = threading.Lock()
            # Held by a failing read while it waits: the player answers one such read at a time.
            self._device = threading.Lock()
            self.faults = Faults(arguments.fail_reads, arguments.fail_after_opens, arguments.fail_after_bytes,
                                 arguments.pulled_error, arguments.pulled_unmounts, arguments.vanish_after_bytes,
                                 arguments.rate, arguments.uncached_reads, arguments.bad_range, arguments.weak_range,
                                 arguments.fail_delay, arguments.quick_failures, arguments.reset_after_bytes,
                                 arguments.reset_seconds, arguments.unlistable)
            self.control_seen = None
            self.next_free = 0.0  # when the throttled reads may go on
            self.counts = {"opens": 0, "reads": 0, "bytes": 0, "waiting": 0}
            self.asked = None

        # Every operation passes here first.
        def __call__(self, op, *args):
            with self._guard:
                self.refresh_control()
                faults = self.faults
                if op not in ALWAYS_ANSWERED:
                    if faults.pulled:
                        raise FuseOSError(faults.pulled_error)
                    if faults.reset_until is not None:
                        if time.monotonic() < faults.reset_until:
                            raise FuseOSError(errno.EIO)
                        faults.reset_until = None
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
            if self.faults.pulled_unmounts and not self.faults.pulled:
                # A moment later, as a disk service hears of the device's going: the requests in
                # hand are answered with the pulled error first. libfuse ends its loop on SIGTERM
                # and unmounts.
                timer = threading.Timer(PULLED_UNMOUNT_SECONDS, os.kill, (os.getpid(), signal.SIGTERM))
                timer.daemon = True
                timer.start()
            self.faults.pulled = True
            raise FuseOSError(self.faults.pulled_error)

        def real(self, path):
            return self.root + path.encode(ENCODING)

        def relative(self, path):
            return path.lstrip("/").encode(ENCODING).decode("utf-8", "surrogateescape")

        def reach(self, path):
            """Fails as the player does when `path` lies below a folder that cannot be listed."""
            with self._guard:
                if self.faults.unreachable(self.relative(path)):
                    raise FuseOSError(errno.EIO)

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
                        line = "opens %(opens)d reads %(reads)d bytes %(bytes)d waiting %(waiting)d" % self.counts
                    temporary = arguments.counts + ".new"
                    with open(temporary, "w", encoding="utf-8") as counts:
                        counts.write("%s asked %s\n" % (line, serial))
                    os.replace(temporary, arguments.counts)
                    self.asked = serial
                time.sleep(0.01)

        def getattr(self, path, fh=None):
            self.reach(path)
            try:
                info = os.fstat(fh.fh) if fh is not None else os.lstat(self.real(path))
            except OSError as failure:
                raise FuseOSError(failure.errno)
            keys = ("st_mode", "st_ino", "st_nlink", "st_uid", "st_gid", "st_size", "st_blocks", "st_rdev")
            attrs = {key: getattr(info, key) for key in keys}
            attrs.update(st_atime=info.st_atime_ns, st_mtime=info.st_mtime_ns, st_ctime=info.st_ctime_ns)
            return attrs

        def readlink(self, path):
            self.reach(path)
            try:
                return os.readlink(self.real(path)).decode(ENCODING)
            except OSError as failure:
                raise FuseOSError(failure.errno)

        def opendir(self, path):
            self.reach(path)
            try:
                return os.open(self.real(path), os.O_RDONLY | os.O_DIRECTORY)
            except OSError as failure:
                raise FuseOSError(failure.errno)

        def readdir(self, path, fh):
            with self._guard:
                if self.faults.unlisted(self.relative(path)):
                    raise FuseOSError(errno.EIO)
            try:
                names = os.listdir(self.real(path))
            except OSError as failure:
                raise FuseOSError(failure.errno)
            return [".", ".."] + [name.decode(ENCODING) for name in names]

        def releasedir(self, path, fh):
            os.close(fh)

        def access(self, path, amode):
            self.reach(path)
            if amode & os.W_OK:
                raise FuseOSError(errno.EROFS)
            if not os.access(self.real(path), amode, follow_symlinks=False):
                raise FuseOSError(errno.EACCES)

        # With raw_fi: `info` is the file's fuse_file_info, whose fh holds the source's descriptor.
        def open(self, path, info):
            flags = info.flags
            if flags & (os.O_WRONLY | os.O_RDWR | os.O_TRUNC | os.O_APPEND):
                raise FuseOSError(errno.EROFS)
            self.reach(path)
            with self._guard:
                faults = self.faults
                if faults.fail_after_opens is not None and faults.opens >= faults.fail_after_opens:
                    self.pull()
                faults.opens += 1
                self.counts["opens"] += 1
                uncached = faults.uncached_reads
            try:
                info.fh = os.open(self.real(path), os.O_RDONLY | os.O_NOFOLLOW)
            except OSError as failure:
                raise FuseOSError(failure.errno)
            info.direct_io = 1 if uncached else 0
            return 0

        def read(self, path, size, offset, info):
            relative = self.relative(path)
            with self._guard:
                faults = self.faults
                if any(fnmatch.fnmatchcase(relative, pattern) for pattern in faults.fail_reads):
                    raise FuseOSError(errno.EIO)
                failing = False
                for bad in faults.ranges:
                    if bad.touched(relative, offset, size):
                        if bad.failures is None:
                            failing = True
                        elif bad.failures > 0:
                            bad.failures -= 1
                            failing = True
                delay = faults.fail_delay if failing else 0.0
                if failing and faults.quick_failures > 0:
                    faults.quick_failures -= 1
                    delay = 0.0
            if not self.wait_for_device(delay) or failing:
                raise FuseOSError(errno.EIO)
            try:
                data = os.pread(info.fh, size, offset)
            except OSError as failure:
                raise FuseOSError(failure.errno)
            with self._guard:
                faults = self.faults
                if faults.vanish_after_bytes is not None and faults.bytes + len(data) > faults.vanish_after_bytes:
                    os.kill(os.getpid(), signal.SIGKILL)
                if faults.fail_after_bytes is not None and faults.bytes + len(data) > faults.fail_after_bytes:
                    self.pull()
                if (faults.reset_after_bytes is not None and not faults.was_reset
                        and faults.bytes + len(data) > faults.reset_after_bytes):
                    faults.was_reset = True
                    faults.reset_until = time.monotonic() + faults.reset_seconds
                    raise FuseOSError(errno.EIO)
                faults.bytes += len(data)
                self.counts["reads"] += 1
                self.counts["bytes"] += len(data)
                delay = 0.0
                if faults.rate > 0:
                    now = time.monotonic()
                    self.next_free = max(now, self.next_free) + len(data) / faults.rate
                    delay = self.next_free - now
            if delay > 0:
                pause(delay)
            return data

        def wait_for_device(self, delay):
            """Waits until no failing read holds the player, then, for `delay` seconds, holds it;
            each wait ends early when the request is abandoned. Whether the player was had."""
            if not self._device.acquire(blocking=False):
                with self._guard:
                    self.counts["waiting"] += 1
                try:
                    while not self._device.acquire(timeout=POLL_SECONDS):
                        if abandoned():
                            return False
                finally:
                    with self._guard:
                        self.counts["waiting"] -= 1
                # The read it waited behind may have ended because the mount is going.
                if abandoned():
                    self._device.release()
                    return False
            try:
                if delay > 0:
                    with self._guard:
                        self.counts["waiting"] += 1
                    try:
                        pause(delay)
                    finally:
                        with self._guard:
                            self.counts["waiting"] -= 1
            finally:
                self._device.release()
            return True

        def release(self, path, info):
            os.close(info.fh)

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
    if (arguments.reset_after_bytes is None) != (arguments.reset_seconds is None):
        parser().error("--reset-after-bytes and --reset-seconds go together")
    operations = make_operations(fusepy, arguments)
    # raw_fi: open chooses, file by file, whether the kernel may cache the file's pages.
    fusepy.FUSE(operations, os.fsencode(arguments.mountpoint).decode(ENCODING), encoding=ENCODING, foreground=True,
                ro=True, use_ino=True, fsname="faulty_player", subtype="faulty_player", attr_timeout=0,
                entry_timeout=0, negative_timeout=0, raw_fi=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
