// SPDX-License-Identifier: GPL-3.0-or-later
// A player read from a rescued image with the rescue's map: the files' reads fail where the map
// says the rescue did not read, and each file tells how much of it lay there. On FAT32 images made
// by mkfs.vfat and mtools, with maps written here and with the map of a real run of GNU ddrescue
// over the image served by a faulty player.
#include "Ddrescue.h"
#include "DiskImage.h"
#include "FaultyPlayer.h"
#include "ImagePlayer.h"
#include "MtoolsImage.h"
#include "RescuedPod.h"
#include "PlayerLayout.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <sstream>

namespace image {
namespace {

using player::PlayerLayout;
using testing_support::MtoolsImage;
using testing_support::TempTree;
using Rescue = ImagePlayer::Rescue;

using testing_support::RescuedPod;
constexpr std::uint64_t songSize = RescuedPod::songSize;
constexpr std::uint64_t badAt = RescuedPod::badAt;
constexpr std::uint64_t badLength = RescuedPod::badLength;

std::string hex(std::uint64_t value)
{
    std::ostringstream text;
    text << "0x" << std::hex << value;
    return text.str();
}

std::unique_ptr<ImagePlayer> openWithMap(const std::string& imagePath, const std::string& mapText)
{
    RescueMap::Failure failure;
    std::optional<RescueMap> map = RescueMap::parse(mapText, failure);
    EXPECT_TRUE(map) << failure.describe();
    platform::Status status;
    std::shared_ptr<const DiskImage> disk = DiskImage::open(imagePath, status);
    EXPECT_TRUE(disk) << status.message();
    if (!map || !disk)
        return nullptr;
    return ImagePlayer::open(disk, status, std::make_shared<const RescueMap>(std::move(*map)));
}

// What reading [offset, offset + length) of `path` gives: its bytes, or the system's reason.
struct Read {
    bool ok = false;
    int code = 0;
    std::string bytes;
};
Read readOf(const ImagePlayer& player, const std::string& path, std::uint64_t offset, std::size_t length)
{
    platform::Status status;
    const std::unique_ptr<player::PlayerFile> file = player.openMusic({path, player::PlayerFiles::EntryKind::File}, status);
    if (!file)
        return {false, status.code()};
    std::string bytes(length, '\0');
    const auto got = file->readAt(offset, std::as_writable_bytes(std::span(bytes)), status);
    if (!got)
        return {false, status.code()};
    bytes.resize(*got);
    return {true, 0, bytes};
}

class RescuedImage : public testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        if (const auto missing = MtoolsImage::missingTools(GetParam()))
            GTEST_SKIP() << *missing;
        pod.emplace(tree / "pod.img", GetParam());
        b = pod->offsetOf('B');
    }

    TempTree tree;
    std::optional<RescuedPod> pod;
    std::uint64_t b = 0;
};

TEST_P(RescuedImage, ReadsThatMeetAnAreaNotRescuedFailAndTheRestRead)
{
    // Rescued but for a bad sector pair of B and an area of C not yet scraped.
    const auto player = openWithMap(tree / "pod.img", pod->map());
    ASSERT_TRUE(player);
    const struct {
        const char* path;
        std::uint64_t offset;
        std::size_t length;
        bool reads;
    } reads[] = {
        {"F00/A.mp3", 0, songSize, true},
        {"F00/B.mp3", 0, badAt, true},
        {"F00/B.mp3", badAt + badLength, songSize - badAt - badLength, true},
        {"F00/B.mp3", 0, songSize, false},
        {"F00/B.mp3", badAt + badLength - 1, 1, false},   // the last byte of the area
        {"F00/B.mp3", badAt - 1, 2, false},                // one byte before it and one in it
        {"F00/C.mp3", 0, 512, false},
        {"F00/C.mp3", 512, songSize - 512, true},
    };
    for (const auto& read : reads) {
        const Read got = readOf(*player, read.path, read.offset, read.length);
        EXPECT_EQ(got.ok, read.reads) << read.path << " from " << read.offset << ", " << read.length << " bytes";
        if (read.reads)
            EXPECT_EQ(got.bytes, RescuedPod::song(read.path[4]).substr(read.offset, read.length)) << read.path;
        else
            EXPECT_EQ(got.code, EIO) << read.path;
    }
    EXPECT_EQ(player->rescueOfMusic("F00/A.mp3"), (Rescue{songSize, 0}));
    EXPECT_EQ(player->rescueOfMusic("F00/B.mp3"), (Rescue{songSize, badLength}));
    EXPECT_EQ(player->rescueOfMusic("F00/C.mp3"), (Rescue{songSize, 512}));
    EXPECT_EQ(player->rescueOfMusic("F00/none.mp3"), std::nullopt);
    EXPECT_EQ(player->rescueOfMusic(), (Rescue{3 * songSize, badLength + 512}));
}

