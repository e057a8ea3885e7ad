// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PlayerCatalogue.h"
#include "SongFigures.h"

#include <string>
#include <string_view>
#include <vector>

namespace recovery {

// The songs of the output folder as a table, "Library.csv", for spreadsheets, media servers and
// scripts: CSV as RFC 4180 has it (fields separated by commas, quoted where they hold a comma,
// a quote or a line break, a quote doubled inside; lines ended by CR LF), in UTF-8, with a
// header row. One row per file of the folder, in byte order of the names, so that the same
// songs always give the same bytes: its name there, title, artist, album, album artist, genre,
// year, track and disc numbers, length in seconds, rating in stars, plays, skips, and the times
// last played and added in ISO 8601, UTC. A field the player's catalogue does not know is empty.
// The rows are kept as given and rendered by `text`, so that a song costs the copy little more
// than its name.
class LibraryTable {
public:
    static constexpr const char* fileName = "Library.csv";

    // The song under `name` in the folder; `track` is its catalogue's entry, none where the
    // catalogue has none, and must outlive the table; `figures` is what the player counted of
    // it. A name given again keeps its first row.
    void add(const std::string& name, const PlayerCatalogue::Track* track, const SongFigures& figures);
    std::string text() const;
    bool empty() const { return rows_.empty(); }

    // `field` as a CSV field: quoted where it must be, and a byte that is no UTF-8 as U+FFFD.
    static std::string field(const std::string& text);
    // "2024-03-01T12:00:00Z" for a Unix time, as RatingTags::isoTime gives it.
    static std::string time(std::int64_t unixTime);

private:
    struct Row {
        std::string name;
        const PlayerCatalogue::Track* track;
        SongFigures figures;
    };

    static void appendField(std::string& out, std::string_view text);
    static void appendRow(std::string& out, const Row& row);

    std::vector<Row> rows_;  // in the order given
};

} // namespace recovery
