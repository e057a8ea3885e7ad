// SPDX-License-Identifier: GPL-3.0-or-later
#include "BadFileFormat.h"
#include "PlayCounts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace itunesdb {
namespace {

using Entry = PlayCounts::Entry;
using Words = std::vector<std::uint32_t>;

constexpr std::uint32_t macEpoch = 2082844800u;
// 2026-12-18 14:03:30, seconds since 1970 and since 1904.
constexpr std::int64_t played = 1797602610;
constexpr std::uint32_t playedMac = static_cast<std::uint32_t>(played + macEpoch);

void putWord(std::vector<std::byte>& bytes, std::uint32_t word)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<std::byte>((word >> (8 * i)) & 0xFF));
}

// A Play Counts file: the header's four words padded to `headerLength`, then one entry of
// `entryLength` bytes for each row of words (zeros after the words given). `count` overrides the
// entry count written.
std::vector<std::byte> playCountsFile(std::uint32_t headerLength, std::uint32_t entryLength, const std::vector<Words>& rows,
                                      std::optional<std::uint32_t> count = std::nullopt)
{
    std::vector<std::byte> bytes;
    for (const char c : std::string("mhdp"))
        bytes.push_back(static_cast<std::byte>(c));
    putWord(bytes, headerLength);
    putWord(bytes, entryLength);
    putWord(bytes, count.value_or(static_cast<std::uint32_t>(rows.size())));
    bytes.resize(std::max<std::size_t>(bytes.size(), headerLength));
    for (const Words& row : rows) {
        const std::size_t start = bytes.size();
        for (const std::uint32_t word : row)
            putWord(bytes, word);
        bytes.resize(start + entryLength);
    }
    return bytes;
}

// Words of a full entry: plays, last played, bookmark, rating, unknown, skips, last skipped.
Words fullRow(std::uint32_t plays, std::uint32_t lastPlayed, std::uint32_t rating, std::uint32_t skips, std::uint32_t lastSkipped)
{
    return {plays, lastPlayed, 12345, rating, 0xDEADBEEF, skips, lastSkipped};
}

std::vector<std::byte> firstBytes(std::vector<std::byte> bytes, std::size_t size)
{
    bytes.resize(size);
    return bytes;
}

struct GoodCase {
    const char* name;
    std::vector<std::byte> file;
    std::vector<Entry> entries;
};

TEST(PlayCounts, ReadsEveryEntryLayout)
{
    const std::vector<GoodCase> cases = {
        {"current 28-byte entries, 96-byte header",
         playCountsFile(0x60, 0x1c, {fullRow(3, playedMac, 80, 2, playedMac + 60), fullRow(0, 0, 0, 0, 0)}),
         {{3, 2, played, played + 60, 80}, {0, 0, std::nullopt, std::nullopt, std::nullopt}}},
        {"12-byte entries hold no rating and no skips",
         playCountsFile(0x60, 0x0c, {{7, playedMac, 0}}),
         {{7, 0, played, std::nullopt, std::nullopt}}},
        {"16-byte entries hold the rating",
         playCountsFile(0x60, 0x10, {{1, playedMac, 0, 100}}),
         {{1, 0, played, std::nullopt, 100}}},
        {"20-byte entries end before the skips",
         playCountsFile(0x60, 0x14, {{1, playedMac, 0, 20, 9}}),
         {{1, 0, played, std::nullopt, 20}}},
        {"longer entries: the bytes past the last field known are passed over",
         playCountsFile(0x60, 0x40, {{2, 0, 0, 40, 0, 5, playedMac, 0xFFFFFFFF, 0xFFFFFFFF}}),
         {{2, 5, std::nullopt, played, 40}}},
        {"the shortest header, no padding", playCountsFile(16, 0x1c, {fullRow(1, 0, 0, 0, 0)}), {{1, 0, std::nullopt, std::nullopt, std::nullopt}}},
        {"no entries", playCountsFile(0x60, 0x1c, {}), {}},
        {"a rating above 100 is no rating", playCountsFile(0x60, 0x1c, {fullRow(0, 0, 101, 0, 0)}), {{}}},
        {"a time before 1970 and the last second a word holds",
         playCountsFile(0x60, 0x1c, {fullRow(1, 1, 0, 1, 0xFFFFFFFF)}),
         {{1, 1, 1 - std::int64_t{macEpoch}, 0xFFFFFFFF - std::int64_t{macEpoch}, std::nullopt}}},
    };
    for (const GoodCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PlayCounts::read(c.file).entries(), c.entries);
    }
}

TEST(PlayCounts, BytesAfterTheLastEntryArePassedOver)
{
    std::vector<std::byte> file = playCountsFile(0x60, 0x1c, {fullRow(4, 0, 0, 0, 0)});
    file.resize(file.size() + 100, std::byte{0xFF});
    ASSERT_EQ(PlayCounts::read(file).entries().size(), 1u);
    EXPECT_EQ(PlayCounts::read(file).entries()[0].plays, 4u);
}

TEST(PlayCounts, UnsyncedPlaysAddUpPastThirtyTwoBits)
{
    const PlayCounts counts = PlayCounts::read(
        playCountsFile(0x60, 0x1c, {fullRow(0xFFFFFFFF, 0, 0, 0, 0), fullRow(0, 0, 0, 9, 0), fullRow(3, 0, 0, 0, 0)}));
    EXPECT_EQ(counts.unsyncedPlays(), 0xFFFFFFFFull + 3);
    EXPECT_EQ(PlayCounts().unsyncedPlays(), 0u);
}

TEST(PlayCounts, RejectsFilesWhoseLengthsTheFileDoesNotHold)
{
    std::vector<std::byte> wrongTag = playCountsFile(0x60, 0x1c, {});
    wrongTag[3] = std::byte{'t'};
    const struct {
        const char* name;
        std::vector<std::byte> file;
    } cases[] = {
        {"empty", {}},
        {"three words of the header", firstBytes(playCountsFile(16, 0x1c, {}), 12)},
        {"not mhdp", wrongTag},
        {"header length below 16", playCountsFile(15, 0x1c, {}, 0)},
        {"header length past the file", firstBytes(playCountsFile(0x60, 0x1c, {}), 0x5F)},
        {"entry length 0", playCountsFile(0x60, 0, {}, 1000000)},
        {"entry length below 12", playCountsFile(0x60, 11, {{1, 2}})},
        {"one entry more than the file holds", playCountsFile(0x60, 0x1c, {fullRow(1, 0, 0, 0, 0)}, 2)},
        {"a count and entry length whose product is past 32 bits", playCountsFile(0x60, 0xFFFFFFFF, {}, 0xFFFFFFFF)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(PlayCounts::read(c.file), BadFileFormat);
    }
}

TEST(PlayCounts, EveryTruncationIsBadFormat)
{
    const std::vector<std::byte> file =
        playCountsFile(0x60, 0x1c, {fullRow(1, playedMac, 20, 0, 0), fullRow(2, playedMac, 40, 1, playedMac)});
    ASSERT_EQ(PlayCounts::read(file).entries().size(), 2u);
    for (std::size_t size = 0; size < file.size(); ++size) {
        SCOPED_TRACE(size);
        EXPECT_THROW(PlayCounts::read(std::span(file).first(size)), BadFileFormat);
    }
}

} // namespace
} // namespace itunesdb