TEST_P(RescuedImage, WhatTheMapDoesNotDescribeWasNotRescued)
{
    // A map of a rescue stopped half-way into B: the rest of the image is not in it.
    const std::string map = "0 ? 1\n0 " + hex(b + songSize / 2) + " +\n";
    const auto player = openWithMap(tree / "pod.img", map);
    ASSERT_TRUE(player);
    EXPECT_EQ(player->rescueOfMusic("F00/A.mp3"), (Rescue{songSize, 0}));
    EXPECT_EQ(player->rescueOfMusic("F00/B.mp3"), (Rescue{songSize, songSize / 2}));
    EXPECT_EQ(player->rescueOfMusic("F00/C.mp3"), (Rescue{songSize, songSize}));
    EXPECT_FALSE(readOf(*player, "F00/C.mp3", 0, 1).ok);
}

TEST_P(RescuedImage, WithoutAMapNothingFailsAndNothingIsUnrescued)
{
    platform::Status status;
    const auto player = ImagePlayer::open(DiskImage::open(tree / "pod.img", status), status);
    ASSERT_TRUE(player);
    EXPECT_EQ(player->rescueMap(), nullptr);
    EXPECT_EQ(player->rescueOfMusic(), (Rescue{3 * songSize, 0}));
    EXPECT_TRUE(readOf(*player, "F00/B.mp3", 0, songSize).ok);
}

INSTANTIATE_TEST_SUITE_P(WholeDiskAndPartitioned, RescuedImage, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& param) { return param.param ? "partitioned" : "volume"; });

// GNU ddrescue over the image of a player whose disk has bad sectors in song B: the map it writes
// brings those sectors, and only those, back as reads that fail.
TEST(RescuedImageByDdrescue, TheSectorsDdrescueCouldNotReadAreTheOnesThatFail)
{
    if (const auto missing = MtoolsImage::missingTools(false))
        GTEST_SKIP() << *missing;
    if (const std::string why = testing_support::FaultyPlayer::unavailable(); !why.empty())
        GTEST_SKIP() << why;
    if (const std::string why = testing_support::Ddrescue::unavailable(); !why.empty())
        GTEST_SKIP() << why;
    TempTree tree;
    tree.makeFolder("source");
    const RescuedPod pod(tree / "source/pod.img", false);
    const std::uint64_t b = pod.offsetOf('B');
    testing_support::FaultyPlayer::Faults faults;
    faults.badRanges = {{"pod.img", b + badAt, badLength}};
    testing_support::Ddrescue::Result rescued;
    {
        testing_support::FaultyPlayer disk(tree / "source", tree / "Volumes/Pod", faults);
        ASSERT_EQ(disk.failure(), "");
        rescued = testing_support::Ddrescue::rescue(tree / "Volumes/Pod/pod.img", tree / "rescue");
    }
    ASSERT_EQ(rescued.failure, "") << rescued.log;
    ASSERT_EQ(rescued.bytesWith('-'), badLength) << rescued.log;
    RescueMap::Failure failure;
    std::optional<RescueMap> map = RescueMap::load(tree / "rescue/mapfile", failure);
    ASSERT_TRUE(map) << failure.describe();
    platform::Status status;
    const auto player = ImagePlayer::open(DiskImage::open(tree / "rescue/output", status), status,
                                          std::make_shared<const RescueMap>(std::move(*map)));
    ASSERT_TRUE(player) << status.message();
    EXPECT_EQ(player->rescueOfMusic("F00/A.mp3"), (Rescue{songSize, 0}));
    EXPECT_EQ(player->rescueOfMusic("F00/B.mp3"), (Rescue{songSize, badLength}));
    EXPECT_EQ(player->rescueOfMusic("F00/C.mp3"), (Rescue{songSize, 0}));
    EXPECT_FALSE(readOf(*player, "F00/B.mp3", badAt, 512).ok);
    EXPECT_EQ(readOf(*player, "F00/B.mp3", 0, badAt).bytes, RescuedPod::song('B').substr(0, badAt));
    EXPECT_EQ(readOf(*player, "F00/B.mp3", badAt + badLength, 4096).bytes, RescuedPod::song('B').substr(badAt + badLength, 4096));
}

} // namespace
} // namespace image
