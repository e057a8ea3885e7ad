// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PlistValue.h"
#include "RecordCursor.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace platform {
class FileHandle;
}

namespace itunesdb {

// Walks the playlist records of an open database, one per nextObject, in file order, and turns
// each into a playlist dictionary: its list index, the type and text of its first child (the
// name), and the track identifiers of its items. Items are found both where they follow the
// string records as siblings and where each item holds its string record as a child. Holds its
// share of the file handle for its whole life, so it outlives its parser. One pass; raises
// nothing of its own; not thread-safe.
class iTunesDBPlaylistEnumerator {
public:
    static std::shared_ptr<iTunesDBPlaylistEnumerator> initWithHandle(std::shared_ptr<platform::FileHandle> file,
                                                                      std::uint64_t offset);

    // The current playlist's dictionary, moving on to the next playlist; none once exhausted.
    std::optional<platform::PlistValue> nextObject();

private:
    iTunesDBPlaylistEnumerator(std::shared_ptr<platform::FileHandle> file, std::uint64_t offset);
    // The items from the second child on, inside the playlist's extent that ends at `end`.
    platform::PlistValue::Array itemsFrom(RecordCursor& cursor, std::uint64_t end);

    std::shared_ptr<platform::FileHandle> file_;
    RecordCursor cursor_;
    std::uint64_t length_ = 0;  // the end of the file, taken once
    bool done_ = false;
    std::vector<std::byte> bytes_;  // the record being read, its memory reused
};

} // namespace itunesdb
