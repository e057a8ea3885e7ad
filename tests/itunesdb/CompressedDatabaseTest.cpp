// SPDX-License-Identifier: GPL-3.0-or-later
#include "BadFileFormat.h"
#include "CompressedDatabase.h"
#include "CompressedDatabaseWriter.h"
#include "DatabaseFile.h"
#include "FileHandle.h"
#include "FileReadError.h"
#include "PlistText.h"
#include "ProcessThreads.h"
#include "TrackLocation.h"
#include "WorkerThreads.h"
#include "iTunesDBSongEnumerator.h"

#include <zlib.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace itunesdb {
namespace {

using dbwriter::CompressedDatabaseWriter;
using dbwriter::Database;
using dbwriter::DatabaseWriter;
using dbwriter::ItemLayout;
using testing_support::processThreads;
using testing_support::render;
using testing_support::TempTree;

// Checks that a database whose bytes after the 0x68-byte header are a zlib stream reads like the
// plain one, and that damage, too much output or the lack of a thread has a defined outcome.
// library() makes the content, the writer or rewrapped() compresses it, and Compressed stores it
// as a file and inflates it. The handle from inflate() can be read while the stream is still
// inflating, so an error may come from inflate() itself or only from a later read. Tests that
// expect an error therefore read on to the end or wait for it.
Database library(std::uint32_t tracks, ItemLayout layout)
{
    Database database;
    database.layout = layout;
    for (std::uint32_t identifier = 1; identifier <= tracks; ++identifier) {
        dbwriter::Track track;
        track.identifier = identifier;
        // Differs from the identifier, so that the two fields cannot be swapped unnoticed.
        track.playCount = identifier * 3;
        track.strings = {{1, "Song " + std::to_string(identifier)},
                         {2, player::TrackLocation::locationOfFile("F01/S" + std::to_string(identifier))}};
        database.tracks.push_back(track);
    }
    dbwriter::Playlist mix;
    mix.name = "Mix \u263E";
    // For three tracks this is 3, 1, 3: out of library order and with a repeat, both of which a
    // playlist may hold.
    mix.items = {tracks, 1, tracks};
    database.playlists = {DatabaseWriter::masterPlaylist("Pod", database.tracks), mix};
    return database;
}

// Seeking to the end gives the length, and on a handle still inflating it also brings out a
// stream's failure. The position must go back to 0 before the read. Reads take a 32-bit length, so
// the content must stay below 4 GiB.
std::string contents(platform::FileHandle& handle)
{
    const auto length = static_cast<std::uint32_t>(handle.seekToEndOfFile());
    handle.seekToFileOffset(0);
    const std::vector<std::byte> bytes = handle.readDataOfLength(length);
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The compressed file in a temporary folder, inflated.
class Compressed {
public:
    explicit Compressed(const std::string& bytes) { tree_.write("iTunesCDB", bytes); }
    std::string path() const { return tree_ / "iTunesCDB"; }
    // Each call opens the file afresh, so one test can hold several independent handles to the
    // same bytes.
    std::shared_ptr<platform::FileHandle> inflate() const { return CompressedDatabase::inflateAtPath(path()); }
    // The whole inflated database: a damaged file fails here, at once or in the reads.
    std::string inflateWhole() const { return contents(*inflate()); }

private:
    TempTree tree_;
};

TEST(CompressedDatabase, ReadsAsTheSameDatabaseUncompressed)
{
    struct Case {
        std::uint32_t tracks;
        ItemLayout layout;
        int level;
    };
    // The large case spans many pieces of input (stored, level 0) and of output.
    for (const Case& c : {Case{3, ItemLayout::Nested, 6}, Case{3, ItemLayout::Sibling, 9}, Case{4000, ItemLayout::Nested, 0},
                          Case{4000, ItemLayout::Sibling, 1}}) {
        SCOPED_TRACE(testing::Message() << c.tracks << " tracks, level " << c.level);
        // The plain bytes are both the input of the compressor and the reference that the inflated
        // result is held against.
        const std::string plain = DatabaseWriter::write(library(c.tracks, c.layout));
        const std::string file = CompressedDatabaseWriter::compress(plain, c.level);
        const Compressed compressed(file);
        // A read past the end, asked for while the stream is still inflating, waits for the end.
        const auto early = compressed.inflate();
        ASSERT_TRUE(early);
        // 1 TiB, far past the end of either library. The answer can only be given once the
        // stream's length is known.
        early->seekToFileOffset(std::uint64_t{1} << 40);
        EXPECT_TRUE(early->readDataOfLength(100).empty());
        const auto inflated = compressed.inflate();
        ASSERT_TRUE(inflated);
        // The header stays as it is, its total length counting the compressed file.
        EXPECT_EQ(contents(*inflated), file.substr(0, 0x68) + plain.substr(0x68));

        auto parser = iTunesDBParser::initWithHandle(inflated);
        const testing_support::DatabaseFile reference(plain);
        // The same parser over the uncompressed bytes gives the expected lists, so the comparison
        // isolates what the inflating does.
        auto expected = reference.parser();
        EXPECT_EQ(parser->countSongs(), c.tracks);
        EXPECT_EQ(render(parser->allSongs()), render(expected->allSongs()));
        EXPECT_EQ(render(parser->allPlaylists()), render(expected->allPlaylists()));
    }
}

// Works on its own copy, so the caller's file stays intact for the next case. An offset outside
// the file throws instead of writing out of bounds.
std::string damaged(std::string file, std::size_t at, char value)
{
    file.at(at) = value;
    return file;
}

// The same stream in another of zlib's wrappings (windowBits -15 is raw deflate, 31 is gzip, 10
// zlib with a window of 1 KiB), or with a preset dictionary.
std::string rewrapped(const std::string& plain, int windowBits, const std::string& dictionary = "")
{
    // Zeroed because deflateInit2 reads the allocator fields, where null selects zlib's own.
    z_stream stream{};
    deflateInit2(&stream, 6, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    // The dictionary has to be set after the init and before the first deflate. In the zlib
    // wrapping it sets a flag in the opening bytes, and an inflater that lacks the dictionary
    // cannot go on.
    if (!dictionary.empty())
        deflateSetDictionary(&stream, reinterpret_cast<const Bytef*>(dictionary.data()), static_cast<uInt>(dictionary.size()));
    // Asked for after the init and the dictionary, so the bound covers the chosen wrapping. A
    // buffer of this size lets the single deflate call below finish the stream.
    std::string out(deflateBound(&stream, plain.size() - 0x68), '\0');
    // Only the body is compressed. zlib's input pointer is not const in its default build, but
    // deflate does not write through it.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data() + 0x68));
    stream.avail_in = static_cast<uInt>(plain.size() - 0x68);
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    // The bound is an upper estimate; without the trim, zeros would follow the stream.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    // The header is that of the plain database, unchanged, so its total length does not count the
    // compressed bytes. Tests that use this compare only what follows the header.
    return plain.substr(0, 0x68) + out;
}

// The file with the two bytes that open its stream replaced.
std::string opened(std::string file, unsigned method, unsigned flags)
{
    // The first byte holds the method in its low four bits and the window in its high four; 0x78
    // is deflate with a window of 32 KiB. The second completes the check.
    file.at(0x68) = static_cast<char>(method);
    file.at(0x69) = static_cast<char>(flags);
    return file;
}

TEST(CompressedDatabase, AStreamOfAnyWindowIsRead)
{
    const std::string plain = DatabaseWriter::write(library(200, ItemLayout::Nested));
    // Windows of 512 bytes, 1 KiB, 4 KiB and 32 KiB, whose streams open with 0x18, 0x28, 0x48 and
    // 0x78. A reader that accepted 0x78 alone would fail the first three.
    for (const int windowBits : {9, 10, 12, 15}) {
        SCOPED_TRACE(windowBits);
        const Compressed compressed(rewrapped(plain, windowBits));
        EXPECT_EQ(compressed.inflateWhole().substr(0x68), plain.substr(0x68));
    }
}

TEST(CompressedDatabase, DamagedFilesAreBadFileFormat)
{
    const std::string plain = DatabaseWriter::write(library(3, ItemLayout::Nested));
    const std::string file = CompressedDatabaseWriter::compress(plain);
    std::string longHeader = file;
    // The length is little-endian from byte 4, so 0x68 becomes 0x7F68, or 32,616 bytes, more than
    // this small file has.
    longHeader[5] = 0x7F;  // a header length past the end of the file
    // The stream opens with 0x78 and a byte that makes the two a multiple of 31.
    ASSERT_EQ(static_cast<unsigned char>(file.at(0x68)), 0x78);
    // The rows for method and window keep the two opening bytes a multiple of 31, so that their
    // check passes and only the field itself is wrong: method 7 in 0x77, and in 0x88 a window of 2
    // to the power 8 + 8. Flipping the lowest bit of the second byte does the reverse: the fields
    // are good and the check fails.
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"shorter than a header", file.substr(0, 11)},
        {"header alone", file.substr(0, 0x68)},
        {"header length below 12", damaged(file, 4, 8)},
        {"header length past the end", longHeader},
        {"uncompressed", plain},
        {"raw deflate", rewrapped(plain, -15)},
        {"gzip", rewrapped(plain, 31)},
        {"a preset dictionary", rewrapped(plain, 15, "Song 1")},
        {"its opening bytes' own check failed", opened(file, 0x78, static_cast<unsigned char>(file.at(0x69)) ^ 1)},
        {"a method other than deflate", opened(file, 0x77, 0x09)},  // 0x7709 = 31 * 983
        {"a window of 64 KiB", opened(file, 0x88, 0x1C)},  // 0x881C = 31 * 1124
        {"only the stream's opening bytes", file.substr(0, 0x6A)},
        {"one of the stream's opening bytes", file.substr(0, 0x69)},
        {"failed check", damaged(file, file.size() - 1, static_cast<char>(file.back() ^ 1))},
        {"cut short by one byte", file.substr(0, file.size() - 1)},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        const Compressed compressed(bytes);
        // The whole content is read because some of these, such as the failed check, show only at
        // the end of the stream.
        EXPECT_THROW(compressed.inflateWhole(), BadFileFormat);
    }
}

TEST(CompressedDatabase, EveryCutOfTheFileIsBadFileFormat)
{
    const std::string file = CompressedDatabaseWriter::write(library(2, ItemLayout::Nested));
    // Runs from the empty file to the file less its last byte; the full length is left out, as
    // that one is valid. Two tracks keep the number of files small.
    for (std::size_t length = 0; length < file.size(); ++length) {
        const Compressed compressed(file.substr(0, length));
        EXPECT_THROW(compressed.inflateWhole(), BadFileFormat) << "cut at " << length;
    }
}

TEST(CompressedDatabase, ADamagedStreamFailsTheReadsPastWhatItInflatedBeforeTheDamage)
{
    const std::string plain = DatabaseWriter::write(library(4000, ItemLayout::Nested));
    const std::string file = CompressedDatabaseWriter::compress(plain);
    const testing_support::DatabaseFile reference(plain);
    const std::string songs = render(reference.parser()->allSongs());
    const struct {
        const char* name;
        std::string bytes;
        // A bad final check leaves all the data in place before it, whereas a cut halfway loses
        // some tracks.
        bool everyTrack;  // inflated before the damage
    } cases[] = {
        {"failed check, after the last byte", damaged(file, file.size() - 1, static_cast<char>(file.back() ^ 1)), true},
        {"cut halfway", file.substr(0, file.size() / 2), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Compressed compressed(c.bytes);
        const auto inflated = compressed.inflate();
        // Damage deep in the stream does not keep the handle from being returned; it is the reads
        // that report it.
        ASSERT_TRUE(inflated);
        const auto parser = iTunesDBParser::initWithHandle(inflated);
        if (c.everyTrack) {
            EXPECT_EQ(render(parser->allSongs()), songs);
            inflated->seekToFileOffset(0);
            // Asks for exactly the bytes that were inflated. The inflated file is as long as the
            // plain one, since only header values differ, so one byte more would run into the
            // failure.
            const std::vector<std::byte> bytes = inflated->readDataOfLength(static_cast<std::uint32_t>(plain.size()));
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()).substr(0x68), plain.substr(0x68));
        } else {
            EXPECT_THROW(parser->allSongs(), BadFileFormat);
        }
        // Every read that asks for more, every time.
        for (int time = 0; time < 2; ++time) {
            // On an intact file a read here would be empty. On a damaged one an empty answer would
            // pass the failure off as a normal end, so it must throw.
            inflated->seekToFileOffset(plain.size());
            EXPECT_THROW(inflated->readDataOfLength(1), BadFileFormat);
            // Throws even in the first case, where the playlists' bytes were all inflated: a
            // stream that failed its check does not yield a full decode.
            EXPECT_THROW(parser->allPlaylists(), BadFileFormat);
            EXPECT_THROW(inflated->seekToEndOfFile(), BadFileFormat);
            EXPECT_THROW(inflated->waitUntilWritten(), BadFileFormat);
        }
    }
}

