// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace bench {

// A large database laid out as a music manager writes it today: 100,000 tracks, each with title,
// location, album, artist, genre, kind and composer and realistic numbers, and 100 playlists of
// 1,000 items each (after the master playlist), items holding their string records as children.
std::string largeDatabase(unsigned tracks = 100000, unsigned playlists = 100, unsigned itemsPerPlaylist = 1000);

} // namespace bench
