// SPDX-License-Identifier: GPL-3.0-or-later
#include "DiskImage.h"
#include "ImagePlayer.h"
#include "MtoolsImage.h"
#include "PartitionMap.h"
#include "PlayerTree.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <sstream>

namespace image {
namespace {

using namespace testing_support;
using Control = player::PlayerLayout::ControlFile;

// The player's tree on a FAT32 volume made by the system's tools, read as an image, and read
// back by mtools for the truth.
class ImagePlayerTest : public ::testing::TestWithParam<bool> {
protected:
    // The order matters: folders exist before files are copied into them, and the image is
    // complete before it is opened for reading. A skip or a fatal assertion here also keeps the
    // test body from running, so the tests can use disk and player without checking them again.
    void SetUp() override
    {
        if (auto missing = MtoolsImage::missingTools(partitioned()))
            GTEST_SKIP() << *missing;
        made = std::make_unique<MtoolsImage>(tree / "pod.img", "MYIPOD", partitioned());
        for (const PlayerTreeFile& file : playerTree()) {
            // Everything before the last slash is the folder. A path without a slash would make
            // rfind return npos, and substr would then give the whole path as a folder, so each
            // file of the tree has to lie in one.
            made->makeFolder(file.path.substr(0, file.path.rfind('/')));
            // FAT keeps modification times in steps of two seconds, so the time is kept even and
            // depends on the size. A file of 5000 bytes gets 1262304000 + 10000 = 1262314000, and
            // the test of the states works out the same sum.
            made->write(file.path, file.content, 1262304000 + static_cast<std::time_t>(file.content.size()) * 2);
        }
        platform::Status status;
        disk = DiskImage::open(made->path(), status);
        ASSERT_TRUE(disk) << status.message();
        player = ImagePlayer::open(disk, status);
        ASSERT_TRUE(player) << status.message();
    }
    bool partitioned() const { return GetParam(); }
    static std::string content(const player::PlayerFile& file, std::size_t piece) { return wholeContent(file, piece); }

    TempTree tree;
    std::unique_ptr<MtoolsImage> made;
    // Shared with the player, so the tests can also read raw bytes of the same image at the
    // offsets the player gives.
    std::shared_ptr<DiskImage> disk;
    std::unique_ptr<ImagePlayer> player;
};

TEST_P(ImagePlayerTest, TheMusicIsListedDepthFirstInByteOrderAsMdirFindsIt)
{
    platform::Status status;
    const auto music = player->listMusic(status);
    ASSERT_TRUE(music) << status.message();
    std::vector<std::string> paths;
    for (const auto& entry : *music) {
        EXPECT_EQ(entry.kind, player::PlayerFiles::EntryKind::File);
        paths.push_back(entry.path);
    }
    // Compared before the sort further down, because the order of the listing is itself under test
    // here.
    EXPECT_EQ(paths, playerTreeMusic());
    // mdir's files, in its own order.
    std::istringstream lines(made->listing(std::string(player::PlayerLayout::musicFolder)));
    std::vector<std::string> listed;
    // With the drive given by -i, mdir prints full paths that start with "::/". Cutting this
    // prefix leaves paths relative to the music folder, the form that listMusic gives.
    const std::string prefix = "::/" + player::PlayerLayout::pathOfMusic("");
    // A bare listing marks folders with a slash at the end, and those are left out. The prefix is
    // tested first, so back() is not reached for an empty line.
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(prefix, 0) == 0 && line.back() != '/')
            listed.push_back(line.substr(prefix.size()));
    // mdir lists in the order of the directory entries, so both lists are sorted and only the set
    // of files is compared.
    std::sort(listed.begin(), listed.end());
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, listed);
}

TEST_P(ImagePlayerTest, EachSongReadsAsMtypeGivesItInPiecesOfAnySize)
{
    platform::Status status;
    const auto music = player->listMusic(status);
    ASSERT_TRUE(music);
    for (const auto& entry : *music) {
        const auto file = player->openMusic(entry, status);
        ASSERT_TRUE(file) << status.message();
        // A file inside an image has no descriptor of its own, so its content can be had only by
        // reading through the object.
        EXPECT_EQ(file->descriptor(), -1);
        EXPECT_FALSE(file->releaseDescriptor().valid());
        const std::string expected = made->content(player::PlayerLayout::pathOfMusic(entry.path));
        // The volume has clusters of 512 bytes: pieces of 511 drift across the cluster borders,
        // 4096 takes eight clusters at once, and 1 goes byte by byte. The same opened file is read
        // whole four times, so one reading must not use it up.
        for (std::size_t piece : {1u, 511u, 4096u, 100000u})
            EXPECT_EQ(content(*file, piece), expected) << entry.path << " in pieces of " << piece;
        EXPECT_EQ(file->shownPath(), disk->shownPath() + "/" + player::PlayerLayout::pathOfMusic(entry.path));
    }
}