TEST(CompressedDatabase, AStreamOfManyPiecesArrivesWholeAndInOrderAndItsCheckCoversEveryByte)
{
    // 20 MiB that repeat only from far apart: many times the pieces that the inflater reads and
    // writes, so that each piece is filled again and again.
    std::string rest;
    // The product wraps at 32 bits, which scatters the numbers, so a piece that is lost, repeated
    // or out of order changes the text.
    for (std::uint32_t line = 0; rest.size() < (20U << 20); ++line)
        rest += std::to_string(line * 2654435761U) + (line % 7 == 0 ? "\n" : " ");
    const std::string header = DatabaseWriter::write(Database{}).substr(0, 0x68);
    const std::string file = CompressedDatabaseWriter::compress(header + rest, 1);
    const Compressed whole(file);
    // Compared inside EXPECT_TRUE so that a failure does not print 20 MiB of text twice.
    EXPECT_TRUE(whole.inflateWhole().substr(0x68) == rest);

    // A check that fails, in a stream cut short of it: every byte before is read all the same.
    for (const std::string& damagedEnd : {damaged(file, file.size() - 4, static_cast<char>(file[file.size() - 4] ^ 0x10)),
                                          file.substr(0, file.size() - 3)}) {
        const Compressed compressed(damagedEnd);
        const auto inflated = compressed.inflate();
        ASSERT_TRUE(inflated);
        inflated->seekToFileOffset(0x68);
        // Ends exactly at the last data byte, so it must succeed; the wait after it goes on to the
        // check and throws.
        const std::vector<std::byte> bytes = inflated->readDataOfLength(static_cast<std::uint32_t>(rest.size()));
        EXPECT_TRUE(std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()) == rest);
        EXPECT_THROW(inflated->waitUntilWritten(), BadFileFormat);
    }
}

