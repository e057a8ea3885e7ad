// SPDX-License-Identifier: GPL-3.0-or-later
#include "BadFileFormat.h"
#include "DatabaseFile.h"
#include "PlistText.h"
#include "PlistWriter.h"
#include "ProcessThreads.h"
#include "RecordBatchDecoder.h"
#include "TrackLocation.h"
#include "WorkerThreads.h"
#include "iTunesDBPlaylistEnumerator.h"
#include "iTunesDBSongEnumerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace itunesdb {
namespace {

using dbwriter::Database;
using dbwriter::DatabaseWriter;
using dbwriter::Playlist;
using dbwriter::Track;
using testing_support::DatabaseFile;
using testing_support::render;

// What a walk gave: each record rendered, and the failure that ended it ("" for none).
struct Walk {
    // Records gathered before a failure stay here, so comparing two walks checks both how far they
    // came and how they ended.
    std::vector<std::string> records;
    std::string failure;

    friend bool operator==(const Walk&, const Walk&) = default;
};

// `thrown` must not be null; the callers pass the current exception from inside a handler. What is
// neither BadFileFormat nor a std::exception leaves this function again.
std::string failureOf(const std::exception_ptr& thrown)
{
    try {
        std::rethrow_exception(thrown);
    } catch (const BadFileFormat&) {
        // A fixed name in place of what(), so that the tests can tell a format failure from the
        // messages they throw themselves.
        return "BadFileFormat";
    } catch (const std::exception& failure) {
        return failure.what();
    }
}

template <class Enumerator>
Walk enumerated(Enumerator& enumerator)
{
    Walk walk;
    try {
        // Each record becomes text straight away, so the walk can outlive the enumerator and the
        // parser it came from.
        while (const auto record = enumerator.nextObject())
            walk.records.push_back(render(*record));
    } catch (...) {
        walk.failure = failureOf(std::current_exception());
    }
    return walk;
}

// The tracks or playlists of `file` as the batches give them; every batch's text must be the
// document's text of its records.
Walk batched(const DatabaseFile& file, bool playlists, unsigned threads, std::size_t perBatch = 256,
             std::size_t failingBatch = SIZE_MAX)
{
    // Goes to RecordBatchDecoder directly and not through the parser's decodeSongs, because the
    // tests need to choose the size of a batch.
    const auto parser = file.parser();
    const auto handle = file.handle();
    const std::uint64_t length = std::filesystem::file_size(file.path());
    // Each call makes a decoder of its own, so two functions made here share no decoder state. The
    // shared_ptr lets copies of one function keep using the same decoder.
    const RecordBatchDecoder::MakeDecode makeDecode = [&]() -> RecordBatchDecoder::Decode {
        if (playlists)
            return [decoder = std::make_shared<PlaylistDecoder>(length)](platform::FileHandle& f, const RecordCursor& c,
                                                                         platform::PlistValue& into) { into = decoder->decode(f, c); };
        return [decoder = std::make_shared<TrackDecoder>()](platform::FileHandle& f, const RecordCursor& c,
                                                            platform::PlistValue& into) { decoder->decodeInto(f, c, into); };
    };
    // Atomic because batches may be prepared on several threads at once.
    std::atomic<std::size_t> prepared{0};
    const RecordBatchDecoder::Prepare prepare = [&](RecordBatchDecoder::Batch& batch) {
        // The count starts at 0, so a `failingBatch` of 3 fails the fourth batch to be prepared,
        // which on several threads need not be the fourth in the file. The default SIZE_MAX is
        // never reached.
        if (prepared++ == failingBatch)
            throw std::runtime_error("prepare failed");
        platform::PlistWriter::appendElements(batch.text, batch.records);
    };
    Walk walk;
    const RecordBatchDecoder::Run run{playlists ? parser->firstPlaylistOffset() : parser->firstSongOffset(),
                                      playlists ? tags::playlist : tags::track, threads, perBatch};
    try {
        // The text was made in `prepare`, perhaps on another thread; here it is made again from
        // the records as they arrive, so a text that went with another batch's records would be
        // noticed.
        RecordBatchDecoder::decode(*handle, run, makeDecode, prepare, [&](RecordBatchDecoder::Batch& batch) {
            std::string expected;
            platform::PlistWriter::appendElements(expected, batch.records);
            EXPECT_TRUE(batch.text == expected) << "the batch's text is that of its records";
            // An upper bound only, as the last batch may be smaller: 1500 tracks in batches of 7
            // leave 2 for the end.
            EXPECT_LE(batch.records.size(), perBatch);
            for (const auto& record : batch.records)
                walk.records.push_back(render(record));
        });
    } catch (...) {
        // The records of the batches taken before the failure stay in the walk.
        walk.failure = failureOf(std::current_exception());
    }
    return walk;
}

// The fields vary with `i`, so that records swapped or repeated by the threads render differently
// from the ones expected. The same number of tracks gives the same database each time.
Database library(std::uint32_t tracks)
{
    Database database;
    for (std::uint32_t i = 0; i < tracks; ++i) {
        // Identifiers start at 100, and the playlists below name their items by the same 100 + i.
        Track track{.identifier = 100 + i, .rating = static_cast<std::uint8_t>(20 * (i % 6)), .size = 1000 * i,
                    .length = 2000 + i, .playCount = i % 300};
        track.strings = {{1, "Title " + std::to_string(i)},
                         {2, player::TrackLocation::locationOfFile("F00/T" + std::to_string(i) + ".mp3")}};
        // Only each third track has an artist, so a value left over from the track decoded before
        // would show. The accented letter takes the text outside ASCII.
        if (i % 3 == 0)
            track.strings.push_back({4, "Artist \xC3\xA9 " + std::to_string(i % 17)});
        database.tracks.push_back(track);
    }
    database.playlists.push_back(DatabaseWriter::masterPlaylist("Pod", database.tracks));
    // List p holds the tracks p, p + 7, p + 14 and so on; with 1500 tracks the first list has 215
    // items. With no tracks the lists are still written, but empty.
    for (std::uint32_t p = 0; p < 9; ++p) {
        Playlist list{.name = "List " + std::to_string(p), .listIndex = p};
        for (std::uint32_t i = p; i < tracks; i += 7)
            list.items.push_back(100 + i);
        database.playlists.push_back(list);
    }
    return database;
}

Walk enumeratedTracks(const DatabaseFile& file)
{
    const auto parser = file.parser();
    // The enumerator is a temporary that lives until the call returns, and the parser is held in a
    // local for at least as long.
    return enumerated(*parser->songEnumerator());
}

Walk enumeratedPlaylists(const DatabaseFile& file)
{
    const auto parser = file.parser();
    return enumerated(*parser->playlistEnumerator());
}

// On the caller's thread, on one and on several, in batches of one, of a few and of many.
const struct {
    // 0 means that the caller's thread does all the work.
    unsigned threads;
    std::size_t perBatch;
} shapes[] = {{0, 1}, {0, 256}, {1, 7}, {3, 1}, {3, 7}, {3, 256}, {8, 3}};

TEST(RecordBatchDecoder, BatchesGiveWhatTheEnumeratorsGiveInTheirOrder)
{
    const DatabaseFile file(library(1500));
    const Walk tracks = enumeratedTracks(file);
    const Walk playlists = enumeratedPlaylists(file);
    ASSERT_EQ(tracks.records.size(), 1500U);
    // The nine lists and the master playlist.
    ASSERT_EQ(playlists.records.size(), 10U);
    for (const auto& shape : shapes) {
        // Compares the order, the content and the absence of a failure in one step. With 256 to a
        // batch the tracks make five full batches and one of 220.
        EXPECT_EQ(batched(file, false, shape.threads, shape.perBatch), tracks) << shape.threads << " threads, " << shape.perBatch;
        EXPECT_EQ(batched(file, true, shape.threads, shape.perBatch), playlists) << shape.threads << " threads, " << shape.perBatch;
    }
}

TEST(RecordBatchDecoder, NoRecordsGiveNoBatch)
{
    Database database = library(0);
    // A library without tracks still has its master playlist and nine empty lists, so they are
    // removed to leave no records of either kind.
    database.playlists.clear();
    const DatabaseFile file(database);
    for (const auto& shape : shapes) {
        EXPECT_EQ(batched(file, false, shape.threads, shape.perBatch), Walk{});
        EXPECT_EQ(batched(file, true, shape.threads, shape.perBatch), Walk{});
    }
}

TEST(RecordBatchDecoder, TheFirstFailureInFileOrderWinsAndNothingAfterItIsTaken)
{
    const struct {
        const char* name;
        std::vector<std::uint32_t> shortHeaders;  // tracks whose header is too short
    } cases[] = {
        {"the first track", {0}},
        {"one in the middle", {700}},
        {"two: the earlier wins, though a later batch may be decoded first", {1100, 300}},
        {"the last track", {1499}},
    };
    for (const auto& c : cases) {
        Database database = library(1500);
        // A track needs a header of at least 60 bytes to be decoded, so 40 makes this one raise
        // BadFileFormat.
        for (const std::uint32_t at : c.shortHeaders)
            database.tracks[at].headerLength = 40;
        const DatabaseFile file(database);
        // With short headers at 1100 and 300 this walk holds 300 records and then the failure. In
        // batches of 256 that is one full batch and 44 records of the second, so the good records
        // before a failure must be handed over even from a batch that could not be completed.
        const Walk expected = enumeratedTracks(file);
        ASSERT_EQ(expected.failure, "BadFileFormat") << c.name;
        for (const auto& shape : shapes)
            EXPECT_EQ(batched(file, false, shape.threads, shape.perBatch), expected)
                << c.name << ", " << shape.threads << " threads, " << shape.perBatch;
    }
}

TEST(RecordBatchDecoder, AFileCutShortEndsTheRecordsWhereTheEnumeratorsEnd)
{
    const std::string bytes = DatabaseWriter::write(library(600));
    // Inside the tracks (in a header, in a string record), inside the playlists, and just after
    // the first track's header.
    for (const std::size_t length : {bytes.size() / 3, bytes.size() / 2 + 5, bytes.size() - 100, std::size_t{700}}) {
        // No fixed result is written down for a cut: whatever the enumerators give there, an end
        // or a failure, is what the batches must give too.
        const DatabaseFile file(bytes.substr(0, length));
        const Walk tracks = enumeratedTracks(file);
        const Walk playlists = enumeratedPlaylists(file);
        for (const auto& shape : shapes) {
            EXPECT_EQ(batched(file, false, shape.threads, shape.perBatch), tracks) << length << ", " << shape.threads;
            EXPECT_EQ(batched(file, true, shape.threads, shape.perBatch), playlists) << length << ", " << shape.threads;
        }
    }
}

TEST(RecordBatchDecoder, ThreadsThatCannotBeStartedLeaveTheirWorkToTheOthersOrToTheCaller)
{
    Database database = library(1500);
    database.tracks[900].headerLength = 40;  // and a Bad File Format in its place
    const DatabaseFile file(database);
    const Walk tracks = enumeratedTracks(file);
    const Walk playlists = enumeratedPlaylists(file);
    ASSERT_EQ(tracks.failure, "BadFileFormat");
    const auto parser = file.parser();
    const std::thread::id caller = std::this_thread::get_id();
    // Of four threads none, one or three can be started, for each decode.
    for (const int allowed : {0, 1, 3}) {
        SCOPED_TRACE(allowed);
        // Taken anew for each allowance, before the decoding starts, so that threads already
        // running in the process are not counted.
        const int before = testing_support::processThreads();
        std::atomic<int> most{0};
        std::atomic<bool> elsewhere{false};
        // Each batch, as it is prepared, notes the threads that run beside the test's own.
        const RecordBatchDecoder::Prepare note = [&](RecordBatchDecoder::Batch&) {
            const int now = testing_support::processThreads() - before;
            // Raises `most` to `now` unless it is already as high. A failed exchange loads the
            // current value into `seen`, so the loop ends as soon as another thread has stored a
            // number at least as large.
            for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
            }
            elsewhere = elsewhere || std::this_thread::get_id() != caller;
        };
        // Takes a pointer to a member function, so that songs and playlists go through the same
        // steps.
        const auto decode = [&](auto decodeRecords) {
            // Must be made before the decode and live until it is over; as a local of the lambda
            // it gives each decode its own allowance.
            const platform::WorkerThreads::Refusal refusal(allowed);
            Walk walk;
            try {
                (parser.get()->*decodeRecords)(4, note, [&](RecordBatchDecoder::Batch& batch) {
                    for (const auto& record : batch.records)
                        walk.records.push_back(render(record));
                });
            } catch (...) {
                walk.failure = failureOf(std::current_exception());
            }
            return walk;
        };
        EXPECT_EQ(decode(&iTunesDBParser::decodeSongs), tracks);
        EXPECT_EQ(decode(&iTunesDBParser::decodePlaylists), playlists);
        // `most` covers both decodes, so threads of the first that were still running during the
        // second would count here as well.
        EXPECT_LE(most.load(), allowed);
        // With no thread to be had the caller prepares the batches itself.
        EXPECT_EQ(elsewhere.load(), allowed != 0);
    }
}

