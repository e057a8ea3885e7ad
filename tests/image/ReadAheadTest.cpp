// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReadAhead.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace image {
namespace {

constexpr std::uint64_t KiB = 1024;
constexpr std::uint64_t MiB = 1024 * KiB;
constexpr std::uint64_t window = ReadAhead::window;

struct Read {
    std::uint64_t offset;
    std::uint64_t length;
    std::optional<ReadAhead::Stretch> asked;  // what the read must ask for, none where nothing
};

struct Case {
    std::string name;
    std::uint64_t size;
    std::vector<Read> reads;
};

class ReadAheadTest : public testing::TestWithParam<Case> {};

TEST_P(ReadAheadTest, AsksForTheStretchAheadOfAStreamOnly)
{
    const Case& c = GetParam();
    ReadAhead ahead(c.size);
    for (std::size_t i = 0; i < c.reads.size(); ++i) {
        const Read& read = c.reads[i];
        EXPECT_EQ(ahead.afterRead(read.offset, read.length), read.asked)
            << "read " << i << " at " << read.offset << ", " << read.length << " bytes";
    }
}

const std::uint64_t big = 64 * 1024 * MiB;
const std::uint64_t piece = 64 * KiB;

INSTANTIATE_TEST_SUITE_P(
    Reads, ReadAheadTest,
    testing::Values(
        // A lone read may be one of the file system's tables: nothing is asked for until a
        // second read follows it.
        Case{"ALoneReadAsksForNothing", big, {{100 * MiB, piece, std::nullopt}}},
        Case{"ASecondAdjacentReadStartsTheStream",
             big,
             {{100 * MiB, piece, std::nullopt},
              {100 * MiB + piece, piece, ReadAhead::Stretch{100 * MiB + 2 * piece, window}}}},
        // The stretch is asked for again only once less than half of it is left, and then from
        // where the last one ended, so that no byte is asked for twice.
        Case{"TheStretchIsRenewedOnceHalfOfItIsRead",
             big,
             {{0, piece, std::nullopt},
              {piece, piece, ReadAhead::Stretch{2 * piece, window}},
              {2 * piece, window / 2, std::nullopt},
              {window / 2 + 2 * piece, piece, ReadAhead::Stretch{window + 2 * piece, window / 2 + piece}}}},
        // A song's last cluster ends before the next song's first: the gap (the cluster's
        // slack, a few clusters of other files) does not break the stream.
        Case{"AGapBetweenSongsKeepsTheStream",
             big,
             {{0, piece, std::nullopt},
              {piece, piece, ReadAhead::Stretch{2 * piece, window}},
              {2 * piece + 32 * KiB, piece, std::nullopt},
              {2 * piece + 32 * KiB + ReadAhead::gap, piece, std::nullopt}}},
        Case{"AGapWiderThanAllowedStartsNone",
             big,
             {{0, piece, std::nullopt}, {piece + ReadAhead::gap + 1, piece, std::nullopt}}},
        Case{"AReadBackwardsStartsNone", big, {{10 * MiB, piece, std::nullopt}, {9 * MiB, piece, std::nullopt}}},
        // A jump away from a stream (a table read, another song's tags) asks for nothing, and
        // the stream goes on where it was.
        Case{"AJumpAwayLeavesTheStream",
             big,
             {{0, piece, std::nullopt},
              {piece, piece, ReadAhead::Stretch{2 * piece, window}},
              {40 * MiB, 4 * KiB, std::nullopt},
              {2 * piece, window / 2, std::nullopt},
              {window / 2 + 2 * piece, piece, ReadAhead::Stretch{window + 2 * piece, window / 2 + piece}}}},
        Case{"TwoReadsElsewhereStartANewStream",
             big,
             {{0, piece, std::nullopt},
              {piece, piece, ReadAhead::Stretch{2 * piece, window}},
              {40 * MiB, piece, std::nullopt},
              {40 * MiB + piece, piece, ReadAhead::Stretch{40 * MiB + 2 * piece, window}}}},
        // Nothing past the image's end is asked for, and at its end nothing at all.
        Case{"TheStretchStopsAtTheImagesEnd",
             3 * MiB,
             {{MiB, piece, std::nullopt},
              {MiB + piece, piece, ReadAhead::Stretch{MiB + 2 * piece, 2 * MiB - 2 * piece}},
              {3 * MiB - piece, piece, std::nullopt}}},
        Case{"ReadsAtTheEndAskForNothing",
             2 * piece,
             {{0, piece, std::nullopt}, {piece, piece, std::nullopt}}}),
    [](const testing::TestParamInfo<Case>& named) { return named.param.name; });

} // namespace
} // namespace image
