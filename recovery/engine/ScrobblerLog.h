// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PlayerCatalogue.h"
#include "SongFigures.h"

#include <cstdint>
#include <string>

namespace recovery {

// The plays made on the player since its last sync, as ".scrobbler.log": the log that portable
// players write for scrobbling and that scrobbling tools upload. Three header lines
// ("#AUDIOSCROBBLER/1.1", "#TZ/UTC", "#CLIENT/Songlift VERSION"), then one line for each song
// played since the sync, in the catalogue's order: artist, album, title, track number, length
// in seconds, "L" (listened), the Unix time of its last play and an empty MusicBrainz
// identifier, separated by tabs. The player keeps only the last time of a song's plays, so a
// song has one line, however often it was played; a song whose last play has no time gets none.
// Tabs and line breaks in the texts become spaces.
class ScrobblerLog {
public:
    static constexpr const char* fileName = ".scrobbler.log";

    explicit ScrobblerLog(std::string version);
    // Adds `track`, with the plays `unsynced` since the sync.
    void add(const PlayerCatalogue::Track& track, const SongFigures::Unsynced& unsynced);
    std::string text() const;
    // The plays of the songs with a line.
    std::uint64_t plays() const { return plays_; }
    bool empty() const { return lines_.empty(); }

private:
    std::string version_;
    std::string lines_;
    std::uint64_t plays_ = 0;
};

} // namespace recovery