TEST_P(ImagePlayerTest, TheStatesGiveSizesAndTheTimesOfTheDirectoryEntries)
{
    platform::Status status;
    auto music = *player->listMusic(status);
    // An entry with no file behind it goes last. The answers match the entries by position, so it
    // must leave an empty place and not shorten the result.
    music.push_back({"F00/missing.mp3", player::PlayerFiles::EntryKind::File});
    const auto states = player->lookAtMusic(music, {});
    ASSERT_EQ(states.size(), music.size());
    const auto files = playerTree();
    // Stops one short of the end, since the last entry is the missing one and is checked after the
    // loop.
    for (std::size_t i = 0; i + 1 < music.size(); ++i) {
        ASSERT_TRUE(states[i]) << music[i].path;
        const auto& file = *std::find_if(files.begin(), files.end(), [&](const PlayerTreeFile& f) {
            return f.path == player::PlayerLayout::pathOfMusic(music[i].path);
        });
        EXPECT_TRUE(S_ISREG(states[i]->st_mode));
        EXPECT_EQ(states[i]->st_size, static_cast<off_t>(file.content.size())) << music[i].path;
        EXPECT_EQ(states[i]->st_mtim.tv_sec, 1262304000 + static_cast<std::time_t>(file.content.size()) * 2) << music[i].path;
    }
    EXPECT_FALSE(states.back());
    std::stop_source stop;
    // The stop is asked for before the call, so not even the first entry may get a state.
    stop.request_stop();
    const auto none = player->lookAtMusic(music, stop.get_token());
    EXPECT_TRUE(std::none_of(none.begin(), none.end(), [](const auto& s) { return s.has_value(); }));
}

TEST_P(ImagePlayerTest, TheControlFilesAreFoundWithoutRegardToCase)
{
    platform::Status status;
    const auto database = player->openControlFile(Control::Database, status);
    ASSERT_TRUE(database) << status.message();
    // The database is the sixth file of playerTree(), so this index has to follow if a file is put
    // before it there.
    EXPECT_EQ(content(*database, 1000), playerTree()[5].content);
    const auto info = player->openControlFile(Control::SysInfo, status);
    ASSERT_TRUE(info) << status.message();
    EXPECT_EQ(content(*info, 7), "ModelNumStr: xB029\n");
    // The tree has no compressed database. The status still comes from the successful calls above,
    // so this one has to set ENOENT itself.
    EXPECT_FALSE(player->openControlFile(Control::CompressedDatabase, status));
    EXPECT_EQ(status.code(), ENOENT);
}

TEST_P(ImagePlayerTest, AFolderOfThePlayerIsListedInByteOrderWithItsEntriesStates)
{
    const auto itunes = player->listFolder(player::PlayerLayout::databaseFolder);
    ASSERT_TRUE(itunes);
    ASSERT_EQ(itunes->size(), 1U);
    EXPECT_EQ(itunes->front().name, "iTunesDB");
    EXPECT_EQ(itunes->front().state.st_size, 5000);
    EXPECT_TRUE(S_ISREG(itunes->front().state.st_mode));
    EXPECT_FALSE(player->listFolder(std::string(player::PlayerLayout::controlFolder) + "/Nothing"));
    EXPECT_FALSE(player->listFolder(player::PlayerLayout::pathOf(Control::Database))) << "a file is no folder";
    const player::PlayerFiles::FileSystem facts = player->fileSystem();
    // The volume is read out of an image file and not mounted, so there is no mount to report,
    // while capacity and block size come from the volume itself.
    EXPECT_FALSE(facts.mount);
    EXPECT_GT(facts.capacity.value_or(0), 0U);
    EXPECT_EQ(facts.blockSize, player->volume().clusterSize());
}

