// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PlayerCatalogue.h"

#include <cstdint>
#include <optional>

namespace recovery {

// What the player shows of one song, and what its copy keeps of it: the catalogue's figures
// with the plays, skips and rating made on the player since its last sync added in, as the
// player itself shows them. Times are Unix seconds in UTC.
struct SongFigures {
    // The plays and skips made since the last sync, and their times and rating where the
    // player noted them (its Play Counts file; Unix seconds, UTC; the rating 0 to 100).
    struct Unsynced {
        std::uint32_t plays = 0;
        std::uint32_t skips = 0;
        std::optional<std::int64_t> lastPlayed;
        std::optional<std::int64_t> lastSkipped;
        std::optional<std::uint8_t> rating;
    };

    unsigned stars = 0;  // 0 to 5
    std::uint64_t plays = 0;
    std::uint64_t skips = 0;
    std::optional<std::int64_t> lastPlayed;
    std::optional<std::int64_t> added;

    bool operator==(const SongFigures&) const = default;

    // The figures of `track`, with `unsynced` added in where the player has such plays. A
    // rating since the sync replaces the catalogue's; a last play since the sync is the later.
    static SongFigures of(const PlayerCatalogue::Track& track, const Unsynced* unsynced = nullptr);
    // The stars of a rating 0 to 100 (20 a star), a rating between two steps to the nearer.
    static unsigned starsOf(unsigned rating);
    // The Unix time of a time of the player's catalogue, seconds since 1904-01-01; none for 0,
    // never. The player keeps its local time and no zone: the time is read as UTC, as the Play
    // Counts file's are, so that a play at 21:15 on the player reads 21:15 wherever it is shown.
    static std::optional<std::int64_t> utcOfPlayerTime(std::uint32_t playerTime);
};

} // namespace recovery
