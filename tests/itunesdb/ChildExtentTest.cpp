// SPDX-License-Identifier: GPL-3.0-or-later
// A record's children lie inside the record: what the reader visits and reads below a track or a
// playlist stops at the record's extent, so that the cost of a file is bounded by its size.
#include "DatabaseFile.h"
#include "FileHandle.h"
#include "PlistText.h"
#include "PlistWriter.h"
#include "TrackLocation.h"

#include <gtest/gtest.h>

namespace itunesdb {
namespace {

using namespace dbwriter;  // the records of the test writer
using testing_support::DatabaseFile;
using testing_support::render;

// Each test builds a database in memory with the test writer, runs it through decode(), and checks
// the Cost that comes back: the rendered songs and playlists show which children were read, and
// the byte counts show what the reading took. Most cases set a record's total length by hand so
// that its end falls at a chosen byte of a child, then expect what lies before that byte and
// nothing after it. The last test is the counterweight: well-formed databases must come through
// complete in each item layout.
struct Cost {
    std::uint64_t fileBytes = 0;
    std::uint64_t bytesRead = 0;    // handed out by the file handle
    std::uint64_t outputBytes = 0;  // of the two property-list documents
    std::string songs;
    std::string playlists;
};

// The counter is attached before the parser exists, so whatever the parser reads on opening counts
// too. One parser serves both lists, so bytesRead is the cost of songs and playlists together.
Cost decode(const std::string& bytes)
{
    DatabaseFile file(bytes);
    const auto handle = file.handle();
    platform::FileHandle::ReadCounts counts;
    handle->countReadsInto(&counts);
    auto parser = itunesdb::iTunesDBParser::initWithHandle(handle);
    const auto songs = parser->allSongs();
    const auto playlists = parser->allPlaylists();
    return {bytes.size(), counts.bytesRead,
            platform::PlistWriter::document(songs).size() + platform::PlistWriter::document(playlists).size(),
            render(songs), render(playlists)};
}

// Doubling the records doubles the file. If each record read all the shared children, the work
// would grow about fourfold; the tests below allow a factor of 2.2.
TEST(ChildExtent, SharedChildrenCostLinearlyWhenTheRecordsDouble)
{
    const struct {
        SharedChildren kind;
        const char* name;
    } cases[] = {{SharedChildren::TrackStrings, "tracks sharing string records"},
                 {SharedChildren::PlaylistItems, "playlists sharing a name and items"}};
    for (const auto& c : cases) {
        const Cost small = decode(DatabaseWriter::sharedChildren(c.kind, 200));
        const Cost large = decode(DatabaseWriter::sharedChildren(c.kind, 400));
        // The ratio is compared in whole numbers: if the small file cost 1,000 bytes, the large
        // one must cost fewer than 2,200.
        EXPECT_LT(10 * large.bytesRead, 22 * small.bytesRead) << c.name;
        EXPECT_LT(10 * large.outputBytes, 22 * small.outputBytes) << c.name;
        // Growth alone would let a large constant factor through, so the totals are also held
        // against the file's own size.
        EXPECT_LT(large.bytesRead, large.fileBytes) << c.name;
        EXPECT_LT(large.outputBytes, 4 * large.fileBytes) << c.name;
    }
    // Each record's first child lies where its extent ends: none of the shared records is read.
    const Cost tracks = decode(DatabaseWriter::sharedChildren(SharedChildren::TrackStrings, 2));
    // Two records suffice to show the content: the numeric fields from the track's header are
    // there, and no string key is.
    EXPECT_EQ(tracks.songs, "[{identifier=1 l=0 lp=0 pc=0 s=0} {identifier=2 l=0 lp=0 pc=0 s=0}]");
    const Cost playlists = decode(DatabaseWriter::sharedChildren(SharedChildren::PlaylistItems, 2));
    EXPECT_EQ(playlists.playlists, "[{name=\"\" songs=[]} {name=\"\" songs=[]}]");
}

TEST(ChildExtent, TrackStringsStopAtTheTrackEnd)
{
    Track plain;
    plain.headerLength = 0x9C;
    plain.strings = {{1, "ABCDE"}, {4, "Artist"}};
    // 50 bytes. The text starts 40 bytes into the record, so a cut at 40 + 4 leaves two UTF-16
    // code units, and one at 40 + 5 leaves a spare byte that yields no character.
    const std::uint32_t title = 24 + 16 + 10;  // header, fields, five code units
    const struct {
        const char* name;
        // Empty keeps the length that the writer works out. A set value moves only the stated end:
        // the string records are still in the file behind it, where a reader that ignored the end
        // would find them.
        std::optional<std::uint32_t> totalLength;
        // A record counts once its type, at bytes 12 to 15, is inside: an end 16 bytes into the
        // artist gives an empty artist, while one at 11 cuts its 12-byte header and gives no
        // artist at all.
        const char* expected;
    } cases[] = {
        {"both records inside", {}, "{a=\"Artist\" identifier=0 l=0 lp=0 pc=0 s=0 t=\"ABCDE\"}"},
        {"the title cut after two code units", 0x9C + 40 + 4, "{identifier=0 l=0 lp=0 pc=0 s=0 t=\"AB\"}"},
        {"the title cut inside a code unit", 0x9C + 40 + 5, "{identifier=0 l=0 lp=0 pc=0 s=0 t=\"AB\"}"},
        {"the artist's header straddles the end", 0x9C + title + 11, "{identifier=0 l=0 lp=0 pc=0 s=0 t=\"ABCDE\"}"},
        {"the artist's type inside, its text outside", 0x9C + title + 16,
         "{a=\"\" identifier=0 l=0 lp=0 pc=0 s=0 t=\"ABCDE\"}"},
        {"the title's header straddles the end", 0x9C + 11, "{identifier=0 l=0 lp=0 pc=0 s=0}"},
        {"a total length shorter than the header", 0x9C - 1, "{identifier=0 l=0 lp=0 pc=0 s=0}"},
    };
    for (const auto& c : cases) {
        Track track = plain;
        track.totalLength = c.totalLength;
        EXPECT_EQ(decode(DatabaseWriter::write(Database{{track}, {}, ItemLayout::Nested})).songs,
                  std::string("[") + c.expected + "]")
            << c.name;
    }
}

TEST(ChildExtent, PlaylistChildrenStopAtThePlaylistEnd)
{
    const std::uint32_t header = 0x6C;
    const std::uint32_t name = 24 + 16 + 6;  // "Mix"
    // 76 bytes of item and 44 of string record make 120, so the second item starts at 108 + 46 +
    // 120 = 274. Its identifier takes bytes 24 to 27: an end at 302 includes item 9, one at 301
    // loses it.
    const std::uint32_t item = 0x4C + 24 + 20;  // with its nested string record
    const struct {
        const char* name;
        std::optional<std::uint32_t> totalLength;
        // An item counts as soon as its identifier is inside, even if its nested string record is
        // not. The type appears only in the rows where some of the name's text was read.
        const char* expected;
    } cases[] = {
        {"every child inside", {}, "{name=\"Mix\" songs=[7 9 11] type=1}"},
        {"the second item's identifier just inside", header + name + item + 28, "{name=\"Mix\" songs=[7 9] type=1}"},
        {"the second item's identifier straddles the end", header + name + item + 27, "{name=\"Mix\" songs=[7] type=1}"},
        {"the second item's header straddles the end", header + name + item + 11, "{name=\"Mix\" songs=[7] type=1}"},
        {"the name cut after one code unit", header + 42, "{name=\"M\" songs=[] type=1}"},
        {"the name record's header just inside", header + 12, "{name=\"\" songs=[]}"},
        {"the name record outside: no bytes", header + 11, "{name=\"\" songs=[]}"},
        {"a total length shorter than the header", header - 8, "{name=\"\" songs=[]}"},
    };
    for (const auto& c : cases) {
        Playlist mix{"Mix", 1, 0, {}, {}, {7, 9, 11}};
        mix.totalLength = c.totalLength;
        EXPECT_EQ(decode(DatabaseWriter::write(Database{{}, {mix}, ItemLayout::Nested})).playlists,
                  std::string("[") + c.expected + "]")
            << c.name;
    }
}

// The header length is a claim of the file. Reading a whole header to get at a few fields would
// cost 2 MiB for the track and as much again for the playlist.
TEST(ChildExtent, HeaderThatClaimsMegabytesCostsOneSmallRead)
{
    Track track;
    track.identifier = 5;
    // Nonzero, so that lm appears in the output and proves that the header's fields are still
    // decoded.
    track.modified = 99;
    track.headerLength = 2U << 20;
    Playlist list{"Big", 1, 3, {}, {}, {5}};
    list.headerLength = 2U << 20;
    const Cost cost = decode(DatabaseWriter::write(Database{{track}, {list}, ItemLayout::Nested}));
    EXPECT_EQ(cost.songs, "[{identifier=5 l=0 lm=99 lp=0 pc=0 s=0}]");
    EXPECT_EQ(cost.playlists, "[{listindex=3 name=\"Big\" songs=[5] type=1}]");
    EXPECT_LT(cost.bytesRead, 4096U) << "of a file of " << cost.fileBytes << " bytes";
}

// Well-formed files keep every child inside its parent's total length: the bound changes nothing,
// whether items carry their string record as a sibling, as a child or not at all.
class WellFormed : public ::testing::TestWithParam<ItemLayout> {};

TEST_P(WellFormed, EveryTrackAndPlaylistAsWritten)
{
    Database database;
    database.layout = GetParam();
    std::string songs;
    const std::string location = player::TrackLocation::locationOfFile("F00/A.mp3");
    for (std::uint32_t headerLength : {156U, 244U, 356U, 388U}) {
        Track track;
        // The header length doubles as the identifier, so a wrong track in a playlist names the
        // header size that went wrong.
        track.identifier = headerLength;
        track.headerLength = headerLength;
        const std::string title = "Title " + std::to_string(headerLength);
        // The record of type 100 holds raw bytes and has no key in the expected output: it must be
        // stepped over without disturbing its neighbours.
        track.strings = {{1, title}, {2, location}, {4, "Artist"}, {100, "", u"", 0, {}, "tail"}};
        database.tracks.push_back(track);
        songs += std::string(songs.empty() ? "" : " ") + "{a=\"Artist\" identifier=" + std::to_string(headerLength)
                 + " l=0 lp=0 p=\"" + location + "\" pc=0 s=0 t=\"" + title + "\"}";
    }
    // The items run against the order of the tracks, 244 before 156, and must come out in that
    // order. The records of types 50 and 51 leave no trace in the output.
    Playlist smart{"Smart", 1, 2, {{50, "", u"", 0, {}, std::string(40, '\3')}, {51, "", u"", 0, {}, "rules"}}, {}, {244, 156}};
    database.playlists = {DatabaseWriter::masterPlaylist("Pod", database.tracks), smart, Playlist{"Empty", 1, 3, {}, {}, {}}};
    const Cost cost = decode(DatabaseWriter::write(database));
    EXPECT_EQ(cost.songs, "[" + songs + "]");
    EXPECT_EQ(cost.playlists, "[{listindex=1 name=\"Pod\" songs=[156 244 356 388] type=1} "
                              "{listindex=2 name=\"Smart\" songs=[244 156] type=1} {listindex=3 name=\"Empty\" songs=[] type=1}]");
}

INSTANTIATE_TEST_SUITE_P(Layouts, WellFormed, ::testing::Values(ItemLayout::Sibling, ItemLayout::Nested, ItemLayout::Bare),
                         [](const ::testing::TestParamInfo<ItemLayout>& layout) {
                             // The layout's name ends the test's name, so a failure shows which
                             // layout broke. GoogleTest needs these names to be unique.
                             return std::string(layout.param == ItemLayout::Sibling  ? "Sibling"
                                                : layout.param == ItemLayout::Nested ? "Nested"
                                                                                     : "Bare");
                         });

} // namespace
} // namespace itunesdb
