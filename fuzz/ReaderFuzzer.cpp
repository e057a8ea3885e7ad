// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: any bytes as an iTunesDB file must give results or "Bad File Format", never a
// crash, a hang or an allocation larger than the file; and the batches decoded on threads must
// give exactly what the enumerators give, with the same failure at the same place.
#include "BadFileFormat.h"
#include "FileHandle.h"
#include "PlaylistDecoder.h"
#include "PlistWriter.h"
#include "RecordBatchDecoder.h"
#include "Records.h"
#include "TrackDecoder.h"
#include "iTunesDBParser.h"
#include "iTunesDBSongEnumerator.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <unistd.h>

namespace {

const std::string& inputPath()
{
    static const std::string path = "/tmp/reader-fuzz-" + std::to_string(::getpid()) + ".db";
    return path;
}

// The document of the records, and whether a Bad File Format ended them.
struct Walk {
    std::string text;
    bool badFormat = false;
};

Walk batched(const std::string& path, std::uint64_t offset, bool playlists, unsigned threads, std::size_t perBatch)
{
    const auto file = platform::FileHandle::fileHandleForReadingAtPath(path);
    const std::uint64_t length = file->seekToEndOfFile();
    const itunesdb::RecordBatchDecoder::MakeDecode makeDecode = [&]() -> itunesdb::RecordBatchDecoder::Decode {
        if (playlists)
            return [decoder = std::make_shared<itunesdb::PlaylistDecoder>(length)](
                       platform::FileHandle& f, const itunesdb::RecordCursor& c, platform::PlistValue& into) { into = decoder->decode(f, c); };
        return [decoder = std::make_shared<itunesdb::TrackDecoder>()](platform::FileHandle& f, const itunesdb::RecordCursor& c,
                                                                      platform::PlistValue& into) { decoder->decodeInto(f, c, into); };
    };
    Walk walk;
    try {
        itunesdb::RecordBatchDecoder::decode(
            *file, {offset, playlists ? itunesdb::tags::playlist : itunesdb::tags::track, threads, perBatch}, makeDecode,
            [](itunesdb::RecordBatchDecoder::Batch& batch) { platform::PlistWriter::appendElements(batch.text, batch.records); },
            [&](itunesdb::RecordBatchDecoder::Batch& batch) { walk.text += batch.text; });
    } catch (const itunesdb::BadFileFormat&) {
        walk.badFormat = true;
    }
    return walk;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::FILE* file = std::fopen(inputPath().c_str(), "wb");
    if (file == nullptr)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    auto parser = itunesdb::iTunesDBParser::initWithPath(inputPath());
    if (!parser)
        return 0;
    parser->countSongs();
    parser->countPlaylists();
    Walk songs;
    try {
        // One by one, so that the tracks before a Bad File Format are kept.
        const auto enumerator = parser->songEnumerator();
        while (const auto track = enumerator->nextObject())
            platform::PlistWriter::appendElements(songs.text, {*track});
    } catch (const itunesdb::BadFileFormat&) {
        songs.badFormat = true;
    }
    Walk playlists;
    platform::PlistWriter::appendElements(playlists.text, parser->allPlaylists());

    const std::size_t perBatch = size == 0 ? 1 : 1 + data[0] % 4;
    for (const unsigned threads : {0U, 2U}) {
        const Walk batchedSongs = batched(inputPath(), parser->firstSongOffset(), false, threads, perBatch);
        const Walk batchedPlaylists = batched(inputPath(), parser->firstPlaylistOffset(), true, threads, perBatch);
        if (batchedSongs.text != songs.text || batchedSongs.badFormat != songs.badFormat || batchedPlaylists.text != playlists.text
            || batchedPlaylists.badFormat)
            std::abort();
    }

    auto again = itunesdb::iTunesDBParser::initWithPath(inputPath());
    const std::uint32_t identifier = size >= 4 ? data[size - 1] | data[size - 2] << 8 : 0;
    try {
        again->songWithIdentifier(identifier);
    } catch (const itunesdb::BadFileFormat&) {
    }
    return 0;
}
