// SPDX-License-Identifier: GPL-3.0-or-later
#include "DamagedImage.h"
#include "FatVolume.h"
#include "ImagePlayer.h"
#include "MemoryImage.h"
#include "MtoolsImage.h"
#include "PlayerTree.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>

namespace image {
namespace {

using namespace testing_support;

// A player's FAT32 volume made by mkfs.vfat and mtools, held in memory so that a test can damage
// its bytes.
class FatVolumeTest : public ::testing::Test {
protected:
    // The volume is built afresh for each test, through the disk image file that mtools fills,
    // then read back whole into memory. From there on, tests change only `bytes`; `pristine` keeps
    // the sound copy.
    void SetUp() override
    {
        // GTEST_SKIP returns from here and the test body is not run, so no test sees empty buffers
        // where the tools are absent.
        if (auto missing = MtoolsImage::missingTools(false))
            GTEST_SKIP() << *missing;
        MtoolsImage made(tree / "pod.img", "MYIPOD", false);
        for (const PlayerTreeFile& file : playerTree()) {
            // The parent folder must exist before the file is written. A path without a slash
            // would make rfind give npos and the whole path a folder, so the tree's paths need at
            // least one.
            made.makeFolder(file.path.substr(0, file.path.rfind('/')));
            made.write(file.path, file.content);
        }
        const std::string all = readFile(made.path());
        pristine.assign(reinterpret_cast<const std::byte*>(all.data()), reinterpret_cast<const std::byte*>(all.data()) + all.size());
        reset();
    }
    // Tests that loop over cases call this first, so that one case's damage does not add to the
    // next.
    void reset() { bytes = pristine; }
    // Each call reads the volume anew from the current bytes, so damage has to be put in before
    // it.
    std::unique_ptr<FatVolume> open() const { return FatVolume::open(std::make_shared<MemoryImage>(bytes)); }
    std::uint16_t le16(std::size_t at) const { return std::uint16_t(std::uint8_t(bytes[at]) | std::uint8_t(bytes[at + 1]) << 8); }
    std::uint32_t le32(std::size_t at) const { return le16(at) | std::uint32_t(le16(at + 2)) << 16; }
    void put32(std::size_t at, std::uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = std::byte(value >> (8 * i));
    }
    // The byte offset of FAT `copy`'s entry for `cluster`.
    std::size_t fatEntry(int copy, std::uint32_t cluster) const
    {
        // The boot sector gives the reserved sectors at 14 and the sectors of one FAT at 36; an
        // entry takes 4 bytes. With 32 reserved sectors and FATs of 100 sectors, cluster 5 in copy
        // 1 lies at 32 * 512 + 100 * 512 + 20 = 67604.
        return std::size_t(le16(14)) * 512 + std::size_t(copy) * le32(36) * 512 + cluster * 4;
    }
    // Writes all 32 bits of the entry. Both copies change by default, so that the second cannot
    // mend the first; `both = false` leaves the second copy sound.
    void setEntry(std::uint32_t cluster, std::uint32_t value, bool both = true)
    {
        put32(fatEntry(0, cluster), value);
        if (both)
            put32(fatEntry(1, cluster), value);
    }
    // Walks down from the root, listing one folder for each part of the path and comparing names
    // exactly. A missing name fails the test but returns an empty entry, since ASSERT cannot be
    // used in a function that returns a value. An empty path gives the root.
    static Volume::Entry find(const Volume& volume, const std::string& path)
    {
        Volume::Entry at = volume.root();
        std::istringstream names(path);
        for (std::string name; std::getline(names, name, '/');) {
            const auto entries = volume.list(at);
            const auto found = std::find_if(entries.begin(), entries.end(), [&](const Volume::Entry& e) { return e.name == name; });
            EXPECT_NE(found, entries.end()) << name;
            if (found == entries.end())
                return {};
            at = *found;
        }
        return at;
    }
    // The file's bytes as the layout gives them.
    std::string read(const Volume::Layout& layout, std::uint64_t size) const
    {
        // Parts that no extent covers stay zero, so a gap shows up as a difference in content.
        // Extents must lie within `size`, because the copy does not check it.
        std::string out(size, '\0');
        for (const Volume::Extent& e : layout.extents)
            std::memcpy(out.data() + e.fileOffset, bytes.data() + e.volumeOffset, e.length);
        return out;
    }