TEST_P(ImagePlayerTest, AnEntryNotListedIsNotThere)
{
    platform::Status status;
    EXPECT_FALSE(player->openMusic({"F00/nothing.mp3", player::PlayerFiles::EntryKind::File}, status));
    EXPECT_EQ(status.code(), ENOENT);
    // The entry claims to be a file, but F01/Sub is a folder on the volume. The kind is therefore
    // checked against the directory and not taken from the caller, and the error differs from that
    // of a missing path.
    EXPECT_FALSE(player->openMusic({"F01/Sub", player::PlayerFiles::EntryKind::File}, status));
    EXPECT_EQ(status.code(), EISDIR);
}

TEST_P(ImagePlayerTest, ThePlayerIsNamedAfterItsLabelAndAnswers)
{
    // The label given to mkfs.vfat in SetUp comes back as the player's name.
    EXPECT_EQ(player->volumeName(), "MYIPOD");
    EXPECT_EQ(player->shownPath(), made->path());
    EXPECT_TRUE(player->answers());
}

TEST_P(ImagePlayerTest, EachSongsFirstClusterIsFoundInTheImage)
{
    platform::Status status;
    const auto music = player->listMusic(status);
    ASSERT_TRUE(music);
    for (const auto& entry : *music) {
        const std::string expected = made->content(player::PlayerLayout::pathOfMusic(entry.path));
        const auto offset = player->imageOffsetOf(entry);
        // An empty file has no cluster on FAT, so there is no place to give. Reading at some
        // default offset would show another file's data or the volume's own structures.
        if (expected.empty()) {
            EXPECT_FALSE(offset) << entry.path;
            continue;
        }
        ASSERT_TRUE(offset) << entry.path;
        // At most one cluster is compared. The next cluster of the file need not follow it in the
        // image, so a longer read could run into foreign data.
        std::vector<std::byte> first(std::min<std::size_t>(expected.size(), 512));
        // Read straight from the disk and not through the volume, so the offset has to count from
        // the start of the image, with the partition's start already added.
        ASSERT_TRUE(disk->readAt(*offset, first, status));
        EXPECT_EQ(textOf(first), expected.substr(0, first.size())) << entry.path;
    }
}

TEST_P(ImagePlayerTest, TheMapGivesTheFirmwareAndTheDataPartitions)
{
    const PartitionMap map = PartitionMap::read(*disk);
    if (!partitioned()) {
        // Without a map the volume itself is reported as the one entry, so callers can go through
        // the entries in both cases.
        EXPECT_EQ(map.kind(), PartitionMap::MapKind::None);
        ASSERT_EQ(map.entries().size(), 1u);
        EXPECT_EQ(map.entries()[0].fileSystem, PartitionMap::FileSystem::Fat32);
        return;
    }
    EXPECT_EQ(map.kind(), PartitionMap::MapKind::Mbr);
    ASSERT_EQ(map.entries().size(), 2u);
    // Type 0x00 does not make the slot empty: it has a size, so it is kept as an entry.
    EXPECT_EQ(map.entries()[0].type, "0x00");
    EXPECT_EQ(map.entries()[0].offset, 2048u * 512);
    // 4096 sectors from 2048 on end at sector 6144, where the data volume starts.
    EXPECT_EQ(map.entries()[0].size, 4096u * 512);
    // Nothing is written into the firmware partition, so it is all zeros and no file system is
    // recognised there.
    EXPECT_EQ(map.entries()[0].fileSystem, PartitionMap::FileSystem::Unknown);
    EXPECT_EQ(map.entries()[1].type, "0x0C");
    EXPECT_EQ(map.entries()[1].offset, made->volumeOffset());
    EXPECT_EQ(map.entries()[1].fileSystem, PartitionMap::FileSystem::Fat32);
}

// Each TEST_P above runs twice, with false for a bare volume and true for one behind a map, and
// the lambda gives each run a readable name.
INSTANTIATE_TEST_SUITE_P(WholeAndPartitioned, ImagePlayerTest, ::testing::Bool(),
                         [](const auto& test) { return test.param ? "BehindAnMbr" : "WholeDisk"; });

