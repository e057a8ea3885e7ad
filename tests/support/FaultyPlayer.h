// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ChildProcess.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

// A player that fails the way real ones do, for the life of the object: the FUSE file system of
// tests/tools/faulty_player.py showing the folder `source` read-only, byte for byte, at a mount
// point, with the faults asked for. The mount is taken down, and its process stopped, with the
// object however the test ends, and by the process itself when the test's process ends without
// that; a mount busy with an open file is detached. Faults reach the callers at once: the kernel
// caches no names or attributes of this file system and reads each open file afresh.
//
// Each test mounts on a folder of its own (in its own temporary tree, or the sandbox's
// SANDBOX_ROOT/Volumes/NAME, which the sandbox host shows as a mounted player), so that tests run
// side by side; no root is needed where fusermount3 may mount for the user.
//
//     if (const std::string why = FaultyPlayer::unavailable(); !why.empty())
//         GTEST_SKIP() << why;
//     FaultyPlayer::Faults faults;
//     faults.failedReads = {PlayerLayout::pathOf(PlayerLayout::ControlFile::Database)};
//     FaultyPlayer player(tree / "source", tree / "Volumes/Pod", faults);
//     ASSERT_EQ(player.failure(), "");
class FaultyPlayer {
public:
    // The bytes of the files whose path below the player matches `pattern` (as failedReads) from
    // `offset` on, `length` of them. The player reads as a disk does, in whole sectors of 512
    // bytes: a range stands for every sector it touches, a read that touches one of them fails
    // whole (it gives no bytes before the sector), and a read wholly outside them succeeds.
    struct ByteRange {
        std::string pattern;
        std::uint64_t offset = 0;
        std::uint64_t length = 0;
    };
    // A range whose first `failures` reads fail (each range counts the reads that touch it, a
    // read that touches two counting for both); the reads after them succeed.
    struct WeakRange {
        std::string pattern;
        std::uint64_t offset = 0;
        std::uint64_t length = 0;
        unsigned failures = 1;
    };

    struct Faults {
        // Reads of the files whose path below the player matches one of these shell patterns
        // (PlayerLayout::pathOfMusic("F01/*")) fail with EIO; opening them succeeds.
        std::vector<std::string> failedReads;
        // A pulled cable: after this many files have been opened, the next open and every
        // operation after it fails with pulledError, on files, folders and open files alike.
        std::optional<std::uint64_t> failAfterOpens;
        // The same, from the read that would take the bytes read past this many.
        std::optional<std::uint64_t> failAfterBytes;
        // What a pulled cable answers: "EIO" (what a USB disk pulled while mounted gives),
        // "ENODEV", "ENXIO" or "ENOTCONN".
        std::string pulledError = "EIO";
        // Whether the pulled cable takes the mount with it, as a desktop's disk service takes down
        // the mount of a device that went away: the operation that meets the pull fails with
        // pulledError, then the file system's process ends and its mount goes (detached while a
        // file is open on it; the files open then answer ENOTCONN), leaving the bare mount point.
        // Otherwise the player stays mounted and silent, answering pulledError for ever.
        bool pulledUnmounts = false;
        // The file system's process kills itself at the read that would take the bytes read past
        // this many, as vanish() does, mid-read.
        std::optional<std::uint64_t> vanishAfterBytes;
        // Reads are served at this many bytes a second at most, all files together; 0 for the
        // source's own speed.
        std::uint64_t bytesPerSecond = 0;
        // Every read of a file opened from then on reaches the player as the caller asked for it
        // (offset and size), none served from the kernel's cache or widened to its pages: a file
        // read twice through one descriptor meets the faults the second time too. Implied by
        // badRanges and weakRanges, whose sectors a cached page would hide.
        bool uncachedReads = false;
        // Reads that touch these fail with EIO, every time.
        std::vector<ByteRange> badRanges;
        // Reads that touch these fail with EIO as many times as each says, then succeed.
        std::vector<WeakRange> weakRanges;
        // How long each read that a bad or weak range fails waits before it fails, as a kernel
        // retrying a sector does; the player's other reads wait behind it. The wait ends early
        // when the player is unmounted (the read then fails at once) and when the reader's
        // process exits or is killed, but not for another signal: a reader blocked in it can be
        // abandoned, as a reader of a disk can, not interrupted.
        std::chrono::milliseconds failDelay{0};
        // The first this many reads that bad or weak ranges fail fail at once, without the
        // failDelay, as sectors a disk has already given up on.
        unsigned quickFailures = 0;
        // A player that resets itself once: the read that would take the bytes read past this
        // many fails, and every operation after it fails with EIO for resetFor; then everything
        // works again.
        std::optional<std::uint64_t> resetAfterBytes;
        std::chrono::milliseconds resetFor{0};
        // Folders (shell patterns of their path below the player, "." for the top one) whose
        // cluster is damaged, as on a FAT volume: they can be looked at and opened, but listing
        // them fails with EIO, and so does reaching any name below them, by its path too.
        std::vector<std::string> unlistable;
    };

    // What the player has served since it was mounted.
    struct Counts {
        std::uint64_t opens = 0;  // files opened
        std::uint64_t reads = 0;  // reads answered
        std::uint64_t bytes = 0;  // bytes they gave
        std::uint64_t waiting = 0;  // reads waiting now in a failDelay or behind one
    };

    // Why no faulty player can run on this machine (no /dev/fuse, no fusermount3 for a user that
    // is not root, no fusepy or libfuse for the script's Python); empty when one can. Tests skip
    // with it. Asked once per process.
    static std::string unavailable();

    // Mounts the player of `source` on `mountPoint` (made when missing, and then removed again)
    // and waits until the mount answers; failure() tells why it could not.
    FaultyPlayer(const std::string& source, const std::string& mountPoint, const Faults& faults);
    FaultyPlayer(const std::string& source, const std::string& mountPoint);
    ~FaultyPlayer();
    FaultyPlayer(const FaultyPlayer&) = delete;
    FaultyPlayer& operator=(const FaultyPlayer&) = delete;

    // Why the player could not be mounted, with what the script said; empty when it is mounted.
    const std::string& failure() const { return failure_; }
    const std::string& mountPoint() const { return mountPoint_; }

    // Replaces the faults from the next operation on, starts their counts of opens, bytes and
    // weak ranges' reads afresh, ends a reset and plugs a pulled cable in again. Files open
    // already keep the caching they were opened with. A cable pulled with pulledUnmounts cannot
    // be plugged in again.
    void change(const Faults& faults);
    // Kills the file system's process, as a driver that dies or a player gone mid-use: the mount
    // stays and answers ENOTCONN ("Transport endpoint is not connected") until it is taken down.
    void vanish();
    // The counts so far; none when the player no longer runs.
    std::optional<Counts> counts();
    // Takes the mount down and stops the process now rather than with the object; why the mount
    // is still there, empty when it is gone.
    std::string unmount();

private:
    std::string file(const char* name) const { return state_ + "/" + name; }
    bool mounted() const;
    std::string log() const;

    std::string mountPoint_;
    std::string canonicalMountPoint_;  // as /proc/self/mountinfo shows it
    std::string state_;                // the control, counts and log files
    std::string failure_;
    ChildProcess process_;  // the script's
    int watch_ = -1;  // the pipe end whose closing takes the mount down
    bool madeMountPoint_ = false;
    unsigned serial_ = 0;
};

} // namespace testing_support
