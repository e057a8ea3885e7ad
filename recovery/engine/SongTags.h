// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace recovery {

// The text and numbers of a song's tags that its recovered name and folder are made from, in
// UTF-8 as the tag library decoded it. Empty text, or 0, means the tag has no such field.
struct SongTags {
    std::string artist;
    std::string title;
    std::string album;
    std::string albumArtist;
    unsigned track = 0;
    unsigned disc = 0;
    unsigned discs = 0;  // the album's number of discs

    bool operator==(const SongTags&) const = default;
};

} // namespace recovery
