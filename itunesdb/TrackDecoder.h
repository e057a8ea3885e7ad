// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PlistValue.h"
#include "RecordCursor.h"
#include "TrackFigures.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform {
class FileHandle;
}

namespace itunesdb {

// Turns one track record into its track dictionary: the numbers of the track header and the
// texts of the track's string records, which lie inside the record's extent. Its buffers are
// reused from track to track, so that one decoder serves a whole walk; one decoder per thread.
class TrackDecoder {
public:
    TrackDecoder();

    // The dictionary of the track record whose header `track` holds, reading `file`. Throws
    // BadFileFormat for a track header of fewer than 60 bytes; a failed read raises the handle's
    // FileReadError.
    platform::PlistValue decode(platform::FileHandle& file, const RecordCursor& track);
    // The same dictionary made in `track`, whose memory is reused: a dictionary decoded into
    // again and again allocates little. On a failure `track` holds part of a dictionary.
    void decodeInto(platform::FileHandle& file, const RecordCursor& track, platform::PlistValue& into);

    // The play count: byte 68 of `data` (the track header from record offset 12), 0 to 255;
    // none when `data` ends before byte 71.
    static std::optional<int> retrieveCount(std::span<const std::byte> data);
    // The figures of the track decoded last (by decode or decodeInto), valid until the next one.
    const TrackFigures& figures() const { return figures_; }
    // The figures that `rest` (a track header from record offset 12) holds.
    static TrackFigures figuresOf(std::span<const std::byte> rest);

private:
    std::vector<std::byte> header_;
    std::vector<std::byte> body_;
    std::string text_;
    // The track that decode builds; its result gets an exactly sized copy of the entries.
    platform::PlistValue entries_;
    TrackFigures figures_;
};

} // namespace itunesdb
