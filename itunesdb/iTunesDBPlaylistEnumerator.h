// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PlistValue.h"
#include "PlaylistDecoder.h"
#include "RecordCursor.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace platform {
class FileHandle;
}

namespace itunesdb {

// Walks the playlist records of an open database, one per nextObject, in file order, and turns
// each into a playlist dictionary (PlaylistDecoder). Holds its share of the file handle for its
// whole life, so it outlives its parser. One pass; raises nothing of its own; not thread-safe.
class iTunesDBPlaylistEnumerator {
public:
    static std::shared_ptr<iTunesDBPlaylistEnumerator> initWithHandle(std::shared_ptr<platform::FileHandle> file,
                                                                      std::uint64_t offset);

    // The current playlist's dictionary, moving on to the next playlist; none once exhausted.
    std::optional<platform::PlistValue> nextObject();

private:
    iTunesDBPlaylistEnumerator(std::shared_ptr<platform::FileHandle> file, std::uint64_t offset);

    std::shared_ptr<platform::FileHandle> file_;
    RecordCursor cursor_;
    bool done_ = false;
    PlaylistDecoder decoder_;
};

} // namespace itunesdb
