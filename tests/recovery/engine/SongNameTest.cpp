// SPDX-License-Identifier: GPL-3.0-or-later
#include "SongName.h"
#include "Utf8Cut.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace recovery {
namespace {

// Checks how songFileName turns an artist, a title and a file's own name into a new name. A table
// of tags and expected names covers separators, refused characters, invalid UTF-8, blank fields,
// dots and cutting. A sweep then puts each byte value into an overlong title and walks the result
// character by character with utf8CharacterLength, and a last test passes a smaller limit. The
// UTF-8 pieces declared here are shared by the tests and have known byte lengths, which the
// expected cut positions are calculated from.
const std::string e = "\xC3\xA9";          // é, two bytes
const std::string euro = "\xE2\x82\xAC";   // €, three bytes
const std::string clef = "\xF0\x9D\x84\x9E"; // 𝄞, four bytes
// U+FFFD, expected once for each invalid byte rather than once for each bad sequence: a three-byte
// surrogate and two four-byte sequences that are not allowed give 3 + 4 + 4 = 11 of them.
const std::string fffd = "\xEF\xBF\xBD";

std::string repeated(const std::string& piece, std::size_t times)
{
    std::string text;
    for (std::size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

// The text in what also becomes the test's name, so two rows must still differ after their
// punctuation is replaced. Absent tags (nullopt) and tags with a blank title are separate inputs
// that both lead back to ownName.
struct NameCase {
    const char* what;
    std::optional<SongTags> tags;
    std::string ownName;
    std::string expected;
};

class SongNameRules : public ::testing::TestWithParam<NameCase> {};

TEST_P(SongNameRules, GivesTheExpectedName)
{
    const NameCase& c = GetParam();
    EXPECT_EQ(songFileName(c.tags, c.ownName), c.expected) << c.what;
}

// The stem gets what the limit leaves after the extension: 255 - 4 = 251 bytes for ".mp3", so 251
// letters, or 1 + 125 * 2 bytes. Four-byte characters after "ab" reach 2 + 62 * 4 = 250, and the
// last byte stays unused. After a 250-letter artist only the space of " - Song" would fit, and it
// is dropped. A 255-byte extension leaves no room for a stem, so the 256-byte own name comes back
// unchanged. The literal with a NUL needs its length, 10, and "\x7F" is closed before "C1" because
// a hex escape swallows the hex digits after it.
INSTANTIATE_TEST_SUITE_P(
    Table, SongNameRules,
    ::testing::Values(
        NameCase{"artist and title", SongTags{"Octave", "Low Hum"}, "KQRT.mp3", "Octave - Low Hum.mp3"},
        NameCase{"no artist", SongTags{"", "Low Hum"}, "KQRT.m4a", "Low Hum.m4a"},
        NameCase{"no title keeps the own name", SongTags{"Octave", ""}, "KQRT.mp3", "KQRT.mp3"},
        NameCase{"no tags keep the own name", std::nullopt, "KQRT.mp3", "KQRT.mp3"},
        NameCase{"extension kept as it is", SongTags{"A", "B"}, "KQRT.M4A", "A - B.M4A"},
        NameCase{"only the last extension", SongTags{"A", "B"}, "KQ.RT.wav", "A - B.wav"},
        NameCase{"own name without extension", SongTags{"A", "B"}, "KQRT", "A - B"},
        NameCase{"own dot file has no extension", SongTags{"A", "B"}, ".KQRT", "A - B"},
        NameCase{"UTF-8 kept", SongTags{"Caf" + e + " Bleu", "Ni" + euro + clef}, "X.mp3",
                 "Caf" + e + " Bleu - Ni" + euro + clef + ".mp3"},
        NameCase{"slash and NUL", SongTags{"AC/DC", std::string("Back\0Black", 10)}, "X.mp3", "AC-DC - Back-Black.mp3"},
        NameCase{"refused by FAT and NTFS", SongTags{"a\\b:c", "*?\"<>|"}, "X.mp3", "a-b-c - ______.mp3"},
        NameCase{"control characters", SongTags{"Tab\tNew\nLine", "Del\x7F" "C1\xC2\x85."}, "X.mp3",
                 "Tab New Line - Del C1 ..mp3"},
        NameCase{"invalid UTF-8", SongTags{"Caf\xE9", "\xC3(\xED\xA0\x80\xF0\x82\x82\xAC\xF4\x90\x80\x80"}, "X.mp3",
                 "Caf" + fffd + " - " + fffd + "(" + repeated(fffd, 11) + ".mp3"},
        NameCase{"title cut short", SongTags{"A", "Ni\xE2\x82"}, "X.mp3", "A - Ni" + fffd + fffd + ".mp3"},
        NameCase{"spaces at the ends", SongTags{"  Octave ", " Low Hum  "}, "X.mp3", "Octave - Low Hum.mp3"},
        NameCase{"blank artist is none", SongTags{" \t ", "Low Hum"}, "X.mp3", "Low Hum.mp3"},
        NameCase{"blank title is none", SongTags{"Octave", " \n "}, "KQRT.mp3", "KQRT.mp3"},
        NameCase{"leading dots dropped", SongTags{"", "...And Then"}, "X.mp3", "And Then.mp3"},
        NameCase{"leading dot of the artist", SongTags{".hidden", "Song"}, "X.mp3", "hidden - Song.mp3"},
        NameCase{"title of dots only is none", SongTags{"", " . .. "}, "KQRT.mp3", "KQRT.mp3"},
        NameCase{"artist of dots only is none", SongTags{"...", "Song"}, "X.mp3", "Song.mp3"},
        NameCase{"dots after the artist stay", SongTags{"Octave", "...And Then"}, "X.mp3", "Octave - ...And Then.mp3"},
        NameCase{"long ASCII title", SongTags{"", repeated("a", 300)}, "X.mp3", repeated("a", 251) + ".mp3"},
        NameCase{"long title cut before a character", SongTags{"", "a" + repeated(e, 150)}, "X.mp3",
                 "a" + repeated(e, 125) + ".mp3"},
        NameCase{"long title cut before a four-byte character", SongTags{"", "ab" + repeated(clef, 80)}, "X.m4a",
                 "ab" + repeated(clef, 62) + ".m4a"},
        NameCase{"cut leaves no trailing space", SongTags{repeated("a", 250), "Song"}, "X.mp3",
                 repeated("a", 250) + ".mp3"},
        NameCase{"extension that fills the name", SongTags{"A", "B"}, "X." + repeated("x", 254), "X." + repeated("x", 254)}),
    [](const ::testing::TestParamInfo<NameCase>& param) {
        // GoogleTest accepts only letters, digits and underscores in the name of a parameterized
        // test, and the names must be unique within the suite.
        std::string name = param.param.what;
        for (char& c : name)
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

TEST(SongName, IsAlwaysWellFormedUtf8WithinTheLimit)
{
    // Every byte value at every place of a long title: the name stays a well-formed UTF-8
    // name of at most the limit, with no byte the file systems refuse.
    for (int byte = 0; byte < 256; ++byte) {
        for (std::size_t limit : {fileNameLimit, std::size_t{40}}) {
            // One piece is 1 + 2 + 1 + 4 = 8 bytes, so the title has 320 bytes and has to be cut
            // under both limits.
            const std::string title = repeated(std::string(1, static_cast<char>(byte)) + e + "b" + clef, 40);
            const std::string name = songFileName(SongTags{"Art", title}, "KQRT.mp3", limit);
            EXPECT_LE(name.size(), limit);
            // Stops the test on a mismatch, which also guarantees that the name is not empty when
            // front() is called below.
            ASSERT_TRUE(name.ends_with(".mp3"));
            // Steps from lead byte to lead byte. The length must be asserted inside the loop: a
            // length of 0 would leave the position where it is and the loop would never end.
            for (std::size_t at = 0; at < name.size(); at += utf8CharacterLength(name, at)) {
                ASSERT_NE(utf8CharacterLength(name, at), 0U) << "byte " << byte << " at " << at;
                ASSERT_EQ(std::string("/\\:*?\"<>|").find(name[at]), std::string::npos) << "byte " << byte;
                // Without the cast, lead bytes from 0x80 up would be negative where char is signed
                // and would fail this check. It also covers NUL, which the list of refused
                // characters leaves out.
                ASSERT_GE(static_cast<unsigned char>(name[at]), 0x20) << "byte " << byte;
            }
            EXPECT_NE(name.front(), ' ');
            EXPECT_NE(name.front(), '.');
        }
    }
}

TEST(SongName, LeavesRoomThatTheCallerAsksFor)
{
    // The limit is 255 - 7 = 248 bytes. The extension takes 4, and the remaining 244 hold 122
    // two-byte characters.
    const std::string name = songFileName(SongTags{"", repeated(e, 200)}, "X.mp3", fileNameLimit - 7);
    EXPECT_EQ(name, repeated(e, 122) + ".mp3");
}

} // namespace
} // namespace recovery
