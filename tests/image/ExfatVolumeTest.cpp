// SPDX-License-Identifier: GPL-3.0-or-later
#include "ChildProcess.h"
#include "DamagedImage.h"
#include "ExfatVolume.h"
#include "ExfatWriter.h"
#include "ImagePlayer.h"
#include "MemoryImage.h"
#include "PartitionMap.h"
#include "PlayerTree.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace image {
namespace {

using namespace testing_support;
using Placement = ExfatWriter::Placement;

// Checks the exFAT reader against volumes that a writer builds in memory, and against one made by
// mkfs.exfat. Most tests add files to the writer, have it build the bytes, and open these as a
// volume or as a player on that volume. The damage tests go on to alter chosen bytes and open the
// result again, expecting a fallback, an omission, a damage mark or an exception. First clusters
// are asked of the writer only after an image is built, since building is what assigns them.
std::string content(const player::PlayerFile& file) { return wholeContent(file, 1000); }

// A song that the player's tree lacks, and its folder.
const std::string extraSong = player::PlayerLayout::pathOfMusic("F02/song.mp3");
const std::string extraFolder = player::PlayerLayout::pathOfMusic("F02");

class ExfatVolumeTest : public ::testing::Test {
protected:
    ExfatVolumeTest()
    {
        for (const PlayerTreeFile& file : playerTree())
            writer.addFile(file.path, file.content);
    }
    // Builds the image anew, so damage done to the bytes before this call is lost, while files
    // added or flags set on the writer take effect.
    std::shared_ptr<ExfatVolume> open()
    {
        bytes = writer.image();
        return ExfatVolume::open(std::make_shared<MemoryImage>(bytes));
    }
    std::unique_ptr<ImagePlayer> player()
    {
        return ImagePlayer::onVolume(open(), "pod.img");
    }
    // Opens the bytes as they stand. Use this after altering them, since open() would overwrite
    // the change.
    std::shared_ptr<ExfatVolume> reopen() { return ExfatVolume::open(std::make_shared<MemoryImage>(bytes)); }
    // Inverting one bit always changes the byte, whatever it held; a second flip at the same place
    // would restore it.
    void flip(std::size_t at) { bytes[at] ^= std::byte(0x01); }

    ExfatWriter writer{"EXPOD"};
    std::vector<std::byte> bytes;
};

TEST_F(ExfatVolumeTest, TheVolumeGivesItsLabelClusterSizeTablesAndCleanState)
{
    const auto volume = open();
    EXPECT_EQ(volume->label(), "EXPOD");
    EXPECT_EQ(volume->clusterSize(), 512u);
    EXPECT_TRUE(volume->hasBitmap());
    EXPECT_TRUE(volume->hasUpcaseTable());
    EXPECT_FALSE(volume->dirty());
    writer.setDirty(true);
    EXPECT_TRUE(open()->dirty());
}

TEST_F(ExfatVolumeTest, ThePlayersMusicAndControlFilesReadWhole)
{
    const auto pod = player();
    EXPECT_EQ(pod->volumeName(), "EXPOD");
    expectPlayerTree(*pod, 1262304000);
}

TEST_F(ExfatVolumeTest, ThreadsShareOnePlayer)
{
    const std::shared_ptr<const ImagePlayer> pod = player();
    platform::Status status;
    const auto music = pod->listMusic(status);
    ASSERT_TRUE(music);
    const auto files = playerTree();
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int round = 0; round < 20; ++round)
                for (const auto& entry : *music) {
                    platform::Status why;
                    const auto file = pod->openMusic(entry, why);
                    const auto expected = std::find_if(files.begin(), files.end(), [&](const auto& f) {
                        return f.path == player::PlayerLayout::pathOfMusic(entry.path);
                    });
                    // The missing file is tested first, so that a failed open counts as one wrong
                    // result and is not dereferenced. The threads only count; the one assertion
                    // follows the joins.
                    wrong += !file || content(*file) != expected->content;
                    wrong += pod->lookAtMusic(*music, {}).size() != music->size();
                }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(ExfatVolumeTest, FilesWithOrWithoutAChainReadAlike)
{
    struct Case {
        const char* what;
        Placement placement;
    };
    for (const Case& c : {Case{"contiguous, no chain", Placement::Contiguous}, Case{"contiguous, chained", Placement::Chained},
                          Case{"scattered backwards", Placement::Scattered}}) {
        // Each round replaces the song under the same path, and player() then builds a new image.
        // At 512 bytes a cluster the song needs 40 clusters, enough for their order to matter.
        writer.addFile(extraSong, songBytes(9, 20000), c.placement);
        const auto pod = player();
        platform::Status status;
        const auto file = pod->openMusic({"F02/song.mp3", player::PlayerFiles::EntryKind::File}, status);
        ASSERT_TRUE(file) << c.what << ": " << status.message();
        EXPECT_TRUE(content(*file) == songBytes(9, 20000)) << c.what;
    }
}

TEST_F(ExfatVolumeTest, BytesPastTheValidLengthReadAsZeros)
{
    // The writer stores all 3000 bytes in the clusters and only records 1000 as valid. The zeros
    // must therefore come from the reader, as the disk holds song bytes there.
    writer.addFile(extraSong, songBytes(9, 3000), Placement::Contiguous, 1000);
    platform::Status status;
    const auto file = player()->openMusic({"F02/song.mp3", player::PlayerFiles::EntryKind::File}, status);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->state().st_size, 3000);
    EXPECT_TRUE(content(*file) == songBytes(9, 3000).substr(0, 1000) + std::string(2000, '\0'));
}

