// SPDX-License-Identifier: GPL-3.0-or-later
#include "AllocationWatch.h"
#include "BadFileFormat.h"
#include "DatabaseFile.h"
#include "FileReadError.h"
#include "GrowingFile.h"
#include "PlistText.h"
#include "Records.h"
#include "iTunesDBPlaylistEnumerator.h"
#include "iTunesDBSongEnumerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace itunesdb {
namespace {

using namespace dbwriter;  // the records of the test writer
using testing_support::DatabaseFile;
using testing_support::render;

// Writes small databases with the test writer, reads them back through the parser and compares
// identifiers, counts, offsets or rendered text. library() builds the usual database, one track
// for each identifier and two playlists, and identifiers() reduces the songs read back to a short
// string. Tracks are consumed as they are read, through one song enumerator that belongs to the
// parser, so the order of calls matters and several tests open a fresh parser on the same file for
// each sequence. Playlists start over with each call of allPlaylists(), and counting disturbs
// neither.
Database library(std::initializer_list<std::uint32_t> identifiers)
{
    Database database;
    for (std::uint32_t identifier : identifiers) {
        Track track;
        track.identifier = identifier;
        // The size follows from the identifier, so a track can be recognised by it: identifier 3
        // gives the s=3000 expected further down.
        track.size = identifier * 1000;
        track.strings = {{1, "Song " + std::to_string(identifier)}};
        database.tracks.push_back(track);
    }
    // The master playlist is made from the finished track list, so this stays after the loop.
    // "Two" holds 3 before 1, which would expose any sorting of items, and it holds them even when
    // the database has no track 3.
    database.playlists = {DatabaseWriter::masterPlaylist("Pod", database.tracks), Playlist{"Two", 1, 0, {}, {}, {3, 1}}};
    return database;
}

std::string identifiers(const platform::PlistValue::Array& songs)
{
    std::string text;
    // Every song must have an identifier, because the result of find is dereferenced directly. The
    // separator is left out before the first one, so three songs give "1 2 3" and none gives an
    // empty string.
    for (const auto& song : songs)
        text += (text.empty() ? "" : " ") + std::to_string(song.find("identifier")->integer());
    return text;
}

TEST(Parser, MissingFileGivesNoParserAndEmptyFileAnEmptyOne)
{
    testing_support::TempTree tree;
    EXPECT_FALSE(iTunesDBParser::initWithPath(tree / "missing"));
    // The braces matter: with std::string() in parentheses this line would declare a function
    // instead of an object.
    DatabaseFile empty(std::string{});
    auto parser = empty.parser();
    ASSERT_TRUE(parser);
    EXPECT_EQ(parser->firstSongOffset(), 0U);
    EXPECT_EQ(parser->firstPlaylistOffset(), 0U);
    EXPECT_TRUE(parser->allSongs().empty());
    EXPECT_TRUE(parser->allPlaylists().empty());
    EXPECT_EQ(parser->countSongs(), 0U);
    EXPECT_EQ(parser->countPlaylists(), 0U);
    EXPECT_FALSE(parser->songWithIdentifier(0));
}

TEST(Parser, InitialOffsetsOfAWellFormedFileAndOfOneWithoutPlaylists)
{
    DatabaseFile file(library({1}));
    auto parser = file.parser();
    // 104 + 96 + 92 = 292, so the first track stands 188 bytes past 0x68, where the first data set
    // begins.
    EXPECT_EQ(parser->firstSongOffset(), 0x68U + 0x60 + 0x5C);
    EXPECT_EQ(parser->countSongs(), 1U);
    EXPECT_EQ(parser->countPlaylists(), 2U);

    // Only the first data set: the playlist walk ends just past it.
    std::string bytes = DatabaseWriter::write(library({1}));
    // Joins two bytes of the length, low byte first: 0x34 followed by 0x12 gives 0x1234. The casts
    // prevent sign extension of bytes from 0x80 up. Two bytes are enough only while the set is
    // shorter than 65536 bytes, which one track keeps it.
    const std::uint32_t firstSetLength = static_cast<std::uint8_t>(bytes[0x68 + 8]) | static_cast<std::uint8_t>(bytes[0x68 + 9]) << 8;
    bytes.resize(0x68 + firstSetLength);
    DatabaseFile cut(bytes);
    auto cutParser = cut.parser();
    EXPECT_EQ(cutParser->firstPlaylistOffset(), 0x68U + firstSetLength);
    EXPECT_TRUE(cutParser->allPlaylists().empty());
    EXPECT_EQ(identifiers(cutParser->allSongs()), "1");
}

// A file written whole already, read as a file still being written: how far its reads asked.
class WrittenAlready final : public platform::GrowingFile {
public:
    explicit WrittenAlready(std::uint64_t length) : length_(length) {}
    // Never waits: it notes the largest length asked for and answers with the full length at once.
    // The reads therefore succeed as on a finished file, while furthest tells how much of it they
    // needed.
    std::uint64_t waitForLength(std::uint64_t length) override
    {
        furthest = std::max(furthest, length);
        return length_;
    }
    std::uint64_t furthest = 0;

private:
    std::uint64_t length_;
};

TEST(Parser, APlaylistOfAFileStillBeingWrittenIsFoundWhenFirstAskedFor)
{
    Database database;
    // This many tracks push the playlists several read windows away from the start, which the
    // assertion on secondSet confirms.
    for (std::uint32_t identifier = 1; identifier <= 2000; ++identifier) {
        Track track;
        track.identifier = identifier;
        track.strings = {{1, "Song " + std::to_string(identifier)}};
        database.tracks.push_back(track);
    }
    database.playlists = {DatabaseWriter::masterPlaylist("Pod", database.tracks), Playlist{"Two", 1, 0, {}, {}, {3, 1}}};
    const DatabaseFile file(database);
    const auto reference = file.parser();
    const std::string firstTrack = render(*file.parser()->songEnumerator()->nextObject());
    // The word at offset 8 of the first data set is its length; added to the start of the set,
    // 0x68, it gives the offset where the second set begins.
    const std::uint64_t secondSet = 0x68 + *wordAt(file.handle()->readDataOfLength(0x68 + 12), 0x68 + 8);
    // Without this distance a buffered read at the start could reach the playlists by itself, and
    // the later check on furthest would say nothing about when they are looked up.
    ASSERT_GT(secondSet, 4 * platform::FileHandle::windowSize);
    // Each entry is a different first call that needs the playlists or runs through all tracks.
    // Each gets its own handle and parser below, since a lookup made by one would hide a failure
    // of the next.
    const std::function<void(iTunesDBParser&)> firstAsked[] = {
        [](iTunesDBParser& parser) { parser.firstPlaylistOffset(); },
        [](iTunesDBParser& parser) { parser.countPlaylists(); },
        [](iTunesDBParser& parser) { parser.playlistEnumerator()->nextObject(); },
        [](iTunesDBParser& parser) { parser.allSongs(); },
    };
    for (std::size_t order = 0; order < std::size(firstAsked); ++order) {
        SCOPED_TRACE(order);
        const auto handle = file.handle();
        const auto writing = std::make_shared<WrittenAlready>(handle->seekToEndOfFile());
        // Must come before the parser is made, so that the reads done while opening are measured
        // too.
        handle->readWhileWritten(writing);
        const auto parser = iTunesDBParser::initWithHandle(handle);
        EXPECT_EQ(render(*parser->songEnumerator()->nextObject()), firstTrack);
        // Opening and the first track read nothing near the playlists.
        EXPECT_LT(writing->furthest, secondSet);
        firstAsked[order](*parser);
        EXPECT_EQ(parser->firstPlaylistOffset(), reference->firstPlaylistOffset());
        EXPECT_EQ(parser->countPlaylists(), reference->countPlaylists());
        EXPECT_EQ(render(parser->allPlaylists()), render(reference->allPlaylists()));
        // The full count, although the first track has already been taken from the enumerator.
        EXPECT_EQ(parser->countSongs(), 2000U);
    }
}

TEST(Parser, TrackListWithoutTracksYieldsNone)
{
    DatabaseFile file(Database{{}, {{"P", 1, 0, {}, {}, {}}}, ItemLayout::Nested});
    auto parser = file.parser();
    EXPECT_EQ(parser->countSongs(), 0U);
    EXPECT_TRUE(parser->allSongs().empty());
    // The list index is 0 and therefore gives no listindex key, while the empty item list still
    // gives songs=[].
    EXPECT_EQ(render(parser->allPlaylists()), "[{name=\"P\" songs=[] type=1}]");
}

TEST(Parser, AllSongsIsOnePassAndAllPlaylistsStartsOver)
{
    DatabaseFile file(library({1, 2, 3}));
    auto parser = file.parser();
    EXPECT_EQ(identifiers(parser->allSongs()), "1 2 3");
    // The first call left the shared song enumerator at its end, and nothing rewinds it.
    EXPECT_TRUE(parser->allSongs().empty());
    const auto first = parser->allPlaylists();
    EXPECT_EQ(render(first), "[{listindex=1 name=\"Pod\" songs=[1 2 3] type=1} {name=\"Two\" songs=[3 1] type=1}]");
    EXPECT_EQ(parser->allPlaylists(), first);
}

TEST(Parser, SongWithIdentifierConsumesTheTracksItPasses)
{
    // Identifier 2 occurs twice, as the second and the last track, so the lookups below can tell a
    // search that goes on from one that starts over.
    DatabaseFile file(library({1, 2, 3, 4, 2}));
    {
        auto parser = file.parser();
        EXPECT_EQ(render(*parser->songWithIdentifier(3)), "{identifier=3 l=0 lp=0 pc=0 s=3000 t=\"Song 3\"}");
        // The search took tracks 1, 2 and 3, so only the two behind them are left. This call takes
        // those as well, which is why the lookup of 4 then finds nothing.
        EXPECT_EQ(identifiers(parser->allSongs()), "4 2");
        EXPECT_FALSE(parser->songWithIdentifier(4));
    }
    {
        auto parser = file.parser();
        ASSERT_TRUE(parser->songWithIdentifier(3));
        // Track 1 lies behind the current position. The search runs to the end without a match and
        // so uses up the remaining tracks too.
        EXPECT_FALSE(parser->songWithIdentifier(1));
        EXPECT_TRUE(parser->allSongs().empty());
    }
    {
        auto parser = file.parser();
        EXPECT_EQ(parser->songWithIdentifier(2)->find("s")->integer(), 2000U);
        EXPECT_EQ(parser->songWithIdentifier(2)->find("s")->integer(), 2000U) << "the second track of that identifier";
        EXPECT_FALSE(parser->songWithIdentifier(2));
    }
    {
        auto parser = file.parser();
        EXPECT_FALSE(parser->songWithIdentifier(99));
        EXPECT_TRUE(parser->allSongs().empty());
    }
}

TEST(Parser, CountsMoveNoEnumeratorAndSongEnumeratorIsShared)
{
    DatabaseFile file(library({1, 2, 3}));
    auto parser = file.parser();
    auto songs = parser->songEnumerator();
    EXPECT_EQ(songs, parser->songEnumerator());
    EXPECT_EQ(songs->nextObject()->find("identifier")->integer(), 1U);
    EXPECT_EQ(parser->countSongs(), 3U);
    EXPECT_EQ(parser->countPlaylists(), 2U);
    // Continues after track 1, which the enumerator gave before the counts were taken.
    EXPECT_EQ(identifiers(parser->allSongs()), "2 3");
}

TEST(Parser, EnumeratorsInterleaveAndOutliveTheirParser)
{
    DatabaseFile file(library({1, 2, 3}));
    auto alone = file.parser();
    const auto songsAlone = alone->allSongs();
    const auto playlistsAlone = alone->allPlaylists();

    auto parser = file.parser();
    auto songs = parser->songEnumerator();
    auto playlists = parser->playlistEnumerator();
    // A second playlist enumerator has its own position, unlike the song enumerator, which is one
    // and the same for the parser.
    auto again = parser->playlistEnumerator();
    // From here on the enumerators must themselves keep alive whatever they read from.
    parser.reset();
    platform::PlistValue::Array songsTaken, playlistsTaken, againTaken;
    // Six turns are more than the three songs and two playlists need, so each enumerator is also
    // asked again after its end and must keep answering with nothing.
    for (int turn = 0; turn < 6; ++turn) {
        if (auto song = songs->nextObject())
            songsTaken.push_back(*song);
        if (auto playlist = playlists->nextObject())
            playlistsTaken.push_back(*playlist);
        if (auto playlist = again->nextObject())
            againTaken.push_back(*playlist);
    }
    EXPECT_EQ(songsTaken, songsAlone);
    EXPECT_EQ(playlistsTaken, playlistsAlone);
    EXPECT_EQ(againTaken, playlistsAlone);
}

TEST(Parser, EveryTruncationGivesAResultOrBadFileFormat)
{
    Database database = library({1, 2, 3});
    // A second string record with a character outside ASCII lets some of the cuts fall inside such
    // a record as well.
    database.tracks[1].strings.push_back({4, "Artist \xC3\xA9"});
    const std::string bytes = DatabaseWriter::write(database);
    std::size_t raised = 0;
    // Runs from the empty file up to and including the whole one, so the last round checks that
    // the uncut bytes still give all three tracks.
    for (std::size_t length = 0; length <= bytes.size(); ++length) {
        DatabaseFile file(bytes.substr(0, length));
        auto parser = file.parser();
        ASSERT_TRUE(parser);
        try {
            const auto songs = parser->allSongs();
            EXPECT_LE(songs.size(), 3U);
        } catch (const BadFileFormat&) {
            ++raised;
        }
        // These calls stand outside the try block: a cut may make reading the tracks raise, but
        // never listing the playlists or counting.
        EXPECT_LE(parser->allPlaylists().size(), 2U);
        EXPECT_LE(parser->countSongs(), 3U);
        EXPECT_LE(parser->countPlaylists(), 2U);
        if (length == bytes.size()) {
            EXPECT_EQ(identifiers(file.parser()->allSongs()), "1 2 3");
        }
    }
    EXPECT_GT(raised, 0U) << "a cut inside a track header must raise";
}

TEST(Parser, HugeLengthsNeverReserveMoreThanTheFile)
{
    Database database = library({1, 2});
    // A text of one character is written with length values close to 4 GiB, so a decoder that
    // reserved memory by them would show up in the watch.
    database.tracks[0].strings = {{1, "x", {}, 0xFFFFFFF0U, 0xFFFFFFFFU}};
    database.tracks[1].totalLength = 0xFFFFFFFFU;
    DatabaseFile file(database);
    auto parser = file.parser();
    // Started after the parser is open, so the largest allocation measured belongs to reading the
    // songs and the checks on them.
    const testing_support::AllocationWatch watch;
    const auto songs = parser->allSongs();
    ASSERT_FALSE(songs.empty());
    EXPECT_NE(songs[0].find("t"), nullptr);
    // Reads up to the handle's window are served from it whatever the file's size.
    const std::size_t fileSize = DatabaseWriter::write(database).size();
    EXPECT_LE(watch.largest(), std::max<std::size_t>(fileSize, platform::FileHandle::windowSize));
}

} // namespace
} // namespace itunesdb
