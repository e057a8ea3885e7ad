// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace recovery {

// The text of a song's tags that its recovered name is made from, in UTF-8 as the tag library
// decoded it. Empty means the tag has no such field.
struct SongTags {
    std::string artist;
    std::string title;

    bool operator==(const SongTags&) const = default;
};

} // namespace recovery