TEST(CompressedDatabase, AReaderThatLetsGoMidDecodeStopsTheInflatingAndWaitsForIt)
{
    // A small library followed by 48 MB stored as they are: long enough to be inflating still.
    const std::string plain = DatabaseWriter::write(library(20, ItemLayout::Nested));
    // Level 0 stores the bytes without shrinking them, so the file itself exceeds 48 MiB and an
    // early stop shows in the number of bytes read from it.
    const std::string file = CompressedDatabaseWriter::compress(plain + std::string(48 << 20, '\0'), 0);
    const Compressed compressed(file);
    const int before = processThreads();
    // Declared outside the block because the handle adds to it until the block ends, and the test
    // reads it after that.
    platform::FileHandle::ReadCounts counts;
    {
        auto in = platform::FileHandle::fileHandleForReadingAtPath(compressed.path());
        in->countReadsInto(&counts);
        // Takes the open handle instead of a path, so that the reads of the compressed file are
        // the ones counted.
        auto parser = iTunesDBParser::initWithHandle(CompressedDatabase::inflateFile(in, compressed.path()));
        // Yields one track at a time, so the first two can be had long before the stream ends.
        // allSongs() would go through the whole list.
        const auto tracks = parser->songEnumerator();
        EXPECT_EQ(tracks->nextObject()->find("identifier")->integer(), 1);
        EXPECT_EQ(tracks->nextObject()->find("identifier")->integer(), 2);
    }
    // Joined, not left running; and stopped, not run to the stream's end.
    EXPECT_EQ(processThreads(), before);
    // Inflating to the end would have read the entire file.
    EXPECT_LT(counts.bytesRead, file.size());
}

