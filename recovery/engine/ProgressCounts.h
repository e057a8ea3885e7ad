// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace recovery {

// Where a recovery stands, in the files of its copy list and their bytes. A file counts with the
// size the listing found for it; a link or anything else that is no regular file counts no bytes.
struct ProgressCounts {
    std::uint64_t files = 0;          // the length of the copy list
    std::uint64_t filesInFolder = 0;  // copied, or already there
    std::uint64_t bytes = 0;          // the sizes of the listed files, summed
    // The bytes of the files in the folder, and those of the copy under way written so far.
    std::uint64_t bytesInFolder = 0;
    // The bytes of the files dealt with, whatever became of them, and those of the copy under way
    // written so far: the work done, against `bytes`.
    std::uint64_t bytesDone = 0;
    // The song whose damaged part is being read now, its name on the player ("KEMU.mp3"): from its
    // first read that failed on a player that still answers until the reading has passed every
    // part that failed, or the song is dealt with. Empty otherwise.
    std::string damagedSong;
    // The player stopped answering: the copy waits for it to answer again.
    bool waitingForPlayer = false;
    // The time the copy spent on damaged parts and waiting for the player, in milliseconds, the
    // waits under way left out: no part of the pace of the copy.
    std::uint64_t waitedMilliseconds = 0;
    bool operator==(const ProgressCounts&) const = default;

    // A copy waits while a damaged part is read or the player is waited for.
    bool waiting() const { return waitingForPlayer || !damagedSong.empty(); }

    // The copy must have run this long, its waits left out, before it gives an estimate.
    static constexpr std::uint64_t estimateAfterMilliseconds = 3000;
    // The time left, in milliseconds, when the copy has run `elapsed` milliseconds since its first
    // counts: the bytes left at the pace of the bytes done in the time that was not waited. None
    // while the copy waits, before it has run long enough, and when nothing or everything is done.
    std::optional<std::uint64_t> millisecondsLeft(std::uint64_t elapsed) const;
};

} // namespace recovery
