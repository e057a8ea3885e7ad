// SPDX-License-Identifier: GPL-3.0-or-later
// The reader alone on a database file, as a whole process: opens it, takes every track and every
// playlist, and prints how many. The reference for the report's figures.
#include "iTunesDBParser.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s ITUNESDB\n", argv[0]);
        return 2;
    }
    auto parser = itunesdb::iTunesDBParser::initWithPath(argv[1]);
    if (!parser)
        return 1;
    const auto songs = parser->allSongs();
    const auto playlists = parser->allPlaylists();
    std::printf("%zu tracks, %zu playlists\n", songs.size(), playlists.size());
    return 0;
}