    TempTree tree;
    std::vector<std::byte> pristine;
    std::vector<std::byte> bytes;
    const std::string longSong =
        player::PlayerLayout::pathOfMusic("F00/a long name \xC3\xA9 that needs several entries.mp3");
};

TEST_F(FatVolumeTest, TheVolumeGivesItsLabelClusterSizeAndCleanState)
{
    const auto volume = open();
    EXPECT_EQ(volume->label(), "MYIPOD");
    // The tests below count on this size when they turn clusters into byte offsets.
    EXPECT_EQ(volume->clusterSize(), 512u);
    EXPECT_FALSE(volume->dirty());
    EXPECT_FALSE(volume->hardErrors());
}

TEST_F(FatVolumeTest, TheDirtyBitOfTheSecondFatEntryIsRead)
{
    // Bit 27 of entry 1 is set on a volume that was cleanly unmounted; 0x07FFFFFF clears it alone.
    setEntry(1, 0x07FFFFFF);
    EXPECT_TRUE(open()->dirty());
    // Here bit 27 is set again and bit 26, which is set while no disk errors were met, is cleared:
    // the two states must be told apart.
    setEntry(1, 0x0BFFFFFF);
    EXPECT_FALSE(open()->dirty());
    EXPECT_TRUE(open()->hardErrors());
}

TEST_F(FatVolumeTest, FoldersGiveLongNamesShortNamesWithTheirCaseAndKinds)
{
    const auto volume = open();
    std::vector<std::string> names;
    for (const Volume::Entry& entry : volume->list(find(*volume, player::PlayerLayout::pathOfMusic("F00"))))
        names.push_back(entry.name + (entry.folder ? "/" : ""));
    // The order of the listing is not under test. The full comparison after it also shows that the
    // "." and ".." entries are left out.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".hidden", "ABCD.mp3", "a long name \xC3\xA9 that needs several entries.mp3"}));
    EXPECT_TRUE(find(*volume, player::PlayerLayout::pathOfMusic("F01/Sub")).folder);
}

TEST_F(FatVolumeTest, AFilesLayoutGivesItsBytes)
{
    const auto volume = open();
    for (const PlayerTreeFile& file : playerTree()) {
        const Volume::Entry entry = find(*volume, file.path);
        EXPECT_EQ(entry.size, file.content.size()) << file.path;
        const Volume::Layout layout = volume->layout(entry);
        EXPECT_FALSE(layout.damaged) << file.path;
        EXPECT_TRUE(layout.guessed.empty()) << file.path;
        EXPECT_TRUE(read(layout, entry.size) == file.content) << file.path;
    }
}

TEST_F(FatVolumeTest, ABrokenFirstFatIsMendedFromTheSecond)
{
    const Volume::Entry before = find(*open(), longSong);
    // In turn: a free entry, a bad cluster, an end of chain that comes too early for the file's
    // size, and a link to cluster 16777215.
    for (std::uint32_t value : {0u, 0x0FFFFFF7u, 0x0FFFFFF8u, 0x00FFFFFFu})
    {
        // No reset is needed between the values, as each overwrites the same entry and the second
        // FAT is never touched.
        setEntry(before.firstCluster + 10, value, false);
        const auto volume = open();
        const Volume::Layout layout = volume->layout(before);
        EXPECT_FALSE(layout.damaged) << value;
        EXPECT_TRUE(read(layout, before.size) == playerTree()[1].content) << value;
    }
}

// Each way a chain can break in both copies: the file's clusters are then guessed to follow
// the last one found, which is where a player wrote them, and the guess is marked.
TEST_F(FatVolumeTest, ABrokenChainIsGuessedToGoOnAfterItsLastClusterAndMarked)
{
    const Volume::Entry entry = find(*open(), longSong);
    const std::uint32_t first = entry.firstCluster;
    struct Case {
        const char* what;
        std::uint32_t value;
    };
    for (const Case& c : {Case{"free", 0u}, Case{"bad", 0x0FFFFFF7u}, Case{"ended early", 0x0FFFFFFFu},
                          Case{"back to its start", first}, Case{"past the volume", 0x0FFFFFF0u},
                          Case{"reserved cluster", 1u}}) {
        reset();
        // The links up to the file's eleventh cluster, first + 10, still hold; what breaks is the
        // way on from there.
        setEntry(first + 10, c.value);
        const auto volume = open();
        const Volume::Layout layout = volume->layout(entry);
        EXPECT_TRUE(layout.damaged) << c.what;
        // Eleven clusters are known, so the guess begins at file offset 11 * 512 = 5632 and runs
        // to the end of the file.
        EXPECT_EQ(layout.guessed, (std::vector<Volume::Range>{{11 * 512, entry.size}})) << c.what;
        EXPECT_TRUE(read(layout, entry.size) == playerTree()[1].content) << c.what;
    }
}

TEST_F(FatVolumeTest, AGuessGoesNoFurtherThanTheClustersOfTheVolume)
{
    Volume::Entry entry = find(*open(), longSong);
    // The largest size a FAT file can have, so that the guess runs out of clusters before it runs
    // out of file. Only this entry in memory is changed, not the folder on the volume.
    entry.size = entry.validSize = 0xFFFFFFFF;
    setEntry(entry.firstCluster + 10, 0);
    const auto volume = open();
    const Volume::Layout layout = volume->layout(entry);
    EXPECT_TRUE(layout.damaged);
    ASSERT_EQ(layout.guessed.size(), 1u);
    // Cluster 2 is the first that holds data, so the heap ends clusterCount clusters after its
    // offset.
    const std::uint64_t heapEnd = volume->table().offsetOf(2) + std::uint64_t(volume->clusterCount()) * 512;
    EXPECT_EQ(layout.extents.back().volumeOffset + layout.extents.back().length, heapEnd);
    // The guess is given in file offsets and the right side in volume offsets; their lengths agree
    // because the guessed clusters follow one another from first + 11 to the heap's end.
    EXPECT_EQ(layout.guessed[0].end - layout.guessed[0].begin, heapEnd - volume->table().offsetOf(entry.firstCluster + 11));
}

TEST_F(FatVolumeTest, AFileWhoseFirstClusterLiesOutsideTheVolumeHasNoBytes)
{
    Volume::Entry entry = find(*open(), longSong);
    // With no valid first cluster there is no last one found to guess from, so the layout stays
    // empty.
    entry.firstCluster = 0x0FFFFFF0;
    const Volume::Layout layout = open()->layout(entry);
    EXPECT_TRUE(layout.damaged);
    EXPECT_TRUE(layout.extents.empty());
}

TEST_F(FatVolumeTest, AFolderWhoseChainLoopsIsListedOnce)
{
    const Volume::Entry folder = find(*open(), player::PlayerLayout::pathOfMusic("F00"));
    // The folder's first cluster now names itself as the next. A reader that followed it blindly
    // would list the three entries again or never finish.
    setEntry(folder.firstCluster, folder.firstCluster);
    EXPECT_EQ(open()->list(folder).size(), 3u);
}

TEST_F(FatVolumeTest, ADamagedBootSectorGivesWayToItsBackup)
{
    // The bytes hit the sector size (512 becomes 515), the sectors per cluster, the number of FATs
    // and the signature. The copy in sector 6 stays whole.
    for (std::size_t at : {11u, 13u, 16u, 510u}) {
        reset();
        bytes[at] = std::byte(0x03);
        const auto volume = open();
        EXPECT_EQ(volume->label(), "MYIPOD") << at;
        const Volume::Entry database = find(*volume, player::PlayerLayout::pathOf(player::PlayerLayout::ControlFile::Database));
        EXPECT_TRUE(read(volume->layout(database), 5000) == playerTree()[5].content);
    }
}

TEST_F(FatVolumeTest, WithMirroringOffOnlyTheFatInUseCounts)
{
    const Volume::Entry entry = find(*open(), longSong);
    // Bit 7: no mirroring; bits 0-3: FAT 1 in use. FAT 0 is stale and says every cluster is free.
    bytes[40] = std::byte(0x81);
    // A reader that used FAT 0, or mended FAT 1 from it, would find these chains free and mark the
    // layout as damaged.
    for (std::uint32_t c = 2; c < 300; ++c)
        put32(fatEntry(0, c), 0);
    const auto volume = open();
    const Volume::Layout layout = volume->layout(entry);
    EXPECT_FALSE(layout.damaged);
    EXPECT_TRUE(read(layout, entry.size) == playerTree()[1].content);
}

TEST_F(FatVolumeTest, BootSectorsThatCannotBeFat32AreRefused)
{
    struct Case {
        const char* what;
        std::size_t at;
        std::uint8_t value;
    };
    // Offset 12 is the high byte of the sector size, which becomes 768, no power of two. A root
    // entry count other than zero belongs to FAT12 and FAT16, and a media byte is 0xF0 or from
    // 0xF8 up.
    for (const Case& c : {Case{"sector size", 12, 0x03}, Case{"cluster size", 13, 3}, Case{"no FATs", 16, 0},
                          Case{"three FATs", 16, 3}, Case{"a FAT16 root", 17, 1}, Case{"media", 21, 0x12},
                          Case{"no reserved sectors", 14, 0}, Case{"signature", 511, 0}, Case{"jump", 0, 0}}) {
        reset();
        bytes[c.at] = std::byte(c.value);
        // The count of reserved sectors takes two bytes, and both must be zero for the case to
        // hold.
        if (c.at == 14)
            bytes[15] = std::byte(0);
        // The backup too.
        bytes[6 * 512 + c.at] = std::byte(c.value);
        if (c.at == 14)
            bytes[6 * 512 + 15] = std::byte(0);
        EXPECT_THROW(open(), DamagedImage) << c.what;
    }
}

} // namespace
} // namespace image
