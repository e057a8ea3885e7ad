// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PlistValue.h"
#include "RecordBatchDecoder.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace platform {
class FileHandle;
}

namespace itunesdb {

class iTunesDBPlaylistEnumerator;
class iTunesDBSongEnumerator;

// The reader's front door: opens a database by path, finds where its track records and playlist
// records begin, and hands out enumerators over them, whole arrays, a search by track identifier
// and counts. The playlist records, which follow every track, are found on opening too, but in a
// file still being written (FileHandle::readsWhileWritten) only when first asked for, so that
// the tracks can be read before the rest has arrived. The file handle is shared with every
// enumerator made here, which go on reading after the parser is gone. One thread.
class iTunesDBParser {
public:
    // None when the file cannot be opened for reading. Nothing checks that it is a database.
    static std::unique_ptr<iTunesDBParser> initWithPath(std::string_view path);
    // A parser over a database already open (an inflated compressed database, say); none when
    // `file` is none.
    static std::unique_ptr<iTunesDBParser> initWithHandle(std::shared_ptr<platform::FileHandle> file);

    // The whole arrays and the look-up by identifier are the reader's own interface for its
    // callers; the report streams through the enumerators instead, so only tests and the
    // benchmark call them.
    // Every track still to come on the parser's one track enumerator: all of them the first
    // time, none after that. BadFileFormat and FileReadError reach the caller.
    platform::PlistValue::Array allSongs();
    // The first track still to come whose identifier is `identifier`, consuming the tracks up to
    // and including it; none when no such track follows.
    std::optional<platform::PlistValue> songWithIdentifier(std::uint32_t identifier);
    // The parser's one track enumerator, made on first use; the same one on every call.
    std::shared_ptr<iTunesDBSongEnumerator> songEnumerator();
    // Every track from the first, decoded on `threads` threads besides the caller's (none: on the
    // caller's) and handed over in order in batches of 128 (RecordBatchDecoder); no enumerator
    // moves.
    void decodeSongs(unsigned threads, const RecordBatchDecoder::Prepare& prepare, const RecordBatchDecoder::Take& take);
    // The same for every playlist from the first, one to a batch.
    void decodePlaylists(unsigned threads, const RecordBatchDecoder::Prepare& prepare, const RecordBatchDecoder::Take& take);
    // Every playlist, from the first each time.
    platform::PlistValue::Array allPlaylists();
    // A new playlist enumerator at the first playlist record.
    std::shared_ptr<iTunesDBPlaylistEnumerator> playlistEnumerator();
    // The number of consecutive track (playlist) records from the first; no enumerator moves.
    std::uint32_t countSongs();
    std::uint32_t countPlaylists();

    // The length of the database file as it stands now; no enumerator moves.
    std::uint64_t databaseLength();

    std::uint64_t firstSongOffset() const { return firstSongOffset_; }
    std::uint64_t firstPlaylistOffset() const;

private:
    explicit iTunesDBParser(std::shared_ptr<platform::FileHandle> file);
    // Sets the first track offset by walking from the root record, and the first playlist offset
    // unless the file is still being written; run once, on opening.
    void findInitialOffsets();
    std::uint64_t findFirstPlaylistOffset() const;
    std::uint32_t countFrom(std::uint64_t offset, std::uint32_t tag) const;

    std::shared_ptr<platform::FileHandle> file_;
    std::uint64_t firstSongOffset_ = 0;
    mutable std::optional<std::uint64_t> firstPlaylistOffset_;
    std::uint32_t lastSongCount_ = 0;
    std::uint32_t lastPlaylistCount_ = 0;
    std::shared_ptr<iTunesDBSongEnumerator> songEnumerator_;
};

} // namespace itunesdb
