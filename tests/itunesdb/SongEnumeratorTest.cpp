// SPDX-License-Identifier: GPL-3.0-or-later
#include "BadFileFormat.h"
#include "DatabaseFile.h"
#include "PlistText.h"
#include "TrackLocation.h"
#include "iTunesDBSongEnumerator.h"

#include <gtest/gtest.h>

#include <functional>

namespace itunesdb {
namespace {

using dbwriter::Database;
using dbwriter::DatabaseWriter;
using dbwriter::StringRecord;
using dbwriter::Track;
using testing_support::DatabaseFile;
using testing_support::render;

// Decodes the tracks of a database with just these tracks.
std::vector<std::string> decode(const std::vector<Track>& tracks)
{
    // Neither playlists nor anything else but the tracks is asked for, so each test sees just the
    // records it describes.
    DatabaseFile file(Database{tracks, {}, dbwriter::ItemLayout::Nested});
    auto parser = file.parser();
    std::vector<std::string> rendered;
    for (const auto& track : parser->allSongs())
        rendered.push_back(render(track));
    return rendered;
}

std::string decodeOne(const Track& track)
{
    const auto all = decode({track});
    // A wrong number of tracks becomes text too, so the comparison in the test fails and shows the
    // number.
    return all.size() == 1 ? all[0] : "tracks: " + std::to_string(all.size());
}

TEST(SongEnumerator, EveryFieldLandsUnderItsKey)
{
    const std::string location = player::TrackLocation::locationOfFile("F00/ABCD.mp3");
    // Each value differs from the others, so a field stored under the wrong key is noticed. The
    // two times have their top bit set and must stay positive: 0xC0000001 is 3221225473.
    const Track track{.identifier = 42, .rating = 60, .added = 0xC0000001, .size = 4000000, .length = 215000,
                      .trackNumber = 3, .trackCount = 12, .year = 1999, .bitRate = 192, .playCount = 7,
                      .lastPlayed = 0xBEEF0000, .modified = 99,
                      .strings = {{1, "Title"}, {2, location}, {3, "Album"}, {4, "Artist"},
                                  {5, "Genre"}, {6, "MPEG audio file"}, {8, "Comment"}, {12, "Composer"}}};
    EXPECT_EQ(decodeOne(track),
              "{a=\"Artist\" al=\"Album\" b=192 c=\"Comment\" cp=\"Composer\" g=\"Genre\" identifier=42 "
              "k=\"MPEG audio file\" l=215000 lm=99 lp=3203334144 ot=12 p=\"" + location + "\" "
              "pc=7 r=3 s=4000000 t=\"Title\" ta=3 tc=3221225473 y=1999}");
}

TEST(SongEnumerator, AllZeroTrackKeepsOnlyTheAlwaysPresentKeys)
{
    // These five keys are kept even at 0; a rating, year, bit rate, track number or time of adding
    // that is 0 leaves its key out.
    EXPECT_EQ(decodeOne(Track{}), "{identifier=0 l=0 lp=0 pc=0 s=0}");
}

TEST(SongEnumerator, RatingAndPlayCountBytes)
{
    // The rating shown equals bits 4 to 6 of the byte: 80 is 0x50 and gives 5, 255 gives 7, and
    // 128 is 0x80, whose three bits are 0, so the key is left out. The play count keeps only its
    // low byte: 300 is 0x12C and gives 0x2C, which is 44, and 256 gives a 0 that is still shown.
    const struct {
        std::uint8_t rating;
        std::uint32_t playCount;
        const char* expected;
    } cases[] = {
        {20, 0, "{identifier=0 l=0 lp=0 pc=0 r=1 s=0}"},   {40, 0, "{identifier=0 l=0 lp=0 pc=0 r=2 s=0}"},
        {60, 0, "{identifier=0 l=0 lp=0 pc=0 r=3 s=0}"},   {80, 0, "{identifier=0 l=0 lp=0 pc=0 r=5 s=0}"},
        {100, 0, "{identifier=0 l=0 lp=0 pc=0 r=6 s=0}"},  {128, 0, "{identifier=0 l=0 lp=0 pc=0 s=0}"},
        {255, 0, "{identifier=0 l=0 lp=0 pc=0 r=7 s=0}"},  {0, 300, "{identifier=0 l=0 lp=0 pc=44 s=0}"},
        {0, 256, "{identifier=0 l=0 lp=0 pc=0 s=0}"},      {0, 0xAB, "{identifier=0 l=0 lp=0 pc=171 s=0}"},
    };
    for (const auto& c : cases) {
        Track track;
        track.rating = c.rating;
        track.playCount = c.playCount;
        EXPECT_EQ(decodeOne(track), c.expected) << "rating " << int(c.rating) << " count " << c.playCount;
    }
}

TEST(SongEnumerator, ShortHeadersLeaveOutTheFieldsTheyDoNotHold)
{
    // A field counts only if the header holds all of it. The play count ends at byte 84, the last
    // played time at 92 and the modified time at 108, so one byte less drops the key altogether,
    // even for the keys that a longer header shows at 0.
    const struct {
        std::uint32_t headerLength;
        const char* expected;
    } cases[] = {
        {60, "{b=5 identifier=1 l=3 s=2}"},
        {83, "{b=5 identifier=1 l=3 s=2}"},
        {84, "{b=5 identifier=1 l=3 pc=4 s=2}"},
        {91, "{b=5 identifier=1 l=3 pc=4 s=2}"},
        {92, "{b=5 identifier=1 l=3 lp=6 pc=4 s=2}"},
        {107, "{b=5 identifier=1 l=3 lp=6 pc=4 s=2}"},
        {108, "{b=5 identifier=1 l=3 lm=7 lp=6 pc=4 s=2}"},
    };
    for (const auto& c : cases) {
        Track track;
        track.identifier = 1, track.size = 2, track.length = 3, track.playCount = 4, track.bitRate = 5;
        track.lastPlayed = 6, track.modified = 7, track.headerLength = c.headerLength;
        EXPECT_EQ(decodeOne(track), c.expected) << "header length " << c.headerLength;
    }
}

TEST(SongEnumerator, TooShortHeaderRaisesBadFileFormatEveryTimeWithoutMoving)
{
    Track shortTrack;
    // One byte below the shortest header that can be decoded, 60.
    shortTrack.headerLength = 59;
    // A good track on either side: the first shows that the walk gets to the bad one, and the last
    // would be returned if the enumerator stepped over it.
    DatabaseFile file(Database{{Track{}, shortTrack, Track{}}, {}, dbwriter::ItemLayout::Nested});
    auto parser = file.parser();
    auto songs = parser->songEnumerator();
    ASSERT_TRUE(songs->nextObject());
    // The second attempt must fail just like the first, as the enumerator stays on the bad track.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            songs->nextObject();
            ADD_FAILURE() << "no failure on attempt " << attempt;
        } catch (const BadFileFormat& failure) {
            EXPECT_STREQ(failure.what(), "Bad File Format");
        }
    }
    // The tracks before the bad one are not handed back as a shorter list; the whole call fails.
    EXPECT_THROW(parser->allSongs(), BadFileFormat);
}

