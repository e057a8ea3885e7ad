// SPDX-License-Identifier: GPL-3.0-or-later
#include "RescueMap.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace image {
namespace {

using Area = RescueMap::Area;
using Fault = RescueMap::Fault;

// One map that parse must accept, with the rescued areas it must give. An Area is a begin and an
// end, not a length: a '+' block at 0x1200 of size 0xE00 becomes {0x1200, 0x2000}.
struct GoodMap {
    const char* what;
    std::string text;
    std::vector<Area> rescued;
};

// Each text goes through parse and its '+' blocks are compared with the expected list, order
// included. Blocks of other statuses count towards the layout but give no area.
TEST(RescueMap, ReadsTheMapsThatDdrescueAndItsUsersWrite)
{
    // A number's base follows its prefix as in C: 01000 is octal for 512, so the block at 512 ends
    // at 1024 and joins the one before it. A single '+' block from 0 of size 2^63 - 1 ends exactly
    // on the highest end allowed.
    const GoodMap maps[] = {
        {"the manual's example",
         "# Mapfile. Created by GNU ddrescue version 1.27\n"
         "# Command line: ddrescue -d -c18 /dev/fd0 fdimage mapfile\n"
         "# Start time:   2015-07-21 09:37:44\n"
         "# Current time: 2015-07-21 09:38:19\n"
         "# Copying non-tried blocks... Pass 1 (forwards)\n"
         "# current_pos  current_status  current_pass\n"
         "0x00120000     ?               1\n"
         "#      pos        size  status\n"
         "0x00000000  0x00117000  +\n"
         "0x00117000  0x00000200  -\n"
         "0x00117200  0x00001000  /\n"
         "0x00118200  0x00007E00  *\n"
         "0x00120000  0x00048000  ?\n",
         {{0, 0x117000}}},
        {"a finished run", "0x00002000 +\n0x0 0x1000 +\n0x1000 0x200 -\n0x1200 0xE00 +\n",
         {{0, 0x1000}, {0x1200, 0x2000}}},
        {"decimal and octal, as edited by hand", "0 + 1\n0 512 +\n512 01000 +\n1024 100 -\n",
         {{0, 1024}}},
        {"rescued blocks that touch are one area", "0 + 2\n0 1 +\n1 1 +\n2 1 +\n", {{0, 3}}},
        {"comments after whitespace, tabs, CRLF line ends, blank lines",
         "\r\n0x0\t+\t1   # status\r\n\r\n0x0\t0x10\t+ # good\r\n0x10 0x10 ?\r\n", {{0, 0x10}}},
        {"a status line without a pass, as older versions wrote", "0 +\n0 4096 +\n", {{0, 4096}}},
        {"a map that starts past 0 (a rescue of a part)", "4096 + 1\n4096 4096 +\n", {{4096, 8192}}},
        {"a map with no blocks yet", "0 ? 1\n", {}},
        {"an empty block", "0 + 1\n0 0 +\n0 16 +\n", {{0, 16}}},
        {"the generating and filling statuses", "0 G 1\n0 8 +\n", {{0, 8}}},
        {"the largest position", "0 + 1\n0 0x7FFFFFFFFFFFFFFF +\n", {{0, 0x7FFFFFFFFFFFFFFF}}},
        {"no line end at the end", "0 + 1\n0 8 +", {{0, 8}}},
    };
    for (const GoodMap& map : maps) {
        // A fresh failure for each map, so that a message can't carry over from the one before.
        RescueMap::Failure failure;
        const std::optional<RescueMap> read = RescueMap::parse(map.text, failure);
        // An assertion, because the next check dereferences the result. A map that is refused ends
        // the whole test and the maps after it aren't tried.
        ASSERT_TRUE(read) << map.what << ": " << failure.describe();
        EXPECT_EQ(read->rescued(), map.rescued) << map.what;
    }
}

// One map that parse must refuse, with the fault it must report and the place.
struct BadMap {
    const char* what;
    std::string text;
    Fault fault;
    // Counted from 1 over the lines of the text, comments and blank lines included; 0 where the
    // fault belongs to no line, as when there is no status line.
    std::size_t line;
};

// Besides the refusal itself, the fault and the line are checked, since callers build their
// message from both.
TEST(RescueMap, RefusesEachBadLineSayingWhereAndWhy)
{
    const BadMap maps[] = {
        {"nothing", "", Fault::NoStatusLine, 0},
        {"comments only", "# Mapfile\n#  pos size status\n", Fault::NoStatusLine, 0},
        {"a status line of one field", "0x0\n", Fault::WrongFieldCount, 1},
        {"a status line of four fields", "0 + 1 1\n", Fault::WrongFieldCount, 1},
        {"an unknown status of the status line", "0 X 1\n", Fault::BadStatus, 1},
        {"a pass of 0", "0 + 0\n", Fault::BadNumber, 1},
        {"a pass in hexadecimal", "0 + 0x1\n", Fault::BadNumber, 1},
        {"a negative position", "-1 + 1\n", Fault::BadNumber, 1},
        {"a block's status that only the status line may have", "0 + 1\n0 16 F\n", Fault::BadStatus, 2},
        {"a status of two characters", "0 + 1\n0 16 ++\n", Fault::BadStatus, 2},
        {"a block of two fields", "0 + 1\n0 16\n", Fault::WrongFieldCount, 2},
        {"a block of four fields", "0 + 1\n0 16 + 1\n", Fault::WrongFieldCount, 2},
        {"a block without its comment's whitespace", "0 + 1\n0 16 +#\n", Fault::BadStatus, 2},
        {"a size with a sign", "0 + 1\n0 +16 +\n", Fault::BadNumber, 2},
        {"a size with a suffix", "0 + 1\n0 16u +\n", Fault::BadNumber, 2},
        {"a digit octal has not", "0 + 1\n0 08 +\n", Fault::BadNumber, 2},
        {"hexadecimal without digits", "0 + 1\n0x 16 +\n", Fault::BadNumber, 2},
        {"a letter in a decimal", "0 + 1\n0 1a +\n", Fault::BadNumber, 2},
        {"a position past 2^63 - 1", "0 + 1\n0x8000000000000000 1 +\n", Fault::BadNumber, 2},
        {"a size past 2^64", "0 + 1\n0 0x10000000000000000 +\n", Fault::BadNumber, 2},
        {"a block ending past 2^63 - 1", "0 + 1\n0x10 0x7FFFFFFFFFFFFFFF +\n", Fault::PastTheEnd, 2},
        {"a gap between blocks", "0 + 1\n0 16 +\n32 16 -\n", Fault::NotContiguous, 3},
        {"overlapping blocks", "0 + 1\n0 16 +\n8 16 -\n", Fault::NotContiguous, 3},
        {"blocks out of order", "0 + 1\n16 16 +\n0 16 -\n", Fault::NotContiguous, 3},
        {"a bad line after comments and blank lines", "# a\n\n0 + 1\n# b\n\n0 16 +\n16 x +\n", Fault::BadNumber, 7},
    };
    for (const BadMap& map : maps) {
        RescueMap::Failure failure;
        // Only an expectation, so the remaining maps are still tried after one that is wrongly
        // accepted.
        EXPECT_FALSE(RescueMap::parse(map.text, failure)) << map.what;
        EXPECT_EQ(failure.fault, map.fault) << map.what << ": " << failure.describe();
        EXPECT_EQ(failure.line, map.line) << map.what;
    }
}

// The wording is fixed here because it is shown as it stands. The line prefix appears only where
// the fault has a line.
TEST(RescueMap, SaysInOneLineWhyAMapCannotBeUsed)
{
    RescueMap::Failure failure;
    // The first block ends at 16 and the second begins at 32, which is the third line of the text.
    ASSERT_FALSE(RescueMap::parse("0 + 1\n0 16 +\n32 16 -\n", failure));
    EXPECT_EQ(failure.describe(), "line 3: a block must begin where the one before it ends");
    ASSERT_FALSE(RescueMap::parse("# only\n", failure));
    EXPECT_EQ(failure.describe(), "it holds no status line, only comments");
}

// Ranges are half-open, and a byte counts as unrescued both where the map marks it bad and where
// the map says nothing of it.
TEST(RescueMap, CountsTheBytesOfARangeThatWereNotRescued)
{
    RescueMap::Failure failure;
    // Rescued: [0, 100) and [200, 300); bad [100, 200); nothing known past 300.
    const std::optional<RescueMap> map = RescueMap::parse("0 + 1\n0 100 +\n100 100 -\n200 100 +\n", failure);
    ASSERT_TRUE(map);
    // [150, 250) has 50 bad bytes up to 200 and 50 rescued ones after it, so 50. [250, 350) passes
    // the map's end at 300, so its last 50 count. An empty range and a reversed one such as 60 to
    // 40 give 0.
    const struct {
        std::uint64_t begin, end, unrescued;
    } ranges[] = {
        {0, 100, 0},    {0, 101, 1},     {99, 100, 0},   {99, 101, 1},   {100, 200, 100}, {150, 250, 50},
        {0, 300, 100},  {250, 350, 50},  {300, 400, 100}, {50, 50, 0},   {60, 40, 0},     {199, 201, 1},
    };
    for (const auto& range : ranges)
        EXPECT_EQ(map->unrescuedIn(range.begin, range.end), range.unrescued) << range.begin << ".." << range.end;
    // The end is exclusive: byte 100 is the first bad one, so a range ending at 100 misses it and
    // one ending at 101 meets it.
    EXPECT_FALSE(map->meetsUnrescued(0, 100));
    EXPECT_TRUE(map->meetsUnrescued(0, 101));
}

// The files are added one at a time, so that each lookup shows which name wins among those present
// so far.
TEST(RescueMap, FindsTheMapBesideTheImageInItsOrderOfNames)
{
    testing_support::TempTree tree;
    const std::string image = tree.path() + "/pod.img";
    // The temporary stream closes at the end of the statement, so the file is complete on disk
    // before the lookup.
    std::ofstream(image) << "";
    EXPECT_EQ(RescueMap::besideImage(image), std::nullopt);
    std::filesystem::create_directory(image + ".map");  // a folder is no map
    EXPECT_EQ(RescueMap::besideImage(image), std::nullopt);
    // The folder named .map stays in place from here on, so the search must pass over it and go on
    // to the other names.
    std::ofstream(image + ".log") << "0 + 1\n";
    EXPECT_EQ(RescueMap::besideImage(image), image + ".log");
    // Made after the .log file and yet preferred to it: the order of names decides, not which file
    // came first.
    std::ofstream(image + ".mapfile") << "0 + 1\n";
    EXPECT_EQ(RescueMap::besideImage(image), image + ".mapfile");
}

// A file that can't be read is told apart from one whose text is bad: the fault is Unreadable, and
// the system's error number is in the code.
TEST(RescueMap, SaysWhyAFileCannotBeLoaded)
{
    testing_support::TempTree tree;
    RescueMap::Failure failure;
    EXPECT_FALSE(RescueMap::load(tree.path() + "/none.map", failure));
    EXPECT_EQ(failure.fault, Fault::Unreadable);
    EXPECT_EQ(failure.code, ENOENT);
    EXPECT_FALSE(RescueMap::load(tree.path(), failure));  // a folder reads as EISDIR
    EXPECT_EQ(failure.fault, Fault::Unreadable);
    // The same folder then yields a readable map, which shows that load goes on to parse the text;
    // failure still holds the earlier fault when it is passed in.
    std::ofstream(tree.path() + "/good.map") << "0 + 1\n0 512 +\n";
    const std::optional<RescueMap> map = RescueMap::load(tree.path() + "/good.map", failure);
    ASSERT_TRUE(map);
    EXPECT_EQ(map->rescued(), (std::vector<Area>{{0, 512}}));
}

} // namespace
} // namespace image
