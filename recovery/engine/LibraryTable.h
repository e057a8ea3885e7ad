// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PlayerCatalogue.h"
#include "SongFigures.h"

#include <map>
#include <string>

namespace recovery {

// The songs of the output folder as a table, "Library.csv", for spreadsheets, media servers and
// scripts: CSV as RFC 4180 has it (fields separated by commas, quoted where they hold a comma,
// a quote or a line break, a quote doubled inside; lines ended by CR LF), in UTF-8, with a
// header row. One row per file of the folder, in byte order of the names, so that the same
// songs always give the same bytes: its name there, title, artist, album, album artist, genre,
// year, track and disc numbers, length in seconds, rating in stars, plays, skips, and the times
// last played and added in ISO 8601, UTC. A field the player's catalogue does not know is empty.
class LibraryTable {
public:
    static constexpr const char* fileName = "Library.csv";

    // The song under `name` in the folder; `track` is its catalogue's entry, none where the
    // catalogue has none, and `figures` what the player counted of it. A name given again
    // keeps its first row.
    void add(const std::string& name, const PlayerCatalogue::Track* track, const SongFigures& figures);
    std::string text() const;
    bool empty() const { return rows_.empty(); }

    // `field` as a CSV field: quoted where it must be, and a byte that is no UTF-8 as U+FFFD.
    static std::string field(const std::string& text);

private:
    std::map<std::string, std::string> rows_;  // by the file's name, the row without its line end
};

} // namespace recovery