// The places of the songs on the disk are the order they were written in, whatever the folders'
// order; an empty song, and an entry that is not a file of the listing, has none.
TEST(ImagePlayerPlacesTest, TheSongsPlacesFollowTheOrderTheyWereWrittenIn)
{
    if (auto missing = MtoolsImage::missingTools(false))
        GTEST_SKIP() << *missing;
    TempTree tree;
    const MtoolsImage made(tree / "pod.img", "MYIPOD", false);
    // The folders and names are mixed on purpose, so neither path order nor folder order matches
    // the order of writing.
    const std::vector<std::string> written = {"F02/CCCC.mp3", "F00/AAAA.mp3", "F01/BBBB.mp3", "F00/ZZZZ.mp3", "F01/EMPT.mp3"};
    for (const std::string& song : written) {
        made.makeFolder(player::PlayerLayout::pathOfMusic(song.substr(0, 3)));
        // song[4] is the first letter after "F02/", so each song is filled with its own letter.
        // 1500 bytes take three clusters of 512.
        made.write(player::PlayerLayout::pathOfMusic(song), song == "F01/EMPT.mp3" ? "" : std::string(1500, song[4]));
    }
    platform::Status status;
    const std::shared_ptr<DiskImage> disk = DiskImage::open(made.path(), status);
    ASSERT_TRUE(disk) << status.message();
    const auto player = ImagePlayer::open(disk, status);
    ASSERT_TRUE(player) << status.message();
    std::vector<player::PlayerFiles::MusicEntry> music = player->listMusic(status).value();
    music.push_back({"F00/GONE.mp3", player::PlayerFiles::EntryKind::File});
    const std::vector<std::optional<std::uint64_t>> places = player->placesOnDisk(music, {});
    ASSERT_EQ(places.size(), music.size());
    std::vector<std::pair<std::uint64_t, std::string>> byPlace;
    for (std::size_t i = 0; i < music.size(); ++i) {
        if (music[i].path == "F01/EMPT.mp3" || music[i].path == "F00/GONE.mp3") {
            EXPECT_FALSE(places[i]) << music[i].path;
            continue;
        }
        ASSERT_TRUE(places[i]) << music[i].path;
        // The answer for many songs at once must agree with the one for a single song.
        EXPECT_EQ(places[i], player->imageOffsetOf(music[i])) << music[i].path;
        byPlace.emplace_back(*places[i], music[i].path);
    }
    // Pairs compare by their first member, so this puts the paths in the order of their places in
    // the image.
    std::sort(byPlace.begin(), byPlace.end());
    std::vector<std::string> order;
    for (const auto& [place, path] : byPlace)
        order.push_back(path);
    // On a freshly made volume mcopy takes free clusters from the front to the back, so places
    // rise with the order of writing. F00/ZZZZ.mp3 comes last although F00 is the first folder.
    EXPECT_EQ(order, (std::vector<std::string>{"F02/CCCC.mp3", "F00/AAAA.mp3", "F01/BBBB.mp3", "F00/ZZZZ.mp3"}));
    // Asked to stop, it gives no more places.
    std::stop_source stop;
    stop.request_stop();
    const auto none = player->placesOnDisk(music, stop.get_token());
    EXPECT_TRUE(std::none_of(none.begin(), none.end(), [](const auto& place) { return place.has_value(); }));
}

TEST(ImagePlayerOpenTest, AVolumeWithoutThePlayersFoldersHasNoMusic)
{
    if (auto missing = MtoolsImage::missingTools(false))
        GTEST_SKIP() << *missing;
    TempTree tree;
    const MtoolsImage made(tree / "stick.img", "STICK", false);
    made.write("notes.txt", "hello");
    platform::Status status;
    const auto player = ImagePlayer::open(DiskImage::open(made.path(), status), status);
    ASSERT_TRUE(player) << status.message();
    // Opening needs only a readable volume. The missing music folder shows up here, as an error
    // and not as an empty list.
    EXPECT_FALSE(player->listMusic(status));
    EXPECT_EQ(status.code(), ENOENT);
}

TEST(ImagePlayerOpenTest, AnImageWithNoVolumeIsNoPlayer)
{
    TempTree tree;
    // 128 sectors of zeros hold neither a partition map nor the signature of a volume.
    tree.write("zeros.img", std::string(65536, '\0'));
    platform::Status status;
    EXPECT_FALSE(ImagePlayer::open(DiskImage::open(tree / "zeros.img", status), status));
    EXPECT_EQ(status.code(), ENOENT);
}

} // namespace
} // namespace image