TEST_F(ExfatVolumeTest, AnEntrySetThatFailsItsChecksumOrNameHashIsLeftOut)
{
    writer.addFile(extraSong, songBytes(9, 100));
    const auto volume = open();
    // Cluster numbers start at 2, so the folder's first entry lies (cluster - 2) * 512 bytes into
    // the heap. The song is the folder's only child, which is why one rejected set leaves the list
    // empty.
    const std::uint64_t folder = writer.heapOffset() + std::uint64_t(writer.firstClusterOf(extraFolder) - 2) * 512;
    struct Case {
        const char* what;
        std::size_t at;
    };
    // The set's checksum itself, a byte of the file entry, of the name, and the name's hash
    // (with the set's checksum made to match, so that only the hash is wrong).
    for (const Case& c : {Case{"checksum", 2}, Case{"attributes", 4}, Case{"name", 66}, Case{"hash", 36}}) {
        // A fresh image each round keeps the damage of one case out of the next.
        bytes = writer.image();
        flip(folder + c.at);
        if (std::string_view(c.what) == "hash") {
            // The set is 96 bytes: a file entry, a stream entry and one name entry, as "song.mp3"
            // fits in its 15 units. The sum must be taken after the flip, or the set would be
            // rejected for its checksum and the hash would go untested.
            const std::uint16_t sum = ExfatVolume::setChecksum(std::span(bytes.data() + folder, 96));
            bytes[folder + 2] = std::byte(sum & 0xFF);
            bytes[folder + 3] = std::byte(sum >> 8);
        }
        const auto damaged = reopen();
        Volume::Entry f02;
        f02.folder = true;
        f02.firstCluster = writer.firstClusterOf(extraFolder);
        f02.validSize = 512;
        EXPECT_TRUE(damaged->list(f02).empty()) << c.what;
    }
}

TEST_F(ExfatVolumeTest, ADamagedBootRegionGivesWayToItsBackup)
{
    open();
    // Byte 72 belongs to the volume length, which the boot checksum covers. The first flip spoils
    // only the main region; the second does the same to the backup at sector 12, leaving nothing
    // to fall back on.
    flip(72);
    EXPECT_EQ(reopen()->label(), "EXPOD");
    flip(12 * 512 + 72);
    EXPECT_THROW(reopen(), DamagedImage);
}

