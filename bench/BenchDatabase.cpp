// SPDX-License-Identifier: GPL-3.0-or-later
#include "BenchDatabase.h"

#include "DatabaseWriter.h"
#include "TrackLocation.h"

#include <cstdio>
#include <random>

namespace bench {

// Fills a database in memory and returns it serialized. Tracks come first, because the master
// playlist is made from the finished track list and the other playlists draw their items from the
// tracks' identifiers. Every random value comes from one generator with a fixed seed, so one build
// gives the same bytes for the same arguments, and an added or moved draw changes the values after
// it.
std::string largeDatabase(unsigned tracks, unsigned playlists, unsigned itemsPerPlaylist)
{
    using namespace dbwriter;
    std::mt19937 random(20261218);
    // The remainder keeps results in 0 to n - 1, so n must not be zero.
    const auto pick = [&](unsigned n) { return static_cast<unsigned>(random() % n); };
    static const char* const words[] = {"Love", "Night", "Blue", "River", "Light", "Dance", "Heart", "Road",
                                        "Summer", "Fire", "Rain", "Gold", "Dream", "Shadow", "Song", "Home"};
    const auto phrase = [&](unsigned count) {
        std::string text;
        for (unsigned i = 0; i < count; ++i)
            text += (i == 0 ? "" : " ") + std::string(words[pick(16)]);
        return text;
    };

    Database database;
    database.layout = ItemLayout::Nested;
    database.tracks.reserve(tracks);
    for (unsigned i = 0; i < tracks; ++i) {
        Track track;
        // Identifiers run without gaps from 1000, which lets the playlists below name a track by
        // arithmetic alone.
        track.identifier = 1000 + i;
        track.rating = static_cast<std::uint8_t>(20 * pick(6));
        track.added = 3300000000U + pick(100000000);
        track.size = 3000000 + pick(9000000);
        track.length = 120000 + pick(300000);
        track.trackNumber = 1 + pick(14);
        track.trackCount = 14;
        track.year = 1960 + pick(60);
        track.bitRate = 128 + 32 * pick(7);
        track.playCount = pick(400);
        track.lastPlayed = 3400000000U + pick(50000000);
        track.modified = 3350000000U + pick(50000000);
        char file[32];
        // Track 123 goes into F23. Two tracks of one folder can draw the same four letters, and
        // the order in which the four draws are evaluated is left to the compiler.
        std::snprintf(file, sizeof file, "F%02u/%c%c%c%c.mp3", i % 50, 'A' + pick(26), 'A' + pick(26), 'A' + pick(26),
                      'A' + pick(26));
        const std::string location = player::TrackLocation::locationOfFile(file);
        track.strings = {{1, phrase(3)},           {2, location},         {3, phrase(2)},
                         {4, "The " + phrase(2)},  {5, words[pick(16)]},  {6, "MPEG audio file"},
                         {12, phrase(2) + " Jr."}};
        database.tracks.push_back(std::move(track));
    }
    database.playlists.push_back(DatabaseWriter::masterPlaylist("Benchmark iPod", database.tracks));
    for (unsigned p = 0; p < playlists; ++p) {
        Playlist list;
        list.name = "Playlist " + std::to_string(p);
        // With 500 tracks this gives 1000 to 1499, each an existing identifier; a track may occur
        // repeatedly in one list.
        for (unsigned i = 0; i < itemsPerPlaylist; ++i)
            list.items.push_back(1000 + pick(tracks));
        database.playlists.push_back(std::move(list));
    }
    return DatabaseWriter::write(database);
}

} // namespace bench
