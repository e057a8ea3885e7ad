// SPDX-License-Identifier: GPL-3.0-or-later
// GNU ddrescue over a faulty player, the yardstick that the programs' reading of a dying disk is
// measured by: it must rescue what a disk with those faults gives, and its mapfile must be read
// as ddrescue wrote it.
#include "Ddrescue.h"
#include "FaultyPlayer.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace testing_support {
namespace {

using Area = Ddrescue::Area;

// Bytes that differ from sector to sector, so that one misplaced sector shows.
std::string song(std::size_t size)
{
    std::string bytes(size, '\0');
    // The second term shifts the pattern by sector: byte 0 is 0, byte 512 is (67072 + 7) % 251 =
    // 62 and byte 1024 is 124, so neighbouring sectors do not look alike.
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + i / 512 * 7) % 251);
    return bytes;
}

TEST(DdrescueMapTest, ReadsTheAreasOfAMapfile)
{
    // Each text is paired with the areas it must give. An empty vector means a mapfile that lists
    // no areas yet; nullopt means that the text must be refused as a whole, even when its first
    // areas were good.
    const struct {
        const char* name;
        const char* text;
        std::optional<std::vector<Area>> areas;
    } cases[] = {
        {"finished, with a bad area",
         "# Mapfile. Created by GNU ddrescue version 1.27\n# current_pos  current_status  current_pass\n"
         "0x00040E00     +               3\n#      pos        size  status\n0x00000000  0x00040000  +\n"
         "0x00040000  0x00001000  -\n0x00041000  0x000BF000  +\n",
         std::vector<Area>{{0, 0x40000, '+'}, {0x40000, 0x1000, '-'}, {0x41000, 0xBF000, '+'}}},
        {"every status, decimal numbers, no pass",
         "100 ?\n0 10 +\n10 10 -\n20 10 *\n30 10 /\n40 10 ?\n",
         std::vector<Area>{{0, 10, '+'}, {10, 10, '-'}, {20, 10, '*'}, {30, 10, '/'}, {40, 10, '?'}}},
        {"no areas yet", "0x0 ? 1\n", std::vector<Area>{}},
        {"no status line", "# only comments\n", std::nullopt},
        {"an unknown status", "0 + 1\n0 10 x\n", std::nullopt},
        {"a gap between areas", "0 + 1\n0 10 +\n20 10 +\n", std::nullopt},
        {"areas overlapping", "0 + 1\n0 10 +\n5 10 +\n", std::nullopt},
        {"not from position 0", "0 + 1\n10 10 +\n", std::nullopt},
        {"a size that is not a number", "0 + 1\n0 ten +\n", std::nullopt},
        {"a field too many", "0 + 1\n0 10 + extra\n", std::nullopt},
        {"a negative size", "0 + 1\n0 -10 +\n", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Compares the optionals, then the areas by Area's own operator==, so a refusal equals
        // only nullopt and never an empty list.
        EXPECT_EQ(Ddrescue::readMap(c.text), c.areas);
    }
}

// Runs ddrescue over a real mount, so its tests are skipped on a machine that lacks what either
// program needs. googletest makes a new fixture for each test, so each has its own tree.
class DdrescueTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp() also keeps the test's body from running.
        if (const std::string why = FaultyPlayer::unavailable(); !why.empty())
            GTEST_SKIP() << why;
        if (const std::string why = Ddrescue::unavailable(); !why.empty())
            GTEST_SKIP() << why;
        tree.write("source/song.mp3", source);
    }

    // What ddrescue rescues of song.mp3 on a player with `faults`.
    Ddrescue::Result rescue(const FaultyPlayer::Faults& faults)
    {
        // The player lives until rescue() returns, so ddrescue has ended before the unmount. The
        // result holds its own copies, and the output folder lies outside the mount.
        FaultyPlayer faulty(tree / "source", tree / "Volumes/Pod", faults);
        // ASSERT_EQ cannot stand in a function that returns a value, so a failed mount is recorded
        // here and the run goes on.
        EXPECT_EQ(faulty.failure(), "");
        return Ddrescue::rescue(tree / "Volumes/Pod/song.mp3", tree / "rescue");
    }

    // An odd size: the last sector is a part of one.
    const std::string source = song(1024 * 1024 + 100);
    TempTree tree;
};

TEST_F(DdrescueTest, RescuesAllButABadRangeAndEveryByteOutsideIt)
{
    // ddrescue works in sectors of 512 bytes, so a bad range grows to whole sectors. Bytes 100000
    // to 104096 touch sectors 195 to 203: from 99840, nine sectors, 4608 bytes. In the last case
    // the sector holds only the 100 bytes left in the file, and all of them are lost.
    const struct {
        const char* name;
        std::uint64_t offset;
        std::uint64_t length;
        std::uint64_t badFrom;  // the sectors the range touches
        std::uint64_t badSize;
    } cases[] = {
        {"4 KiB on sectors", 256 * 1024, 4096, 256 * 1024, 4096},
        {"4 KiB across sectors", 100000, 4096, 99840, 4608},
        {"the last part sector", 1024 * 1024 + 50, 10, 1024 * 1024, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FaultyPlayer::Faults faults;
        faults.badRanges = {{"song.mp3", c.offset, c.length}};
        const Ddrescue::Result result = rescue(faults);
        ASSERT_EQ(result.failure, "");
        const std::uint64_t end = c.badFrom + c.badSize;
        std::vector<Area> expected;
        // An area of no bytes is not expected, so the good areas before and after the bad one are
        // added only where they exist. In the last case the bad area ends at the file's end, which
        // leaves two areas.
        if (c.badFrom > 0)
            expected.push_back({0, c.badFrom, '+'});
        expected.push_back({c.badFrom, c.badSize, '-'});
        if (end < source.size())
            expected.push_back({end, source.size() - end, '+'});
        EXPECT_EQ(result.areas, expected);
        EXPECT_EQ(result.bytesWith('+'), source.size() - c.badSize);
        // The output may end where the bad area starts when the file's end was not rescued;
        // anything shorter has lost good bytes, and the comparison below would be of less than the
        // whole part.
        ASSERT_GE(result.bytes.size(), c.badFrom);
        EXPECT_TRUE(result.bytes.substr(0, c.badFrom) == source.substr(0, c.badFrom));
        if (end < source.size()) {
            EXPECT_TRUE(result.bytes.substr(end) == source.substr(end));
        }
    }
}

TEST_F(DdrescueTest, RescuesEverythingOfAWeakRange)
{
    // Three failures are as many as the three retry passes of -r3 can make good after a first
    // failed read. Each turn mounts a new player, and rescue() removes the last turn's mapfile, so
    // nothing carries over.
    for (const unsigned failures : {1U, 3U}) {
        SCOPED_TRACE(std::to_string(failures) + " failures");
        FaultyPlayer::Faults faults;
        faults.weakRanges = {{"song.mp3", 256 * 1024, 4096, failures}};
        const Ddrescue::Result result = rescue(faults);
        ASSERT_EQ(result.failure, "");
        // One area over all 1048676 bytes: sectors won back on a retry must be joined with their
        // neighbours in the map, not listed apart.
        EXPECT_EQ(result.areas, (std::vector<Area>{{0, source.size(), '+'}}));
        EXPECT_TRUE(result.bytes == source);
    }
}

} // namespace
} // namespace testing_support