TEST(CompressedDatabase, WithoutAThreadTheStreamIsInflatedOnTheCallersThreadWithTheSameOutcome)
{
    const std::string plain = DatabaseWriter::write(library(4000, ItemLayout::Nested));
    const std::string file = CompressedDatabaseWriter::compress(plain);
    const std::string songs = render(testing_support::DatabaseFile(plain).parser()->allSongs());
    const struct {
        const char* name;
        std::string bytes;
        bool everyTrack;  // inflated before the stream's failure, if any
        bool fails;
    } cases[] = {
        {"whole", file, true, false},
        {"failed check", damaged(file, file.size() - 1, static_cast<char>(file.back() ^ 1)), true, true},
        {"cut halfway", file.substr(0, file.size() / 2), false, true},
    };
    // Stays in force until the test ends, so it covers each inflation in the loop; the thread
    // count below confirms it.
    const platform::WorkerThreads::Refusal refusal;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Compressed compressed(c.bytes);
        const int before = processThreads();
        const auto inflated = compressed.inflate();
        // The damaged files give a handle here too. Inflating on the caller's thread must not turn
        // a late failure into an exception from inflate().
        ASSERT_TRUE(inflated);
        EXPECT_EQ(processThreads(), before) << "no thread inflates";
        const auto parser = iTunesDBParser::initWithHandle(inflated);
        if (c.everyTrack)
            EXPECT_EQ(render(parser->allSongs()), songs);
        else
            EXPECT_THROW(parser->allSongs(), BadFileFormat);
        // Waiting is what reveals a failed check after complete data, since the songs above were
        // read without error.
        if (c.fails)
            EXPECT_THROW(inflated->waitUntilWritten(), BadFileFormat);
        else
            EXPECT_EQ(contents(*inflated), file.substr(0, 0x68) + plain.substr(0x68));
    }
}

