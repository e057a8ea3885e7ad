// SPDX-License-Identifier: GPL-3.0-or-later
#include "DamagedImage.h"
#include "HfsVolume.h"
#include "HfsWriter.h"
#include "ImagePlayer.h"
#include "MemoryImage.h"
#include "PartitionMap.h"
#include "PlayerTree.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace image {
namespace {

using namespace testing_support;
using Placement = HfsWriter::Placement;

// A Mac-formatted player: an Apple partition map of 512-byte blocks, the map itself, then the
// HFS+ volume as Apple_HFS at block 64.
std::vector<std::byte> behindAppleMap(const std::vector<std::byte>& volume)
{
    // Block 0 holds the driver descriptor and the map starts at block 1. The rest stays zero up to
    // byte 32768, where the volume is appended.
    std::vector<std::byte> disk(64 * 512);
    // Apple's map is big-endian: be(2, 512, 2) writes 02 00.
    const auto be = [&](std::size_t at, std::uint32_t value, int length) {
        for (int i = 0; i < length; ++i)
            disk[at + i] = std::byte(value >> (8 * (length - 1 - i)));
    };
    const auto text = [&](std::size_t at, std::string_view t) { std::memcpy(disk.data() + at, t.data(), t.size()); };
    text(0, "ER");
    be(2, 512, 2);
    // `slot` is also the entry's block number. Each entry repeats the number of entries, 2, at
    // offset 4, so a third partition would need that changed too.
    const auto entry = [&](int slot, std::uint32_t start, std::uint32_t count, std::string_view name, std::string_view type) {
        text(slot * 512, "PM");
        be(slot * 512 + 4, 2, 4);
        be(slot * 512 + 8, start, 4);
        be(slot * 512 + 12, count, 4);
        text(slot * 512 + 16, name);
        text(slot * 512 + 48, type);
    };
    // The map describes itself as well: 63 blocks from block 1, ending just before the volume at
    // 64.
    entry(1, 1, 63, "Apple", "Apple_partition_map");
    entry(2, 64, static_cast<std::uint32_t>(volume.size() / 512), "disk", "Apple_HFS");
    disk.insert(disk.end(), volume.begin(), volume.end());
    return disk;
}

class HfsVolumeTest : public ::testing::Test {
protected:
    HfsVolumeTest()
    {
        for (const PlayerTreeFile& file : playerTree())
            writer.addFile(file.path, file.content);
    }
    // Lays the volume out again and overwrites `bytes`. A test that damages bytes must therefore
    // call this first and then open `bytes` itself; calling this again would undo the damage.
    std::shared_ptr<HfsVolume> open()
    {
        bytes = writer.image();
        return HfsVolume::open(std::make_shared<MemoryImage>(bytes));
    }
    HfsWriter writer{"Mac Pod"};
    std::vector<std::byte> bytes;
};

TEST_F(HfsVolumeTest, TheVolumeGivesItsNameBlockSizeAndCleanState)
{
    const auto volume = open();
    EXPECT_EQ(volume->label(), "Mac Pod");
    EXPECT_EQ(volume->clusterSize(), 512u);
    EXPECT_FALSE(volume->dirty());
    writer.setDirty(true);
    EXPECT_TRUE(open()->dirty());
}

// The journal is described as its info block and header say, whatever of them can be read; a
// volume without the journaled attribute has none.
TEST_F(HfsVolumeTest, TheJournalIsDescribedNeverReplayed)
{
    EXPECT_EQ(open()->journal(), std::nullopt);
    using Journal = HfsVolume::Journal;
    // The writer puts a journal of 8 blocks at 9 blocks before the end: 1015 * 512 = 519680 in a
    // volume of 1024 blocks.
    const std::uint64_t journalAt = (1024 - 9) * 512;
    // The last field of `read` tells whether transactions wait. It has no value where the
    // journal's header is unknown, elsewhere or not reached, which is not the same as a clean
    // journal.
    const struct {
        const char* what;
        HfsWriter::Journal written;
        Journal read;
    } cases[] = {
        {"clean, big-endian", {}, {3, true, false, journalAt, 4096, false}},
        {"transactions not replayed", {.pending = true}, {3, true, false, journalAt, 4096, true}},
        {"written by an Intel Mac", {.pending = true, .littleEndian = true}, {3, true, false, journalAt, 4096, true}},
        {"clean, little-endian", {.littleEndian = true}, {3, true, false, journalAt, 4096, false}},
        {"a header that is no journal's", {.magic = false}, {3, true, false, journalAt, 4096, std::nullopt}},
        {"on another device", {.onOtherDevice = true}, {3, true, true, journalAt, 4096, std::nullopt}},
        {"an info block past the volume", {.infoBlock = 5000}, {5000, false, false, 0, 0, std::nullopt}},
    };
    for (const auto& c : cases) {
        // Replaces the whole description, so no setting is left over from the case before.
        writer.setJournal(c.written);
        EXPECT_EQ(open()->journal(), c.read) << c.what;
    }
}

TEST_F(HfsVolumeTest, AMacFormattedPlayerIsReadWholeBehindItsAppleMap)
{
    const std::vector<std::byte> disk = behindAppleMap(writer.image());
    const auto source = std::make_shared<MemoryImage>(disk);
    const PartitionMap map = PartitionMap::read(*source);
    // The map's own entry counts as one, which puts the volume at index 1.
    ASSERT_EQ(map.entries().size(), 2u);
    EXPECT_EQ(map.entries()[1].fileSystem, PartitionMap::FileSystem::HfsPlus);
    platform::Status status;
    const auto player = ImagePlayer::open(source, status);
    ASSERT_TRUE(player) << status.message();
    EXPECT_EQ(player->volumeName(), "Mac Pod");
    // The writer's time stamp, 2010-01-01, in seconds from 1970 rather than HFS+'s 1904.
    expectPlayerTree(*player, 1262304000);
    const auto music = player->listMusic(status);
    for (const auto& entry : *music)
        if (entry.path != "F01/EMPTY.m4a") {
            // Files start on 512-byte blocks and the volume itself at block 64, so offsets in the
            // disk image stay multiples of 512. The empty file is left out, having no bytes to
            // place.
            EXPECT_EQ(player->imageOffsetOf(entry).value() % 512, 0u) << entry.path;
        }
}

TEST_F(HfsVolumeTest, AFileOfMoreThanEightRunsIsReadThroughTheExtentsOverflowFile)
{
    // 10340 bytes take 21 blocks and so 21 runs: 8 in the catalog record, the other 13 in two
    // overflow records of 8 and 5.
    writer.addFile(player::PlayerLayout::pathOfMusic("F02/split.mp3"), songBytes(9, 20 * 512 + 100), Placement::Split);
    const auto player = ImagePlayer::onVolume(open(), "mac.img");
    platform::Status status;
    const auto file = player->openMusic({"F02/split.mp3", player::PlayerFiles::EntryKind::File}, status);
    ASSERT_TRUE(file) << status.message();
    EXPECT_TRUE(wholeContent(*file, 1000) == songBytes(9, 20 * 512 + 100));
}

TEST_F(HfsVolumeTest, WithoutTheOverflowRecordsTheRestIsGuessedToFollowTheLastRun)
{
    writer.addFile(player::PlayerLayout::pathOfMusic("F02/split.mp3"), songBytes(9, 20 * 512), Placement::Split);
    // Called only to fill `bytes`; the volume it returns is dropped.
    open();
    // The extents file's leaf, node 1 at block 5 + 1: no records.
    bytes[6 * 512 + 10] = std::byte(0);
    // The record count is two bytes wide, at offset 10 of the node.
    bytes[6 * 512 + 11] = std::byte(0);
    const auto volume = HfsVolume::open(std::make_shared<MemoryImage>(bytes));
    Volume::Entry f02;
    for (const auto& e : volume->list(volume->root()))
        if (e.name == player::PlayerLayout::controlFolder)
            for (const auto& m : volume->list(e))
                if (m.name == "Music")
                    for (const auto& f : volume->list(m))
                        if (f.name == "F02")
                            f02 = f;
    const auto entries = volume->list(f02);
    ASSERT_EQ(entries.size(), 1u);
    const Volume::Layout layout = volume->layout(entries[0]);
    EXPECT_TRUE(layout.damaged);
    // The catalog's 8 runs of one block cover 4096 bytes; the other 12 blocks are guessed. The
    // content is not compared, because the true runs lie a block apart and a guess that they
    // follow on cannot match them.
    EXPECT_EQ(layout.guessed, (std::vector<Volume::Range>{{8 * 512, 20 * 512}}));
}

TEST_F(HfsVolumeTest, ACatalogWhoseLeavesLoopIsReadOnce)
{
    open();
    // The catalog at block 7: its first leaf (node 1) leads back to itself.
    const std::size_t leaf = 8 * 512;
    // A node begins with the number of the next one, 4 bytes big-endian, so this writes 00 00 00
    // 01.
    for (int i = 0; i < 4; ++i)
        bytes[leaf + i] = std::byte(i == 3 ? 1 : 0);
    const auto volume = HfsVolume::open(std::make_shared<MemoryImage>(bytes));
    // The writer stores the name only as the root folder's catalog record, so a right label shows
    // that the catalog was still read.
    EXPECT_EQ(volume->label(), "Mac Pod");
}

TEST_F(HfsVolumeTest, HeadersThatCannotBeHfsPlusAreRefused)
{
    struct Case {
        const char* what;
        std::size_t at;
        std::uint8_t value;
    };
    // Offsets from 1024 lie in the volume header. The block size becomes 768, the catalog's first
    // run starts at block 0xFF000007, and the node size in the catalog's header node, at block 7,
    // becomes 519.
    for (const Case& c : {Case{"signature", 1024, 'X'}, Case{"version", 1027, 9}, Case{"block size", 1024 + 42, 3},
                          Case{"catalog past the volume", 1024 + 272 + 16, 0xFF}, Case{"catalog node size", 7 * 512 + 33, 7}}) {
        // Rebuilds the bytes, which takes away the damage of the case before.
        open();
        bytes[c.at] = std::byte(c.value);
        EXPECT_THROW(HfsVolume::open(std::make_shared<MemoryImage>(bytes)), DamagedImage) << c.what;
    }
}

} // namespace
} // namespace image