TEST(SongEnumerator, StringRecordsByType)
{
    // After type and text, the fourth value replaces the text length and the fifth the record
    // length. A text length of 7 gives three units, "ABC"; 200 is cut to the bytes the record has.
    // Only the types with a key are shown, and an empty text still sets its key.
    const struct {
        const char* name;
        std::vector<StringRecord> strings;
        const char* expected;
    } cases[] = {
        {"unkeyed types add nothing", {{7, "x"}, {9, "x"}, {10, "x"}, {11, "x"}, {13, "x"}, {0, "x"}, {2, "loc"}},
         "{identifier=0 l=0 lp=0 p=\"loc\" pc=0 s=0}"},
        {"the later of two wins", {{1, "first"}, {1, "second"}}, "{identifier=0 l=0 lp=0 pc=0 s=0 t=\"second\"}"},
        {"empty text is kept", {{4, ""}}, "{a=\"\" identifier=0 l=0 lp=0 pc=0 s=0}"},
        {"odd text length", {{1, "ABCD", {}, 7}}, "{identifier=0 l=0 lp=0 pc=0 s=0 t=\"ABC\"}"},
        {"text length past the record", {{1, "AB", {}, 200}}, "{identifier=0 l=0 lp=0 pc=0 s=0 t=\"AB\"}"},
        {"record too short for a type word is passed over", {{1, "x", {}, {}, 15}},
         "{identifier=0 l=0 lp=0 pc=0 s=0}"},
    };
    for (const auto& c : cases) {
        Track track;
        track.strings = c.strings;
        EXPECT_EQ(decodeOne(track), c.expected) << c.name;
    }
}