TEST(RecordBatchDecoder, AFailureToPrepareABatchReachesTheCallerAfterTheBatchesBeforeIt)
{
    const DatabaseFile file(library(1500));
    const Walk tracks = enumeratedTracks(file);
    for (const auto& shape : shapes) {
        // The fourth batch prepared fails; on several threads it may be any batch from the fourth
        // on in file order, and whichever it is, the batches before it were all taken.
        const Walk walk = batched(file, false, shape.threads, 7, 3);
        // The message of the exception thrown in `prepare` arrives unchanged.
        EXPECT_EQ(walk.failure, "prepare failed") << shape.threads;
        // The batch that failed gives none of its records, and the ones before it are full, so the
        // number is a multiple of 7.
        EXPECT_EQ(walk.records.size() % 7, 0U) << shape.threads;
        // On the caller's thread the batches are prepared in file order, so three of them, 21
        // records, come before the fourth.
        EXPECT_GE(walk.records.size(), shape.threads == 0 ? 21U : 0U) << shape.threads;
        // Compares only as many records as the walk has, which asks for an unbroken run from the
        // first track on.
        EXPECT_TRUE(std::equal(walk.records.begin(), walk.records.end(), tracks.records.begin())) << shape.threads;
    }
}

TEST(RecordBatchDecoder, AFailureOfTheCallerStopsTheThreads)
{
    const DatabaseFile file(library(1500));
    const auto parser = file.parser();
    for (const unsigned threads : {0U, 1U, 4U}) {
        std::size_t taken = 0;
        EXPECT_THROW(parser->decodeSongs(
                         threads, [](RecordBatchDecoder::Batch&) {},
                         [&](RecordBatchDecoder::Batch& batch) {
                             taken += batch.records.size();
                             if (taken >= 512)
                                 throw std::runtime_error("the caller stops");
                         }),
                     std::runtime_error);
        // `taken` would go past 512 if another batch were handed over after the throw. The sum is
        // reached exactly only if the batch sizes add up to it, as two of 256 do.
        EXPECT_EQ(taken, 512U) << threads;
    }
}

} // namespace
} // namespace itunesdb
