// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PlistValue.h"
#include "RecordCursor.h"
#include "TrackDecoder.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace platform {
class FileHandle;
}

namespace itunesdb {

// Walks the track records of an open database, one per nextObject, in file order, and turns each
// into a track dictionary: the numbers of the track header and the texts of the track's string
// records. Holds its share of the file handle for its whole life, so it outlives its parser.
// One pass; not thread-safe.
class iTunesDBSongEnumerator {
public:
    // An enumerator over the track records from `offset`; done at once unless a track record
    // stands there.
    static std::shared_ptr<iTunesDBSongEnumerator> initWithHandle(std::shared_ptr<platform::FileHandle> file,
                                                                  std::uint64_t offset);

    // The current track's dictionary, moving on to the next track; none once the tracks are
    // exhausted. Throws BadFileFormat for a track header of fewer than 60 bytes, and then stays
    // on that track.
    std::optional<platform::PlistValue> nextObject();
    // The figures of the track that nextObject gave last, valid until it is called again.
    const TrackFigures& figures() const { return decoder_.figures(); }

private:
    iTunesDBSongEnumerator(std::shared_ptr<platform::FileHandle> file, std::uint64_t offset);

    std::shared_ptr<platform::FileHandle> file_;
    RecordCursor cursor_;
    bool done_ = false;
    TrackDecoder decoder_;
};

} // namespace itunesdb