TEST(SongEnumerator, RecordThatIsNoStringRecordEndsTheStrings)
{
    Track track;
    track.strings = {{1, "Title"}};
    // The string records written after a foreign record are not read.
    Track outer = track;
    // `between` puts raw bytes where the strings would be, which allows a record that the writer
    // would not make itself.
    outer.strings.clear();
    // The foreign record is well formed, with both lengths 12, so it could be stepped over to
    // reach the artist. The strings end there all the same. The literal needs its length of 12
    // because it holds zero bytes.
    outer.between = DatabaseWriter::stringRecord({1, "Title"}) + std::string("mhzz\x0C\0\0\0\x0C\0\0\0", 12)
                    + DatabaseWriter::stringRecord({4, "Artist"});
    EXPECT_EQ(decodeOne(outer), "{identifier=0 l=0 lp=0 pc=0 s=0 t=\"Title\"}");
    Track foreignFirst;
    // With the foreign record in first place not even the title is read, but the track itself
    // still counts.
    foreignFirst.between = std::string("mhzz\x0C\0\0\0\x0C\0\0\0", 12) + DatabaseWriter::stringRecord({1, "Title"});
    EXPECT_EQ(decodeOne(foreignFirst), "{identifier=0 l=0 lp=0 pc=0 s=0}");
}

TEST(SongEnumerator, EndsAfterTheLastTrackAndAtAForeignStart)
{
    DatabaseFile file(Database{{Track{}, Track{}}, {}, dbwriter::ItemLayout::Nested});
    auto parser = file.parser();
    auto songs = parser->songEnumerator();
    EXPECT_TRUE(songs->nextObject());
    EXPECT_TRUE(songs->nextObject());
    EXPECT_FALSE(songs->nextObject());
    // Asking again after the end is allowed and gives the same answer.
    EXPECT_FALSE(songs->nextObject());

    // An offset of 1 GiB lies far past the end of this small file and gives an empty walk, not a
    // failure.
    auto atEnd = iTunesDBSongEnumerator::initWithHandle(file.handle(), 1U << 30);
    EXPECT_FALSE(atEnd->nextObject());
    // Offset 0 holds the database's own header, which is not a track.
    auto onRoot = iTunesDBSongEnumerator::initWithHandle(file.handle(), 0);
    EXPECT_FALSE(onRoot->nextObject());
}

TEST(SongEnumerator, TheCountIsByte68WholeOnceTheHeaderReachesByte71)
{
    // Halves of the byte below and above ten, and both ends of the range.
    const struct {
        std::uint8_t byte;
        int count;
    } cases[] = {{0x00, 0}, {0x09, 9}, {0x0A, 10}, {0x0F, 15}, {0x2C, 44}, {0x90, 144}, {0xA0, 160}, {0xFF, 255}};
    // Here 72 is 68 plus one whole word. A read from a neighbouring byte would give 0x77, which is
    // 119 and none of the expected counts.
    std::vector<std::byte> data(72, std::byte{0x77});  // the bytes around the count play no part
    for (const auto& c : cases) {
        data[68] = std::byte{c.byte};
        EXPECT_EQ(TrackDecoder::retrieveCount(data), c.count) << int(c.byte);
    }
    // The byte at 68 is still there, but the word it begins is one byte short, and then there is
    // no count at all, not a 0.
    data.resize(71);
    EXPECT_FALSE(TrackDecoder::retrieveCount(data));
}

} // namespace
} // namespace itunesdb

