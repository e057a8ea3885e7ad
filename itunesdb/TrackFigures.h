// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

namespace itunesdb {

// The figures of one track that its dictionary does not carry in full: what the player counted
// and showed of it (rating, plays, skips, times) and the numbers and texts a library lists. A
// field the track header ends before is zero (or empty). Times are the player's own: seconds
// since 1904-01-01 in the player's local time, 0 for never.
struct TrackFigures {
    std::uint8_t rating = 0;  // 0 to 100, 20 a star
    std::uint32_t plays = 0;
    std::uint32_t skips = 0;
    std::uint32_t lastPlayed = 0;
    std::uint32_t lastSkipped = 0;
    std::uint32_t added = 0;
    std::uint32_t trackNumber = 0;
    std::uint32_t trackCount = 0;
    std::uint32_t discNumber = 0;
    std::uint32_t discCount = 0;
    std::uint32_t year = 0;
    std::string albumArtist;

    bool operator==(const TrackFigures&) const = default;
};

} // namespace itunesdb
