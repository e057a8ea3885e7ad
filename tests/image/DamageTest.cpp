// SPDX-License-Identifier: GPL-3.0-or-later
#include "ExfatWriter.h"
#include "HfsWriter.h"
#include "ImagePlayer.h"
#include "MemoryImage.h"
#include "MtoolsImage.h"
#include "PlayerTree.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace image {
namespace {

using namespace testing_support;
using Control = player::PlayerLayout::ControlFile;

// Opens the player on `bytes` and reads all it lists, as the programs would; counts the files
// read whole. With `truth` (contents by path below the top), whatever it reads of a file of the
// same size must be that file's own bytes: a cut image loses none of what it still holds, and the
// tree's files lie in one piece, so that a guessed place is the right one.
std::size_t readEverything(std::span<const std::byte> bytes, const std::map<std::string, std::string>& truth,
                           bool checkContent = true)
{
    platform::Status status;
    const auto player = ImagePlayer::open(std::make_shared<MemoryImage>(bytes), status);
    if (!player)
        return 0;
    std::size_t whole = 0;
    std::vector<std::byte> buffer(4096);
    const auto readAll = [&](const player::PlayerFile& file, const std::string& path) {
        const auto expected = truth.find(path);
        std::string got;
        for (std::uint64_t at = 0;;) {
            platform::Status why;
            const auto read = file.readAt(at, buffer, why);
            if (!read) {
                EXPECT_NE(why.code(), 0);
                return;
            }
            EXPECT_LE(*read, buffer.size());
            if (*read == 0)
                break;
            got += textOf(std::span(buffer.data(), *read));
            at += *read;
        }
        EXPECT_EQ(got.size(), static_cast<std::size_t>(file.state().st_size)) << path;
        if (expected != truth.end() && got.size() == expected->second.size()) {
            if (checkContent) {
                EXPECT_TRUE(got == expected->second) << path << " at length " << bytes.size();
            }
            whole += got == expected->second;
        }
    };
    if (const auto music = player->listMusic(status)) {
        const auto states = player->lookAtMusic(*music, {});
        EXPECT_EQ(states.size(), music->size());
        for (const auto& entry : *music) {
            if (const auto file = player->openMusic(entry, status))
                readAll(*file, player::PlayerLayout::pathOfMusic(entry.path));
            player->imageOffsetOf(entry);
        }
    }
    for (Control control : {Control::Database, Control::CompressedDatabase, Control::SysInfo, Control::SysInfoExtended})
        if (const auto file = player->openControlFile(control, status))
            readAll(*file, player::PlayerLayout::pathOf(control));
    player->answers();
    return whole;
}

std::map<std::string, std::string> truthOfTree()
{
    std::map<std::string, std::string> truth;
    for (const PlayerTreeFile& file : playerTree())
        truth[file.path] = file.content;
    return truth;
}

class ExfatDamageTest : public ::testing::Test {
protected:
    ExfatDamageTest()
    {
        ExfatWriter writer("EXPOD", 512, 200);
        for (const PlayerTreeFile& file : playerTree())
            writer.addFile(file.path, file.content);
        pristine = writer.image();
        heapOffset = writer.heapOffset();
    }
    std::vector<std::byte> pristine;
    std::uint64_t heapOffset;
    const std::map<std::string, std::string> truth = truthOfTree();
};

TEST_F(ExfatDamageTest, TheWholeImageReadsEveryFile)
{
    EXPECT_EQ(readEverything(pristine, truth), playerTree().size());
}

// Every length of the boot sector, each entry's end in the rest of the boot regions, the FAT and
// the folders, then every 97th length: what can be read is the files' own bytes, the rest fails.
TEST_F(ExfatDamageTest, EveryTruncationReadsOnlyTheFilesOwnBytes)
{
    const std::size_t metadata = heapOffset + 16 * 512;
    for (std::size_t length = 0; length <= pristine.size(); length += length < 1024 ? 1 : length < metadata ? 32 : 97)
        readEverything(std::span(pristine.data(), length), truth);
}

TEST_F(ExfatDamageTest, RandomDamageToTheBootRegionFatAndFoldersIsSurvived)
{
    std::mt19937 random(20270101);
    struct Region {
        std::size_t from, to;
    };
    const Region regions[] = {{0, 12 * 512}, {24 * 512, heapOffset}, {heapOffset, heapOffset + 16 * 512}};
    for (int round = 0; round < 600; ++round) {
        std::vector<std::byte> bytes = pristine;
        const Region& region = regions[round % 3];
        const int count = 1 + int(random() % 8);
        for (int i = 0; i < count; ++i)
            bytes[region.from + random() % (region.to - region.from)] = std::byte(random());
        readEverything(bytes, truth, false);
    }
}

class HfsDamageTest : public ::testing::Test {
protected:
    HfsDamageTest()
    {
        HfsWriter writer("Mac Pod", 400);
        for (const PlayerTreeFile& file : playerTree())
            writer.addFile(file.path, file.content);
        pristine = writer.image();
    }
    // The volume header, the allocation and extents files and the catalog: the first 39 blocks.
    static constexpr std::size_t metadata = 39 * 512;
    std::vector<std::byte> pristine;
    const std::map<std::string, std::string> truth = truthOfTree();
};

TEST_F(HfsDamageTest, TheWholeImageReadsEveryFile)
{
    EXPECT_EQ(readEverything(pristine, truth), playerTree().size());
}

TEST_F(HfsDamageTest, EveryTruncationReadsOnlyTheFilesOwnBytes)
{
    for (std::size_t length = 0; length <= pristine.size(); length += length < 1536 ? 1 : length < metadata ? 16 : 97)
        readEverything(std::span(pristine.data(), length), truth);
}

TEST_F(HfsDamageTest, RandomDamageToTheHeaderAndCatalogIsSurvived)
{
    std::mt19937 random(20270103);
    for (int round = 0; round < 600; ++round) {
        std::vector<std::byte> bytes = pristine;
        const std::size_t from = round % 2 ? 1024 : 7 * 512, to = round % 2 ? 1536 : metadata;
        for (int i = 0, count = 1 + int(random() % 8); i < count; ++i)
            bytes[from + random() % (to - from)] = std::byte(random());
        readEverything(bytes, truth, false);
    }
}

class FatDamageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (auto missing = MtoolsImage::missingTools(false))
            GTEST_SKIP() << *missing;
        const MtoolsImage made(tree / "pod.img", "MYIPOD", false);
        for (const PlayerTreeFile& file : playerTree()) {
            made.makeFolder(file.path.substr(0, file.path.rfind('/')));
            made.write(file.path, file.content);
        }
        const std::string all = readFile(made.path());
        pristine.assign(reinterpret_cast<const std::byte*>(all.data()), reinterpret_cast<const std::byte*>(all.data()) + all.size());
        const auto le = [&](std::size_t at, int length) {
            std::size_t value = 0;
            for (int i = length; i-- > 0;)
                value = value << 8 | std::uint8_t(pristine[at + i]);
            return value;
        };
        fatOffset = le(14, 2) * 512;
        heapOffset = fatOffset + 2 * le(36, 4) * 512;
    }
    TempTree tree;
    std::vector<std::byte> pristine;
    std::size_t fatOffset = 0, heapOffset = 0;
    const std::map<std::string, std::string> truth = truthOfTree();
};

