// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: any bytes as an iTunesDB file must give results or "Bad File Format", never a
// crash, a hang or an allocation larger than the file; and the batches decoded on the caller's
// thread must give exactly what the enumerators give (the same document), with the same failure
// at the same place. So must the batches decoded on two threads, and the look-up by identifier
// find the walk's track, for every input of up to 64 KiB and for one in sixteen of the larger
// ones (chosen by their bytes, so that an input found is checked again the same way): under the
// fuzzer's instrumentation two threads decoding side by side cost several times what one does,
// and a small input already fills their ring many times over.
#include "BadFileFormat.h"
#include "FileHandle.h"
#include "PlaylistDecoder.h"
#include "RecordBatchDecoder.h"
#include "Records.h"
#include "TrackDecoder.h"
#include "iTunesDBParser.h"
#include "iTunesDBSongEnumerator.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <unistd.h>

namespace {

constexpr std::size_t thoroughWhole = 64 * 1024;
constexpr std::size_t thoroughOneIn = 16;

const std::string& inputPath()
{
    static const std::string path = "/tmp/reader-fuzz-" + std::to_string(::getpid()) + ".db";
    return path;
}

// The records decoded, and whether a Bad File Format ended them.
struct Walk {
    platform::PlistValue::Array records;
    bool badFormat = false;
};

// Whether two values make the same document: as equal values are, and each dictionary's entries
// in the same order as well.
bool sameDocument(const platform::PlistValue& a, const platform::PlistValue& b)
{
    if (a.isDictionary() && b.isDictionary()) {
        const platform::PlistValue::Dictionary& left = a.entries();
        const platform::PlistValue::Dictionary& right = b.entries();
        return left.size() == right.size() && std::equal(left.begin(), left.end(), right.begin(), [](const auto& l, const auto& r) {
                   return l.key == r.key && sameDocument(l.value, r.value);
               });
    }
    if (a.isArray() && b.isArray())
        return std::equal(a.array().begin(), a.array().end(), b.array().begin(), b.array().end(), sameDocument);
    return !a.isDictionary() && !b.isDictionary() && !a.isArray() && !b.isArray() && a == b;
}

// Decodes the records in batches and aborts unless they are `expected`, with its failure.
void compareBatches(const std::string& path, std::uint64_t offset, bool playlists, unsigned threads, std::size_t perBatch,
                    const Walk& expected)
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
    std::size_t taken = 0;
    bool badFormat = false;
    try {
        itunesdb::RecordBatchDecoder::decode(
            *file, {offset, playlists ? itunesdb::tags::playlist : itunesdb::tags::track, threads, perBatch}, makeDecode,
            // Each batch is handed on with what was prepared for it.
            [](itunesdb::RecordBatchDecoder::Batch& batch) { batch.noteEnds.assign(1, batch.records.size()); },
            [&](itunesdb::RecordBatchDecoder::Batch& batch) {
                if (batch.noteEnds.size() != 1 || batch.noteEnds[0] != batch.records.size())
                    std::abort();
                for (const platform::PlistValue& record : batch.records)
                    if (taken == expected.records.size() || !sameDocument(record, expected.records[taken++]))
                        std::abort();
            });
    } catch (const itunesdb::BadFileFormat&) {
        badFormat = true;
    }
    if (taken != expected.records.size() || badFormat != expected.badFormat)
        std::abort();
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
        while (auto track = enumerator->nextObject())
            songs.records.push_back(std::move(*track));
    } catch (const itunesdb::BadFileFormat&) {
        songs.badFormat = true;
    }
    const Walk playlists{parser->allPlaylists()};

    const std::size_t perBatch = size == 0 ? 1 : 1 + data[0] % 4;
    compareBatches(inputPath(), parser->firstSongOffset(), false, 0, perBatch, songs);
    compareBatches(inputPath(), parser->firstPlaylistOffset(), true, 0, perBatch, playlists);
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (size > thoroughWhole && std::hash<std::string_view>{}(bytes) % thoroughOneIn != 0)
        return 0;
    compareBatches(inputPath(), parser->firstSongOffset(), false, 2, perBatch, songs);
    compareBatches(inputPath(), parser->firstPlaylistOffset(), true, 2, perBatch, playlists);

    // The look-up by identifier finds the first track of the walk that has it.
    const std::uint32_t identifier = size >= 4 ? data[size - 1] | data[size - 2] << 8 : 0;
    const auto same = [&](const platform::PlistValue& track) {
        const platform::PlistValue* value = track.find("identifier");
        return value != nullptr && value->integer() == identifier;
    };
    const auto expected = std::find_if(songs.records.begin(), songs.records.end(), same);
    std::optional<platform::PlistValue> found;
    try {
        found = itunesdb::iTunesDBParser::initWithPath(inputPath())->songWithIdentifier(identifier);
    } catch (const itunesdb::BadFileFormat&) {
        if (expected != songs.records.end() || !songs.badFormat)
            std::abort();
        return 0;
    }
    if (expected == songs.records.end() ? found.has_value() : !found || !sameDocument(*found, *expected))
        std::abort();
    return 0;
}