namespace itunesdb {
namespace {

// The figures of each track of `tracks`, as the enumerator gives them beside the dictionaries;
// `poke` changes the database's bytes before they are read.
std::vector<TrackFigures> figuresOf(const std::vector<dbwriter::Track>& tracks,
                                    const std::function<void(std::string&)>& poke = {})
{
    std::string bytes = dbwriter::DatabaseWriter::write(dbwriter::Database{tracks, {}, dbwriter::ItemLayout::Nested});
    // The default `poke` is an empty function, which must not be called.
    if (poke)
        poke(bytes);
    testing_support::DatabaseFile file(bytes);
    auto parser = file.parser();
    const auto songs = parser->songEnumerator();
    std::vector<TrackFigures> figures;
    while (songs->nextObject())
        figures.push_back(songs->figures());
    return figures;
}

// Overwrites four bytes, low byte first, and never lengthens the string, so `at` + 3 must lie
// inside it.
void putWord(std::string& bytes, std::size_t at, std::uint32_t value)
{
    for (int b = 0; b < 4; ++b)
        bytes[at + static_cast<std::size_t>(b)] = static_cast<char>(value >> (8 * b) & 0xFF);
}

// The figures carry what the dictionary cuts or leaves out: the rating byte as stored, the whole
// play count, the skips, the disc and the album artist; each track its own, none left from the
// one before; a header that ends before a field gives 0 for it.
TEST(SongEnumeratorFigures, TheFiguresCarryWhatTheDictionaryLeavesOut)
{
    // The dictionary would show a play count of 0x45, the low byte of 0x12345, and a rating of 5
    // for the 80. The figures keep both whole. The word written as `modified` comes back as
    // `added`, and the string of type 22 as the album artist.
    const dbwriter::Track first{.identifier = 1, .rating = 80, .trackNumber = 3, .trackCount = 12, .year = 1999,
                                .playCount = 0x12345, .lastPlayed = 0xBEEF0000, .modified = 0xC0000001,
                                .strings = {{1, "Title"}, {22, "Various"}}};
    const dbwriter::Track second{.identifier = 2, .strings = {{1, "Other"}}};
    const std::vector<TrackFigures> figures = figuresOf({first, second}, [](std::string& bytes) {
        // The first "mhit" is the first track, and the offsets below count from there. The second
        // track is left untouched, so its figures must all be the defaults.
        const std::size_t track = bytes.find("mhit");
        // The disc and the number of discs; the words at 156 and 160 are the skips and the time of
        // the last one.
        putWord(bytes, track + 92, 2);
        putWord(bytes, track + 96, 3);
        putWord(bytes, track + 156, 17);
        putWord(bytes, track + 160, 0xBEEF1111);
    });
    ASSERT_EQ(figures.size(), 2u);
    EXPECT_EQ(figures[0], (TrackFigures{.rating = 80, .plays = 0x12345, .skips = 17, .lastPlayed = 0xBEEF0000,
                                        .lastSkipped = 0xBEEF1111, .added = 0xC0000001, .trackNumber = 3,
                                        .trackCount = 12, .discNumber = 2, .discCount = 3, .year = 1999,
                                        .albumArtist = "Various"}));
    // The second track has a title but no album artist, so a value kept from one track to the next
    // would show here.
    EXPECT_EQ(figures[1], TrackFigures{}) << "the second track took the first one's album artist";

    // A header of 108 bytes ends before the skips and the disc; one of 60 before the plays.
    const struct {
        // At 108 the word read as `added` just fits, ending on the last byte. At 60 it is gone
        // along with the plays, while the rating and the year lie early enough to be kept.
        std::uint32_t headerLength;
        TrackFigures figures;
    } cases[] = {
        {108, {.rating = 80, .plays = 9, .added = 5, .year = 1999}},
        {60, {.rating = 80, .year = 1999}},
    };
    for (const auto& c : cases) {
        const dbwriter::Track shortTrack{.rating = 80, .year = 1999, .playCount = 9, .modified = 5,
                                         .headerLength = c.headerLength};
        const std::vector<TrackFigures> got = figuresOf({shortTrack});
        ASSERT_EQ(got.size(), 1u) << c.headerLength;
        EXPECT_EQ(got[0], c.figures) << c.headerLength;
    }
}

} // namespace
} // namespace itunesdb