TEST_F(FatDamageTest, EveryTruncationReadsOnlyTheFilesOwnBytes)
{
    // Every length of the boot sector, each sector's end up to the FAT's first sectors, every
    // eighth through the FATs (each cut costs a read of both), then each sector's end in the heap
    // up past the files.
    const std::size_t used = heapOffset + 256 * 512;
    for (std::size_t length = 0; length <= used;
         length += length < 1024 ? 1 : length < fatOffset + 4096 || length >= heapOffset ? 512 : 8 * 512)
        readEverything(std::span(pristine.data(), length), truth);
    EXPECT_EQ(readEverything(std::span(pristine.data(), used), truth), playerTree().size());
}

TEST_F(FatDamageTest, RandomDamageToTheBootSectorFatsAndFoldersIsSurvived)
{
    std::mt19937 random(20270102);
    struct Region {
        std::size_t from, to;
    };
    // The boot sector and its backup, the start of both FATs, the folders' clusters.
    const std::size_t fatBytes = (heapOffset - fatOffset) / 2;
    const Region regions[] = {{0, 512}, {6 * 512, 7 * 512}, {fatOffset, fatOffset + 1024},
                              {fatOffset + fatBytes, fatOffset + fatBytes + 1024}, {heapOffset, heapOffset + 16 * 512}};
    for (int round = 0; round < 200; ++round) {
        const Region& region = regions[round % 5];
        // Damaged in place and mended after: the image is large.
        std::vector<std::pair<std::size_t, std::byte>> kept;
        for (int i = 0, count = 1 + int(random() % 8); i < count; ++i) {
            const std::size_t at = region.from + random() % (region.to - region.from);
            kept.emplace_back(at, pristine[at]);
            pristine[at] = std::byte(random());
        }
        readEverything(pristine, truth, false);
        for (auto undo = kept.rbegin(); undo != kept.rend(); ++undo)
            pristine[undo->first] = undo->second;
    }
}

} // namespace
} // namespace image
