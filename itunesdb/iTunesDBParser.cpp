// SPDX-License-Identifier: GPL-3.0-or-later
#include "iTunesDBParser.h"

#include "FileHandle.h"
#include "PlaylistDecoder.h"
#include "Records.h"
#include "TrackDecoder.h"
#include "iTunesDBPlaylistEnumerator.h"
#include "iTunesDBSongEnumerator.h"

namespace itunesdb {

using platform::PlistValue;

namespace {

// Every object still to come on `enumerator`; `expected`, the last count taken, sizes the array.
template <class Enumerator>
PlistValue::Array everyObject(Enumerator& enumerator, std::uint32_t expected)
{
    PlistValue::Array objects;
    // The count only reserves memory: it is 0 until a count has been asked for, and a wrong one
    // neither cuts the array short nor pads it.
    objects.reserve(expected);
    while (std::optional<PlistValue> object = enumerator.nextObject())
        objects.push_back(std::move(*object));
    return objects;
}

} // namespace

std::unique_ptr<iTunesDBParser> iTunesDBParser::initWithPath(std::string_view path)
{
    // A null handle from a failed open passes straight through and becomes the null parser.
    return initWithHandle(platform::FileHandle::fileHandleForReadingAtPath(path));
}

std::unique_ptr<iTunesDBParser> iTunesDBParser::initWithHandle(std::shared_ptr<platform::FileHandle> file)
{
    if (!file)
        return nullptr;
    // The constructor is private, which rules out std::make_unique.
    std::unique_ptr<iTunesDBParser> parser(new iTunesDBParser(std::move(file)));
    // The offsets are set before anyone gets the parser; if a read throws here, the parser is
    // destroyed and the exception reaches the caller.
    parser->findInitialOffsets();
    return parser;
}

iTunesDBParser::iTunesDBParser(std::shared_ptr<platform::FileHandle> file) : file_(std::move(file)) {}

void iTunesDBParser::findInitialOffsets()
{
    // Each offset is where its walk ended; whether a record of the kind stands there is for
    // the enumerators and counts to see.
    RecordCursor songs{readHeaderAt(*file_, 0), 0};
    // The results are ignored on purpose. A wrong tag does not stop the walk, while an incomplete
    // header makes the later steps stand still: for an empty file the offset stays 0, where the
    // counts find the sentinel tag and give 0.
    stepToFirstChild(*file_, songs, tags::dataSet);
    stepToFirstChild(*file_, songs, tags::trackList);
    stepToFirstChild(*file_, songs, tags::track);
    firstSongOffset_ = songs.offset;
    if (!file_->readsWhileWritten())
        firstPlaylistOffset_ = findFirstPlaylistOffset();
}

std::uint64_t iTunesDBParser::findFirstPlaylistOffset() const
{
    // The second data set lies after the first, and so after every track.
    RecordCursor playlists{readHeaderAt(*file_, 0), 0};
    stepToFirstChild(*file_, playlists, tags::dataSet);
    // Passes over the first data set by its total length, so no track is read on the way.
    stepToNextSibling(*file_, playlists, tags::dataSet);
    stepToFirstChild(*file_, playlists, tags::playlistList);
    stepToFirstChild(*file_, playlists, tags::playlist);
    return playlists.offset;
}

std::uint64_t iTunesDBParser::firstPlaylistOffset() const
{
    // The offset is found once and kept, which is why the member is mutable. If the walk throws,
    // nothing is stored and the next call walks again.
    if (!firstPlaylistOffset_)
        firstPlaylistOffset_ = findFirstPlaylistOffset();
    return *firstPlaylistOffset_;
}

std::shared_ptr<iTunesDBSongEnumerator> iTunesDBParser::songEnumerator()
{
    // One enumerator is shared by allSongs, songWithIdentifier and outside callers, so what one of
    // them takes is gone for the others.
    if (!songEnumerator_)
        songEnumerator_ = iTunesDBSongEnumerator::initWithHandle(file_, firstSongOffset_);
    return songEnumerator_;
}

std::shared_ptr<iTunesDBPlaylistEnumerator> iTunesDBParser::playlistEnumerator()
{
    // Each call starts afresh, unlike songEnumerator, so allPlaylists can be called repeatedly
    // with the full result.
    return iTunesDBPlaylistEnumerator::initWithHandle(file_, firstPlaylistOffset());
}

PlistValue::Array iTunesDBParser::allSongs()
{
    return everyObject(*songEnumerator(), lastSongCount_);
}

void iTunesDBParser::decodeSongs(unsigned threads, const RecordBatchDecoder::Prepare& prepare, const RecordBatchDecoder::Take& take)
{
    // Each call of makeDecode builds a new decoder, because a decoder's buffers must not be shared
    // between threads. The shared pointer lets the std::function be copied, and its copies go on
    // using the same decoder and buffers.
    const RecordBatchDecoder::MakeDecode makeDecode = [] {
        return [decoder = std::make_shared<TrackDecoder>()](platform::FileHandle& file, const RecordCursor& track,
                                                            PlistValue& into) { decoder->decodeInto(file, track, into); };
    };
    RecordBatchDecoder::decode(*file_, {firstSongOffset_, tags::track, threads, 128}, makeDecode, prepare, take);
}

std::uint64_t iTunesDBParser::databaseLength()
{
    // Finding the length moves the shared handle to the end of the file, so its position is noted
    // first and put back afterwards.
    const std::uint64_t position = file_->offsetInFile();
    const std::uint64_t length = file_->seekToEndOfFile();
    file_->seekToFileOffset(position);
    return length;
}

void iTunesDBParser::decodePlaylists(unsigned threads, const RecordBatchDecoder::Prepare& prepare,
                                     const RecordBatchDecoder::Take& take)
{
    // The length is taken once, as the enumerator takes it, and serves every thread.
    const std::uint64_t length = databaseLength();
    // The length is captured by value, so every decoder works with the same figure even if the
    // file grows meanwhile.
    const RecordBatchDecoder::MakeDecode makeDecode = [length] {
        return [decoder = std::make_shared<PlaylistDecoder>(length)](platform::FileHandle& file, const RecordCursor& playlist,
                                                                     PlistValue& into) { into = decoder->decode(file, playlist); };
    };
    // The first playlist offset may still have to be found here, by a walk on the caller's thread
    // before any decoding starts.
    RecordBatchDecoder::decode(*file_, {firstPlaylistOffset(), tags::playlist, threads, 1}, makeDecode, prepare, take);
}

PlistValue::Array iTunesDBParser::allPlaylists()
{
    return everyObject(*playlistEnumerator(), lastPlaylistCount_);
}

std::optional<PlistValue> iTunesDBParser::songWithIdentifier(std::uint32_t identifier)
{
    const auto enumerator = songEnumerator();
    // The search never goes back: a miss uses up all remaining tracks, and a later search cannot
    // find a track already passed, even one that an earlier call returned.
    while (std::optional<PlistValue> song = enumerator->nextObject()) {
        const PlistValue* value = song->find("identifier");
        // A song without an identifier entry is passed over; find gives null for it.
        if (value != nullptr && value->integer() == identifier)
            return song;
    }
    return std::nullopt;
}

std::uint32_t iTunesDBParser::countFrom(std::uint64_t offset, std::uint32_t tag) const
{
    // The cursor is local and every step seeks first, so counting depends on no earlier position
    // of the handle.
    RecordCursor cursor{readHeaderAt(*file_, offset), offset};
    if (tagOfHeader(cursor.header) != tag)
        return 0;
    // The first record has just been checked, so the count starts at 1. With three tracks in a
    // row, two steps succeed and the third fails, giving 3. Only headers are read, so a record
    // with a malformed body still counts.
    std::uint32_t count = 1;
    while (stepToNextSibling(*file_, cursor, tag))
        ++count;
    return count;
}

std::uint32_t iTunesDBParser::countSongs()
{
    // The count is also kept, so that a later allSongs can reserve its array in one go.
    lastSongCount_ = countFrom(firstSongOffset_, tags::track);
    return lastSongCount_;
}

std::uint32_t iTunesDBParser::countPlaylists()
{
    lastPlaylistCount_ = countFrom(firstPlaylistOffset(), tags::playlist);
    return lastPlaylistCount_;
}

} // namespace itunesdb
