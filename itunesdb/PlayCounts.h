// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace itunesdb {

// The player's `Play Counts` file: what was played, skipped and rated on the player since its
// last sync, one entry for each track of the catalogue in the order of its track records. The
// next sync merges it into the catalogue and wipes it, so until then these plays exist here alone.
//
// The file opens with a header ("mhdp", header length, entry length, entry count, little-endian
// words); the entries follow the header, each of the entry length. Older players write shorter
// entries: 12 bytes (play count, last played, bookmark), 16 (and the rating), 20 (and a word of
// unknown use), 28 (and skip count, last skipped); a field the entry length does not reach has no
// value, and bytes past the last field known are passed over.
class PlayCounts {
public:
    struct Entry {
        std::uint32_t plays = 0;
        std::uint32_t skips = 0;
        // Unix seconds. The player writes seconds since 1904 in its own local time and no zone;
        // they are read as UTC, as the catalogue's and the file systems' times are, so that a
        // play at 21:15 on the player reads 21:15 wherever it is shown. None for a zero word.
        std::optional<std::int64_t> lastPlayed;
        std::optional<std::int64_t> lastSkipped;
        // 0 to 100, twenty for each star, as the catalogue's rating byte; none where the entry is
        // too short to hold it, the word is 0 (not rated on the player) or above 100.
        std::optional<std::uint8_t> rating;

        friend bool operator==(const Entry&, const Entry&) = default;
    };

    // Seconds from 1904-01-01 to 1970-01-01.
    static constexpr std::int64_t macEpochOffset = 2082844800;
    // The shortest entry: play count, last played and bookmark.
    static constexpr std::uint32_t shortestEntry = 12;
    // The header's four words.
    static constexpr std::uint32_t shortestHeader = 16;

    PlayCounts() = default;

    // The entries of the whole file `bytes`. Throws BadFileFormat unless the file opens with
    // "mhdp", its header length is 16 or more and lies inside the file, its entry length is 12 or
    // more and the file holds every entry that the count says after the header. Allocates no
    // more than the file's size warrants.
    static PlayCounts read(std::span<const std::byte> bytes);

    // Index i is the catalogue's i-th track record.
    const std::vector<Entry>& entries() const { return entries_; }
    // The plays of every entry, added up: those not yet in the catalogue.
    std::uint64_t unsyncedPlays() const;

private:
    std::vector<Entry> entries_;
};

} // namespace itunesdb
