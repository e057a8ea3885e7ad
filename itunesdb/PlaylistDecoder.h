// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PlistValue.h"
#include "RecordCursor.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {
class FileHandle;
}

namespace itunesdb {

// Turns one playlist record into its playlist dictionary: its list index, the type and text of
// its first child (the name), and the track identifiers of its items. Items are found both where
// they follow the string records as siblings and where each item holds its string record as a
// child. Raises nothing of its own; a failed read raises the handle's FileReadError. Its buffer
// is reused from playlist to playlist; one decoder per thread.
class PlaylistDecoder {
public:
    // `fileLength` is the length of the file read, taken once: no item is read at its end.
    explicit PlaylistDecoder(std::uint64_t fileLength) : length_(fileLength) {}

    // The dictionary of the playlist record whose header `playlist` holds, reading `file`.
    platform::PlistValue decode(platform::FileHandle& file, const RecordCursor& playlist);

private:
    // The items from the second child on, inside the playlist's extent that ends at `end`.
    platform::PlistValue::Array itemsFrom(platform::FileHandle& file, RecordCursor& cursor, std::uint64_t end);

    std::uint64_t length_;
    std::vector<std::byte> bytes_;  // the record being read
};

} // namespace itunesdb
