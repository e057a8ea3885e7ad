// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "MachineFiles.h"
#include "PlayerFile.h"
#include "Status.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace recovery {

// The copy of a song off a player that may be dying, read as a rescue reads: the easy data
// first, then the rest down to the sector, so that every byte that still reads is kept. What
// stays unreadable is zeros in the copy.
class RescueCopy {
public:
    // A range of the file's bytes.
    struct Range {
        std::uint64_t offset = 0;
        std::uint64_t length = 0;
        bool operator==(const Range&) const = default;
    };
    struct Result {
        platform::Status status;      // a failure: nothing could be read, the player is gone, or writing failed
        std::vector<Range> unreadable;  // in order, none touching another
        std::uint64_t size = 0;         // the bytes the copy holds

        std::uint64_t unreadableBytes() const;
    };

    // The first pass skips on past a failing read by this much, doubling while reads keep
    // failing, up to `mostSkip`; the first good read brings it back.
    static constexpr std::uint64_t firstSkip = std::uint64_t{64} << 10;
    static constexpr std::uint64_t mostSkip = std::uint64_t{4} << 20;
    static constexpr std::uint64_t sector = 512;
    // A piece that fails again in the second pass is read in parts of this many bytes before a
    // part that fails is read sector by sector: an isolated bad sector then costs a few dozen
    // reads rather than one for every sector of its piece, and a disk of 4096-byte physical
    // sectors fails whole parts.
    static constexpr std::uint64_t part = 8 * sector;
    // How often the second pass reads a sector before it counts as unreadable.
    static constexpr int triesOfASector = 3;

    // Copies the bytes of `song` from `from` up to `size` (its size when listed; a file that
    // grew is copied as listed, one that shrank as far as it reaches) into `out` at the same
    // offsets. First pass: every piece in order, a failing one marked and skipped, never
    // retried. Second pass, at the song's end (so that each song is complete, and named, before
    // the next is read, and no marked range outlives its song's copy): the marked ranges again in
    // pieces, a piece that fails in parts, and a part that fails sector by sector, each sector up
    // to `triesOfASector` times.
    // `progress`, where given, hears of each piece of the first pass, read or skipped. Fails
    // (status) when a write fails, when a read says that the player is gone, or when not one
    // byte of a file that has some could be read, as a file that cannot be read at all.
    static Result copy(const player::PlayerFile& song, std::uint64_t from, std::uint64_t size, int out,
                       std::string_view shownName, const platform::MachineFiles::CopyProgress& progress = {});
    // The ranges of a copy of `song` (up to `size`) whose bytes were read but from a guessed place
    // (PlayerFile::doubtfulRanges), but for those in `unreadable` (zeros in the copy): such a copy
    // is damaged, though every byte read.
    static std::vector<Range> doubtfulOf(const player::PlayerFile& song, std::uint64_t size,
                                         const std::vector<Range>& unreadable);
    static std::uint64_t bytesOf(const std::vector<Range>& ranges);
    // Ranges the same way from `ranges` only (a re-run's second look at a damaged copy), into `out`.
    static Result reread(const player::PlayerFile& song, const std::vector<Range>& ranges, std::uint64_t size, int out,
                         std::string_view shownName);
};

} // namespace recovery
