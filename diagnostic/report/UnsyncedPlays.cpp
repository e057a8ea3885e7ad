// SPDX-License-Identifier: GPL-3.0-or-later
#include "UnsyncedPlays.h"

#include "BadFileFormat.h"
#include "PlayCounts.h"

namespace diagnostic {

// Sums up a parsed Play Counts, counting a track once however often it was played, so that entries
// with 3, 0 and 2 plays make two tracks; bytes the parser refuses leave every total at zero.
UnsyncedPlays UnsyncedPlays::count(std::span<const std::byte> playCounts)
{
    UnsyncedPlays result;
    try {
        const itunesdb::PlayCounts counts = itunesdb::PlayCounts::read(playCounts);
        result.found = Found::Counted;
        result.plays = counts.unsyncedPlays();
        result.entries = counts.entries().size();
        for (const itunesdb::PlayCounts::Entry& entry : counts.entries())
            result.tracks += entry.plays != 0 ? 1 : 0;
    } catch (const itunesdb::BadFileFormat&) {
        result.found = Found::BadFormat;
    }
    return result;
}

} // namespace diagnostic
