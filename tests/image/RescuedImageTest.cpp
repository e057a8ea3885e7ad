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
#include "PlayerLayout.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <sstream>

namespace image {
namespace {

using player::PlayerLayout;
using testing_support::MtoolsImage;
using testing_support::TempTree;
using Rescue = ImagePlayer::Rescue;

constexpr std::size_t songSize = 200 * 1024;
// The bad area lies this far into song B, sector-aligned as a disk's bad sectors are.
constexpr std::uint64_t badAt = 8192;
constexpr std::uint64_t badLength = 1024;

// Bytes that differ from song to song and sector to sector, so that each song is found once in the image.
std::string song(char which)
{
    std::string bytes(songSize, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 131 + i / 512 * 7 + static_cast<unsigned char>(which) * 17) % 251);
    return bytes;
}

std::string readWhole(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// An image at `path` with the songs A, B and C (written in one piece each, as mcopy writes).
void makeImage(const std::string& path, bool partitioned)
{
    const MtoolsImage image(path, "POD", partitioned);
    image.makeFolder(PlayerLayout::pathOfMusic("F00"));
    for (const char which : {'A', 'B', 'C'})
        image.write(PlayerLayout::pathOfMusic(std::string("F00/") + which + ".mp3"), song(which));
}

// Where song `which` lies in the image's bytes.
std::uint64_t offsetOf(const std::string& imageBytes, char which)
{
    const std::size_t at = imageBytes.find(song(which));
    EXPECT_NE(at, std::string::npos) << which << " is not in one piece";
    return at;
}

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
        makeImage(tree / "pod.img", GetParam());
        bytes = readWhole(tree / "pod.img");
        b = offsetOf(bytes, 'B');
        c = offsetOf(bytes, 'C');
    }

    TempTree tree;
    std::string bytes;
    std::uint64_t b = 0, c = 0;
};

TEST_P(RescuedImage, ReadsThatMeetAnAreaNotRescuedFailAndTheRestRead)
{
    // Rescued but for a bad sector pair of B and an area of C not yet scraped.
    const std::string map = "0 + 1\n0 " + hex(b + badAt) + " +\n" + hex(b + badAt) + " " + hex(badLength) + " -\n"
                            + hex(b + badAt + badLength) + " " + hex(c - b - badAt - badLength) + " +\n" + hex(c) + " 512 /\n"
                            + hex(c + 512) + " " + hex(bytes.size() - c - 512) + " +\n";
    const auto player = openWithMap(tree / "pod.img", map);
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
            EXPECT_EQ(got.bytes, song(read.path[4]).substr(read.offset, read.length)) << read.path;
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
    makeImage(tree / "source/pod.img", false);
    const std::string bytes = readWhole(tree / "source/pod.img");
    const std::uint64_t b = offsetOf(bytes, 'B');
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
    EXPECT_EQ(readOf(*player, "F00/B.mp3", 0, badAt).bytes, song('B').substr(0, badAt));
    EXPECT_EQ(readOf(*player, "F00/B.mp3", badAt + badLength, 4096).bytes, song('B').substr(badAt + badLength, 4096));
}

} // namespace
} // namespace image
