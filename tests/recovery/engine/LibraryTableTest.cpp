// SPDX-License-Identifier: GPL-3.0-or-later
// The library table on its own: its rows' order and fields, and its times against the form the
// ratings in the tags take.
#include "LibraryTable.h"
#include "RatingTags.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace recovery {
namespace {

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    EXPECT_EQ(start, text.size()) << "every line ends in CR LF";
    return lines;
}

// The rows come in byte order of the names whatever order the songs were copied in (a name
// past ASCII after every ASCII one, upper case before lower), and a name given again keeps the
// row it was first given with.
TEST(LibraryTableTest, RowsComeInByteOrderOfTheNamesAndANameGivenAgainKeepsItsFirstRow)
{
    PlayerCatalogue::Track first;
    first.title = "First";
    first.artist = "Band, The";
    first.year = 1999;
    first.milliseconds = 183'500;
    PlayerCatalogue::Track second;
    second.title = "Second \"Take\"";
    second.trackNumber = 7;
    second.discNumber = 2;
    const SongFigures played{3, 12, 1, 1'709'294'400, 1'672'628'645};

    LibraryTable table;
    EXPECT_TRUE(table.empty());
    table.add("\xC3\xA9t\xC3\xA9.mp3", &first, {});
    table.add("b.mp3", &first, played);
    table.add("B.mp3", nullptr, {});
    table.add("a/b.mp3", &second, {});
    table.add("b.mp3", &second, {});
    table.add("a.mp3", &second, played);
    EXPECT_FALSE(table.empty());

    const std::vector<std::string> expected{
        "File,Title,Artist,Album,Album Artist,Genre,Year,Track,Disc,Length,Rating,Plays,Skips,Last Played,Date Added",
        "B.mp3,,,,,,,,,,,,,,",
        "a.mp3,\"Second \"\"Take\"\"\",,,,,,7,2,,3,12,1,2024-03-01T12:00:00Z,2023-01-02T03:04:05Z",
        "a/b.mp3,\"Second \"\"Take\"\"\",,,,,,7,2,,0,0,0,,",
        "b.mp3,First,\"Band, The\",,,,1999,,,184,3,12,1,2024-03-01T12:00:00Z,2023-01-02T03:04:05Z",
        "\xC3\xA9t\xC3\xA9.mp3,First,\"Band, The\",,,,1999,,,184,0,0,0,,",
    };
    EXPECT_EQ(linesOf(table.text()), expected);
    EXPECT_EQ(linesOf(LibraryTable().text()), std::vector<std::string>{expected.front()});
}

// Fields past ASCII, and fields that both need quoting and hold bytes that are no UTF-8.
TEST(LibraryTableTest, FieldsPastAsciiAreQuotedAndRepairedAsPlainOnes)
{
    struct Case {
        std::string text;
        std::string field;
    };
    const Case cases[] = {
        {"caf\xC3\xA9, bar", "\"caf\xC3\xA9, bar\""},
        {"\xE2\x80\xA8 line", "\xE2\x80\xA8 line"},
        {"tab\there\x01", "tab\there\x01"},
        {"\xC0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xED\xA0\x80 surrogate", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD surrogate"},
        {"\xF0\x9F\x8E\xB5\"q\"\xFE", "\"\xF0\x9F\x8E\xB5\"\"q\"\"\xEF\xBF\xBD\""},
        {"cut \xE2\x80", "cut \xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LibraryTable::field(c.text), c.field) << c.text;
}

// The table's times are the tags' times, over the player's whole range and past it.
TEST(LibraryTableTest, TimesAreTheFormTheTagsTake)
{
    const std::int64_t times[] = {
        0,
        1,
        -1,
        1'709'294'400,                // 2024-03-01T12:00:00Z
        951'782'400,                  // 2000-02-29T00:00:00Z
        4'107'542'399,                // 2100-02-28T23:59:59Z
        4'107'542'400,                // 2100-03-01T00:00:00Z
        -2'082'844'800,               // 1904-01-01T00:00:00Z, the player's first time
        -2'082'844'800 + 4'294'967'295LL,  // its last
        2'147'483'647,                // 2038-01-19T03:14:07Z
        2'147'483'648,
        -30'610'224'000,              // 1000-01-01T00:00:00Z
        -30'610'224'001,              // the last second of year 999
        253'402'300'799,              // 9999-12-31T23:59:59Z
        253'402'300'800,              // 10000-01-01T00:00:00Z
        -62'167'219'200,              // year 0
        std::numeric_limits<std::int64_t>::max(),
        std::numeric_limits<std::int64_t>::min(),
    };
    for (const std::int64_t time : times)
        EXPECT_EQ(LibraryTable::time(time), RatingTags::isoTime(time)) << time;
    // A day and an hour at a time through the four centuries of the calendar's cycle, and each
    // second of a day.
    for (std::int64_t day = -2'082'844'800; day < -2'082'844'800 + 146'097LL * 86'400; day += 86'400 + 3'607)
        ASSERT_EQ(LibraryTable::time(day), RatingTags::isoTime(day)) << day;
    for (std::int64_t second = 951'782'400 - 43'200; second < 951'782'400 + 43'200; ++second)
        ASSERT_EQ(LibraryTable::time(second), RatingTags::isoTime(second)) << second;
}

} // namespace
} // namespace recovery
