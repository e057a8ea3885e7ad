// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A small database and the report Tracebox writes on it, for the tests of the report and of the
// program that writes it.
#include "DatabaseWriter.h"
#include "PlayerLayout.h"
#include "Sandbox.h"
#include "TempTree.h"
#include "TrackLocation.h"

#include <cstdint>
#include <string>

namespace diagnostic::samples {

// Two tracks, "Song 5" and "Song 6", in the master playlist "Pod": a database that the program's
// tests need only to be there.
inline dbwriter::Database twoSongs()
{
    dbwriter::Database database;
    for (std::uint32_t identifier : {5U, 6U}) {
        dbwriter::Track track;
        track.identifier = identifier;
        track.strings = {{1, "Song " + std::to_string(identifier)}};
        database.tracks.push_back(track);
    }
    database.playlists = {dbwriter::DatabaseWriter::masterPlaylist("Pod", database.tracks)};
    return database;
}

// Two tracks and two playlists whose decoded form the tests spell out.
inline dbwriter::Database smallLibrary()
{
    dbwriter::Database database;
    dbwriter::Track first;
    first.identifier = 7;
    first.rating = 40;
    first.size = 1234;
    first.length = 5000;
    first.playCount = 300;
    first.strings = {{1, "Caf\xC3\xA9 & <Bar>"}, {2, player::TrackLocation::locationOfFile("F00/AAAA.mp3")}};
    dbwriter::Track second;
    second.identifier = 9;
    second.year = 1999;
    database.tracks = {first, second};
    database.playlists = {dbwriter::DatabaseWriter::masterPlaylist("Pod", database.tracks),
                          dbwriter::Playlist{"Mix", 1, 0, {}, {}, {9, 7, 9}}};
    return database;
}

// The report's Songs and Playlist on smallLibrary(), as JSON.
inline const std::string smallSongs =
    "[{\"identifier\": 7, \"l\": 5000, \"lp\": 0, \"p\": \"" + player::TrackLocation::locationOfFile("F00/AAAA.mp3")
    + "\", \"pc\": 44, \"r\": 2, "
    "\"s\": 1234, \"t\": \"Caf\\u00e9 & <Bar>\"}, {\"identifier\": 9, \"l\": 0, \"lp\": 0, \"pc\": 0, \"s\": 0, \"y\": 1999}]";
inline constexpr const char* smallPlaylists =
    "[{\"listindex\": 1, \"name\": \"Pod\", \"songs\": [7, 9], \"type\": 1}, {\"name\": \"Mix\", \"songs\": [9, 7, 9], \"type\": 1}]";
// The DebugList of a report whose every step passed.
inline constexpr const char* fullLog =
    "[\"passed volumes\", \"passed database\", \"passed database init\", \"songs passed\", \"playlist passed\", \"device passed\", \"checks passed\"]";

// The path in the sandbox `tree` of the player `name`'s file `file`, a path below the top of its
// volume (player::PlayerLayout).
inline std::string onPlayer(const std::string& name, std::string_view file) { return "Volumes/" + name + "/" + std::string(file); }
inline std::string onPlayer(const std::string& name, player::PlayerLayout::ControlFile file)
{
    return onPlayer(name, player::PlayerLayout::pathOf(file));
}

// Makes the player `name` in the sandbox `tree`, its music folder empty, with `database` for
// its iTunesDB unless it is empty.
inline void addPlayer(const testing_support::TempTree& tree, const std::string& name, const std::string& database)
{
    tree.makeFolder(onPlayer(name, player::PlayerLayout::musicFolder));
    if (!database.empty())
        tree.write(onPlayer(name, player::PlayerLayout::ControlFile::Database), database);
}

inline void addPlayer(const testing_support::Sandbox& sandbox, const std::string& name, const std::string& database)
{
    addPlayer(sandbox.tree(), name, database);
}

} // namespace diagnostic::samples
