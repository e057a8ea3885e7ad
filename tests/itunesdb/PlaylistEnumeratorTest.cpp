// SPDX-License-Identifier: GPL-3.0-or-later
#include "DatabaseFile.h"
#include "PlistText.h"
#include "iTunesDBPlaylistEnumerator.h"

#include <gtest/gtest.h>

namespace itunesdb {
namespace {

using namespace dbwriter;  // the records of the test writer
using testing_support::DatabaseFile;
using testing_support::render;

// Writes playlists to a file, reads them back and compares the whole result as one rendered
// string, which covers order, items and the presence of keys at once. decode() does this round
// trip for most tests, and tracks() supplies bare tracks for a master playlist. The tests on
// BothLayouts run once with sibling and once with nested items and expect the same text from both.
// The others fix one layout and vary item counts, header lengths, the end of the file or the
// starting offset.
std::vector<Track> tracks(std::initializer_list<std::uint32_t> identifiers)
{
    std::vector<Track> list;
    for (std::uint32_t identifier : identifiers) {
        Track track;
        track.identifier = identifier;
        list.push_back(track);
    }
    return list;
}

std::string decode(const std::vector<Playlist>& playlists, ItemLayout layout, const std::vector<Track>& songs = {})
{
    // Without songs the file has playlists only. Their items are still read back, since they are
    // not checked against the tracks.
    DatabaseFile file(Database{songs, playlists, layout});
    return render(file.parser()->allPlaylists());
}

class BothLayouts : public ::testing::TestWithParam<ItemLayout> {};

TEST_P(BothLayouts, ItemsOfEveryPlaylistInFileOrder)
{
    const auto songs = tracks({7, 9, 11});
    // Track 9 is listed twice and around 7: items keep their order and duplicates are not merged.
    Playlist mix{"Mix", 1, 0, {}, {}, {9, 7, 9}};
    Playlist empty{"Nothing", 1, 0, {}, {}, {}};
    // An item with identifier 0 is dropped and the one after it is kept, so {0, 11} is read as
    // [11].
    Playlist zero{"Gap", 1, 5, {}, {}, {0, 11}};
    EXPECT_EQ(decode({DatabaseWriter::masterPlaylist("Sample iPod", songs), mix, empty, zero}, GetParam(), songs),
              "[{listindex=1 name=\"Sample iPod\" songs=[7 9 11] type=1} {name=\"Mix\" songs=[9 7 9] type=1} "
              "{name=\"Nothing\" songs=[] type=1} {listindex=5 name=\"Gap\" songs=[11] type=1}]");
}

TEST_P(BothLayouts, FirstPlaylistWithOneExtraStringRecordLikeEveryOther)
{
    // Name record, one string record, then the items: the plain pattern of older files.
    Playlist first{"First", 1, 0, {{100, ""}}, {}, {7, 9}};
    // A copy that differs only in its name, so any difference in how the first playlist is treated
    // shows up in the items.
    Playlist second = first;
    second.name = "Second";
    EXPECT_EQ(decode({first, second}, GetParam()),
              "[{name=\"First\" songs=[7 9] type=1} {name=\"Second\" songs=[7 9] type=1}]");
}

INSTANTIATE_TEST_SUITE_P(Layouts, BothLayouts, ::testing::Values(ItemLayout::Sibling, ItemLayout::Nested),
                         [](const ::testing::TestParamInfo<ItemLayout>& layout) {
                             return layout.param == ItemLayout::Sibling ? std::string("Sibling") : std::string("Nested");
                         });

TEST(PlaylistEnumerator, ItemCountDecidesWhetherItemsAreRead)
{
    // The count of 0 wins over the item that is present: 7 is not read, and the walk still finds
    // the next playlist.
    Playlist saysNone{"Says none", 1, 0, {}, 0, {7}};
    // The opposite case: three items are announced and none follow. The walk must stop at the next
    // playlist and not take its item 9 for this one.
    Playlist saysSome{"Says some", 1, 0, {{100, ""}}, 3, {}};
    Playlist next{"Next", 1, 0, {}, {}, {9}};
    EXPECT_EQ(decode({saysNone, saysSome, next}, ItemLayout::Nested),
              "[{name=\"Says none\" songs=[] type=1} {name=\"Says some\" songs=[] type=1} {name=\"Next\" songs=[9] type=1}]");
}

TEST(PlaylistEnumerator, ZeroWordsLeaveKeysOut)
{
    // Type and list index are both 0 and their keys are left out, whereas the empty name is still
    // given as a key.
    Playlist untyped{"", 0, 0, {}, {}, {}};
    EXPECT_EQ(decode({untyped}, ItemLayout::Nested), "[{name=\"\" songs=[]}]");
}

TEST(PlaylistEnumerator, ShortRecordsCountAsZeroWords)
{
    Playlist shortHeader{"Short", 1, 4, {}, {}, {7}};
    // The type and list index still come through as 1 and 4, and only item 7 is lost. The playlist
    // behind it is read normally, so the short header does not throw off the walk.
    shortHeader.headerLength = 19;  // no whole item count: no items are read
    Playlist normal{"Normal", 1, 4, {}, {}, {9}};
    EXPECT_EQ(decode({shortHeader, normal}, ItemLayout::Nested),
              "[{listindex=4 name=\"Short\" songs=[] type=1} {listindex=4 name=\"Normal\" songs=[9] type=1}]");
}

TEST(PlaylistEnumerator, LastPlaylistWithItemsUpToTheEndOfTheFile)
{
    // No record follows the two items, so the enumerator must stop at the end of the file itself.
    const std::string bytes = DatabaseWriter::write(Database{{}, {{"End", 1, 0, {}, {}, {3, 4}}}, ItemLayout::Sibling});
    DatabaseFile file(bytes);
    auto parser = file.parser();
    auto playlists = parser->playlistEnumerator();
    EXPECT_EQ(render(*playlists->nextObject()), "{name=\"End\" songs=[3 4] type=1}");
    EXPECT_FALSE(playlists->nextObject());

    // Cut just after the name record: the walk meets the end of the file at once.
    DatabaseFile cut(bytes.substr(0, bytes.size() - 2 * (0x4C + 44)));
    EXPECT_EQ(render(cut.parser()->allPlaylists()), "[{name=\"End\" songs=[] type=1}]");
}

TEST(PlaylistEnumerator, CreatedWhereNoPlaylistStandsYieldsNothing)
{
    DatabaseFile file(Database{{}, {{"One", 1, 0, {}, {}, {}}}, ItemLayout::Nested});
    // Offset 0 is the head of the file, where no playlist stands, and 1 << 20 lies far beyond the
    // end of this small file. Both give nothing on the first call and raise no error.
    EXPECT_FALSE(iTunesDBPlaylistEnumerator::initWithHandle(file.handle(), 0)->nextObject());
    EXPECT_FALSE(iTunesDBPlaylistEnumerator::initWithHandle(file.handle(), 1U << 20)->nextObject());
}

} // namespace
} // namespace itunesdb