TEST_F(ExfatVolumeTest, BootSectorsThatCannotBeExfatAreRefused)
{
    struct Case {
        const char* what;
        std::size_t at;
        std::uint8_t value;
    };
    // The values break exFAT's limits: sector shifts run from 9 to 12, a cluster is at most 32 MiB
    // (9 + 20 would make 512 MiB), and the FAT cannot start at sector 3 when the boot regions take
    // up 24.
    for (const Case& c : {Case{"sector shift", 108, 13}, Case{"cluster shift", 109, 20}, Case{"no FAT", 110, 0},
                          Case{"FAT inside the boot region", 80, 3}, Case{"a root outside the heap", 96, 0xFF},
                          Case{"a zero field", 20, 1}}) {
        bytes = writer.image();
        // Both regions get the bad value, since an intact backup would otherwise be used in place
        // of the main one.
        for (std::size_t region : {0u, 12u * 512}) {
            bytes[region + c.at] = std::byte(c.value);
            if (c.at == 96)
                bytes[region + 97] = std::byte(0xFF);
            // With the checksum made valid again, the refusal has to come from the field's value.
            // The sum covers the first 11 sectors and is repeated through the twelfth, low byte
            // first.
            const std::uint32_t sum = ExfatVolume::bootChecksum(std::span(bytes.data() + region, 11 * 512));
            for (std::size_t at = 11 * 512; at < 12 * 512; at += 4)
                for (int i = 0; i < 4; ++i)
                    bytes[region + at + i] = std::byte(sum >> (8 * i));
        }
        EXPECT_THROW(reopen(), DamagedImage) << c.what;
    }
}

TEST_F(ExfatVolumeTest, AFileWhoseClustersAreNotMarkedInUseIsDamaged)
{
    writer.addFile(extraSong, songBytes(9, 2000));
    // Opened before the bitmap is cleared, this volume is the control: the same entry must be
    // sound here and damaged in the other.
    const auto volume = open();
    // The bitmap is the heap's first cluster: clear every bit.
    for (std::size_t i = 0; i < 64; ++i)
        bytes[writer.heapOffset() + i] = std::byte(0);
    const auto cleared = reopen();
    Volume::Entry song;
    song.firstCluster = writer.firstClusterOf(extraSong);
    song.size = song.validSize = 2000;
    song.contiguous = true;
    EXPECT_FALSE(volume->layout(song).damaged);
    EXPECT_TRUE(cleared->layout(song).damaged);
}

TEST_F(ExfatVolumeTest, ABrokenChainIsGuessedToGoOnAfterItsLastCluster)
{
    writer.addFile(extraSong, songBytes(9, 5000), Placement::Chained);
    open();
    // The song takes ten consecutive clusters. Zeroing the FAT entry of the fourth cuts the chain
    // after 4 * 512 = 2048 bytes, so the rest is a guess.
    const std::uint32_t first = writer.firstClusterOf(extraSong);
    for (int i = 0; i < 4; ++i)
        bytes[writer.fatOffset() + (first + 3) * 4 + i] = std::byte(0);
    const auto volume = reopen();
    Volume::Entry song;
    song.firstCluster = first;
    song.size = song.validSize = 5000;
    const Volume::Layout layout = volume->layout(song);
    EXPECT_TRUE(layout.damaged);
    // A range gives its start and end within the file: 5000 is where the file ends, not the 2952
    // bytes that are guessed.
    EXPECT_EQ(layout.guessed, (std::vector<Volume::Range>{{4 * 512, 5000}}));
}

TEST(ExfatFormattedTest, AVolumeMadeByMkfsExfatOpensEmpty)
{
    const std::string mkfs = ChildProcess::programPath("mkfs.exfat");
    if (mkfs.empty())
        GTEST_SKIP() << "mkfs.exfat is not installed (exfatprogs)";
    TempTree tree;
    const std::string path = tree / "ex.img";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 8 * 1024 * 1024), 0);
    ::close(fd);
    ASSERT_EQ(ChildProcess::run({mkfs, "-b", "4096", "-c", "4096", "-L", "FRESH", path}), 0);
    const std::string all = readFile(path);
    const std::vector<std::byte> bytes(reinterpret_cast<const std::byte*>(all.data()),
                                       reinterpret_cast<const std::byte*>(all.data()) + all.size());
    const auto disk = std::make_shared<MemoryImage>(bytes);
    // The file has no partition table: the volume starts at its first byte and must still appear
    // as an entry of the map. at() throws if the map is empty.
    EXPECT_EQ(PartitionMap::read(*disk).entries().at(0).fileSystem, PartitionMap::FileSystem::Exfat);
    const auto volume = ExfatVolume::open(disk);
    EXPECT_EQ(volume->label(), "FRESH");
    EXPECT_EQ(volume->clusterSize(), 4096u);
    EXPECT_TRUE(volume->hasBitmap());
    EXPECT_TRUE(volume->hasUpcaseTable());
    EXPECT_FALSE(volume->dirty());
    EXPECT_TRUE(volume->list(volume->root()).empty());
}

} // namespace
} // namespace image