// A header, then `inflated` zero bytes as a stream, then filler up to `fileLength` bytes.
std::string zeros(std::size_t inflated, std::size_t fileLength)
{
    std::string file = CompressedDatabaseWriter::compress(DatabaseWriter::write(Database{}).substr(0, 0x68) + std::string(inflated, '\0'), 9);
    // Only ever lengthens the file: with a fileLength of 0 the compressed file stays as it is. The
    // filler comes after the end of the stream and is not part of it.
    if (file.size() < fileLength)
        file.resize(fileLength, '\x55');
    return file;
}

TEST(CompressedDatabase, InflatingPastTheCapIsBadFileFormat)
{
    // 64 times a file of 4,096 bytes; bytes after the stream count in the file's length only.
    const Compressed atCap(zeros(64 * 4096, 4096));
    const auto inflated = atCap.inflate();
    ASSERT_TRUE(inflated);
    // The cap of 64 * 4,096 = 262,144 bytes applies to the stream's output alone; the 104 bytes of
    // header come on top. Reaching the cap exactly is allowed, and one byte more, below, is not.
    EXPECT_EQ(inflated->seekToEndOfFile(), 0x68U + 64 * 4096);

    const Compressed pastCap(zeros(64 * 4096 + 1, 4096));
    EXPECT_THROW(pastCap.inflateWhole(), BadFileFormat);
    // About 20 KB that would inflate to 20 MB: stopped at the cap, 1.3 MB in.
    const Compressed bomb(zeros(20 << 20, 0));
    EXPECT_THROW(bomb.inflateWhole(), BadFileFormat);
}

TEST(CompressedDatabase, CapIsSixtyFourTimesTheFileAndAtMostTwoHundredFiftySixMebibytes)
{
    constexpr std::uint64_t mib = std::uint64_t{1} << 20;
    // A file of 33 MiB, which once inflated to 2 GiB, stops at the cap too.
    const std::pair<std::uint64_t, std::uint64_t> cases[] = {{0, 0},
                                                             {1000, 64000},
                                                             {4 * mib - 1, 256 * mib - 64},
                                                             {4 * mib, 256 * mib},
                                                             {33 * mib, 256 * mib},
                                                             {64 * 1024 * mib, 256 * mib}};
    for (const auto& [fileLength, cap] : cases)
        EXPECT_EQ(CompressedDatabase::inflationCap(fileLength), cap) << fileLength;
}

TEST(CompressedDatabase, MissingFileOrFolderGivesNoHandle)
{
    TempTree tree;
    tree.makeFolder("folder");
    // Nothing to open is a null handle, not an exception, and the parser passes a null handle on
    // as a null parser, so a caller can check once at the end.
    EXPECT_FALSE(CompressedDatabase::inflateAtPath(tree / "missing"));
    EXPECT_FALSE(CompressedDatabase::inflateAtPath(tree / "folder"));
    EXPECT_FALSE(iTunesDBParser::initWithHandle(nullptr));
}

TEST(CompressedDatabase, LeavesNoScratchFileAndAScratchFolderThatTakesNoneIsAFailedRead)
{
    const Compressed compressed(CompressedDatabaseWriter::write(library(3, ItemLayout::Nested)));
    TempTree scratch;
    const char* saved = std::getenv("TMPDIR");
    // Copied because setenv may invalidate the pointer from getenv. After this the pointer serves
    // only to tell an unset variable from an empty one.
    const std::string savedValue = saved != nullptr ? saved : "";
    ::setenv("TMPDIR", scratch.path().c_str(), 1);
    const auto inflated = compressed.inflate();
    // Checked while the handle is still open: even then its scratch data has no name in the
    // folder.
    EXPECT_TRUE(scratch.list().empty());
    ::setenv("TMPDIR", (scratch / "missing").c_str(), 1);
    // The database itself is sound here, so the error must be a failed read and not BadFileFormat.
    EXPECT_THROW(compressed.inflate(), platform::FileReadError);
    // Restored before the ASSERT below, which leaves the test when it fails and would otherwise
    // pass the missing folder on to later tests.
    saved != nullptr ? ::setenv("TMPDIR", savedValue.c_str(), 1) : ::unsetenv("TMPDIR");
    ASSERT_TRUE(inflated);
    // The first handle still reads although TMPDIR has changed since it was made. The 15
    // characters reach just past the first identifier.
    EXPECT_EQ(render(iTunesDBParser::initWithHandle(inflated)->allSongs()).substr(0, 15), "[{identifier=1 ");
}

} // namespace
} // namespace itunesdb
