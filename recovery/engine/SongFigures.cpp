// SPDX-License-Identifier: GPL-3.0-or-later
#include "SongFigures.h"

#include <algorithm>

namespace recovery {
namespace {

// Seconds from 1904-01-01 to 1970-01-01.
constexpr std::int64_t from1904To1970 = 2082844800;

} // namespace

unsigned SongFigures::starsOf(unsigned rating)
{
    // Adding 10 before the whole division rounds to the nearer step: 49 gives 59 / 20 = 2 stars,
    // 50 gives 60 / 20 = 3. The cap holds for ratings past 100.
    return std::min(5u, (rating + 10) / 20);
}

std::optional<std::int64_t> SongFigures::utcOfPlayerTime(std::uint32_t playerTime)
{
    if (playerTime == 0)
        return std::nullopt;
    // Widened to 64 signed bits before subtracting, since a time before 1970 comes out negative.
    return static_cast<std::int64_t>(playerTime) - from1904To1970;
}

SongFigures SongFigures::of(const PlayerCatalogue::Track& track, const Unsynced* unsynced)
{
    SongFigures figures;
    figures.stars = starsOf(track.rating);
    figures.plays = track.plays;
    figures.skips = track.skips;
    figures.lastPlayed = utcOfPlayerTime(track.lastPlayed);
    figures.added = utcOfPlayerTime(track.added);
    if (unsynced) {
        figures.plays += unsynced->plays;
        figures.skips += unsynced->skips;
        // The rating is optional, so a 0 set since the sync still replaces the catalogue's and
        // clears the stars.
        if (unsynced->rating)
            figures.stars = starsOf(*unsynced->rating);
        if (unsynced->lastPlayed && (!figures.lastPlayed || *unsynced->lastPlayed > *figures.lastPlayed))
            figures.lastPlayed = unsynced->lastPlayed;
    }
    return figures;
}

} // namespace recovery
