// SPDX-License-Identifier: GPL-3.0-or-later
#include "UnsyncedPlays.h"

#include "BadFileFormat.h"
#include "PlayCounts.h"

namespace recovery {

// Turns the bytes of a play counts file into one record per entry, in the order of the entries,
// and gives an empty list for bytes that the reader rejects as malformed.
std::vector<SongFigures::Unsynced> UnsyncedPlays::parse(std::span<const std::byte> bytes)
{
    std::vector<SongFigures::Unsynced> out;
    try {
        const itunesdb::PlayCounts counts = itunesdb::PlayCounts::read(bytes);
        out.reserve(counts.entries().size());
        for (const itunesdb::PlayCounts::Entry& entry : counts.entries())
            out.push_back({entry.plays, entry.skips, entry.lastPlayed, entry.lastSkipped, entry.rating});
    } catch (const itunesdb::BadFileFormat&) {
        // Other exceptions, such as running out of memory, still reach the caller.
        return {};
    }
    return out;
}

std::vector<SongFigures::Unsynced> UnsyncedPlays::read(const player::PlayerFiles&)
{
    return {};
}

} // namespace recovery
