// SPDX-License-Identifier: GPL-3.0-or-later
#include "BadFileFormat.h"
#include "PlayCounts.h"
#include "PlayCountsWriter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace itunesdb {
namespace {

using dbwriter::PlayCountsEntry;
using dbwriter::PlayCountsFile;
using dbwriter::PlayCountsWriter;
using Entry = PlayCounts::Entry;

// The seconds from the start of 1904 to the start of 1970. A time in the file counts from 1904,
// and the entries read hold it less this number.
constexpr std::uint32_t macEpoch = 2082844800u;
// 2026-12-18 14:03:30, seconds since 1970 and since 1904.
constexpr std::int64_t played = 1797602610;
// The sum is 3880447410, which fits an unsigned word but not a signed one.
constexpr std::uint32_t playedMac = static_cast<std::uint32_t>(played + macEpoch);

PlayCounts read(const std::string& bytes) { return PlayCounts::read(std::as_bytes(std::span(bytes))); }

// Without `count` the header states the entries really given; with it the header can claim another
// number, which the rejection cases need.
std::string file(std::uint32_t headerLength, std::uint32_t entryLength, std::vector<PlayCountsEntry> entries,
                 std::optional<std::uint32_t> count = std::nullopt)
{
    return PlayCountsWriter::write({headerLength, entryLength, count, std::move(entries)});
}

// 12345 and 0xDEADBEEF fill the two words that come back in no `Entry`, so a reader that takes the
// wrong word shows up at once.
PlayCountsEntry entry(std::uint32_t plays, std::uint32_t lastPlayed, std::uint32_t rating, std::uint32_t skips,
                      std::uint32_t lastSkipped)
{
    return {plays, lastPlayed, 12345, rating, 0xDEADBEEF, skips, lastSkipped, {}};
}

// The entry length decides which words exist: the rating is the fourth, so it needs 16 bytes, and
// the skips and their time are the sixth and seventh, so they need 28. Zero as a time or rating
// comes back as nullopt, while missing skips come back as 0.
TEST(PlayCounts, ReadsEveryEntryLayout)
{
    // The expected entries list plays, skips, last played, last skipped and rating, which is not
    // the order of `entry()`.
    const struct {
        const char* name;
        std::string file;
        std::vector<Entry> entries;
    } cases[] = {
        {"current 28-byte entries, 96-byte header",
         file(0x60, 0x1c, {entry(3, playedMac, 80, 2, playedMac + 60), entry(0, 0, 0, 0, 0)}),
         {{3, 2, played, played + 60, 80}, {0, 0, std::nullopt, std::nullopt, std::nullopt}}},
        {"12-byte entries hold no rating and no skips", file(0x60, 0x0c, {entry(7, playedMac, 60, 3, playedMac)}),
         {{7, 0, played, std::nullopt, std::nullopt}}},
        {"16-byte entries hold the rating", file(0x60, 0x10, {entry(1, playedMac, 100, 3, playedMac)}),
         {{1, 0, played, std::nullopt, 100}}},
        {"20-byte entries end before the skips", file(0x60, 0x14, {entry(1, playedMac, 20, 9, playedMac)}),
         {{1, 0, played, std::nullopt, 20}}},
        {"longer entries: the bytes past the last field known are passed over",
         file(0x60, 0x40, {{2, 0, 0, 40, 0, 5, playedMac, std::string(8, '\xFF')}}), {{2, 5, std::nullopt, played, 40}}},
        {"the shortest header", file(16, 0x1c, {entry(1, 0, 0, 0, 0)}), {{1, 0, std::nullopt, std::nullopt, std::nullopt}}},
        {"no entries", file(0x60, 0x1c, {}), {}},
        {"a rating above 100 is no rating", file(0x60, 0x1c, {entry(0, 0, 101, 0, 0)}), {{}}},
        {"a time before 1970 and the last second a word holds", file(0x60, 0x1c, {entry(1, 1, 0, 1, 0xFFFFFFFF)}),
         {{1, 1, 1 - std::int64_t{macEpoch}, 0xFFFFFFFF - std::int64_t{macEpoch}, std::nullopt}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read(c.file).entries(), c.entries);
    }
}

TEST(PlayCounts, BytesAfterTheLastEntryArePassedOver)
{
    // A hundred bytes would make three more entries of 28, so only the count in the header can end
    // the reading.
    const PlayCounts counts = read(file(0x60, 0x1c, {entry(4, 0, 0, 0, 0)}) + std::string(100, '\xFF'));
    ASSERT_EQ(counts.entries().size(), 1u);
    EXPECT_EQ(counts.entries()[0].plays, 4u);
}

TEST(PlayCounts, UnsyncedPlaysAddUpPastThirtyTwoBits)
{
    // The sum is 4294967298, and a 32-bit total would wrap to 2. The nine skips in the middle
    // entry must not be added.
    const PlayCounts counts = read(file(0x60, 0x1c, {entry(0xFFFFFFFF, 0, 0, 0, 0), entry(0, 0, 0, 9, 0), entry(3, 0, 0, 0, 0)}));
    EXPECT_EQ(counts.unsyncedPlays(), 0xFFFFFFFFull + 3);
    EXPECT_EQ(PlayCounts().unsyncedPlays(), 0u);
}

TEST(PlayCounts, RejectsFilesWhoseLengthsTheFileDoesNotHold)
{
    std::string wrongTag = file(0x60, 0x1c, {});
    wrongTag[3] = 't';
    // An entry length of 0 has to be refused for itself, since a million entries of no bytes would
    // fit in this file. In the last case the product wraps to 1 in 32 bits.
    const struct {
        const char* name;
        std::string file;
    } cases[] = {
        {"empty", ""},
        {"three words of the header", file(16, 0x1c, {}).substr(0, 12)},
        {"not mhdp", wrongTag},
        {"header length below 16", file(15, 0x1c, {}, 0)},
        {"header length past the file", file(0x60, 0x1c, {}).substr(0, 0x5F)},
        {"entry length 0", file(0x60, 0, {}, 1000000)},
        {"entry length below 12", file(0x60, 11, {entry(1, 2, 0, 0, 0)})},
        {"one entry more than the file holds", file(0x60, 0x1c, {entry(1, 0, 0, 0, 0)}, 2)},
        {"a count and entry length whose product is past 32 bits", file(0x60, 0xFFFFFFFF, {}, 0xFFFFFFFF)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(read(c.file), BadFileFormat);
    }
}

TEST(PlayCounts, EveryTruncationIsBadFormat)
{
    const std::string whole = file(0x60, 0x1c, {entry(1, playedMac, 20, 0, 0), entry(2, playedMac, 40, 1, playedMac)});
    // Shows that the whole file is good; without this the loop would also pass for a file that
    // fails at each length.
    ASSERT_EQ(read(whole).entries().size(), 2u);
    // The file has 96 + 2 * 28 = 152 bytes. Cut to 124 it still holds one whole entry, but the
    // header says two, so that fails as well.
    for (std::size_t size = 0; size < whole.size(); ++size) {
        SCOPED_TRACE(size);
        EXPECT_THROW(read(whole.substr(0, size)), BadFileFormat);
    }
}

} // namespace
} // namespace itunesdb
