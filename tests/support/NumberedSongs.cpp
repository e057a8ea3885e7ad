// SPDX-License-Identifier: GPL-3.0-or-later
#include "NumberedSongs.h"

namespace testing_support {

std::string NumberedSongs::database(std::uint32_t count, const std::vector<dbwriter::StringRecord>& strings)
{
    dbwriter::Database database;
    // Identifiers start at 1: a count of 3 gives "Song 1" to "Song 3", and 0 gives no tracks, only
    // the playlist.
    for (std::uint32_t identifier = 1; identifier <= count; ++identifier) {
        dbwriter::Track track;
        track.identifier = identifier;
        track.strings = {{1, "Song " + std::to_string(identifier)}};
        track.strings.insert(track.strings.end(), strings.begin(), strings.end());
        database.tracks.push_back(track);
    }
    // Built after the loop, as the playlist is made from the finished tracks.
    database.playlists = {dbwriter::DatabaseWriter::masterPlaylist("Pod", database.tracks)};
    return dbwriter::DatabaseWriter::write(database);
}

} // namespace testing_support
