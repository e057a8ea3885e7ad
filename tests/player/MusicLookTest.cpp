// SPDX-License-Identifier: GPL-3.0-or-later
// The look at a mounted player's music files before a copy, shared out among threads: every file
// looked at in its own folder, through no link.
#include "MountedPlayer.h"
#include "PlayerLayout.h"
#include "SandboxHost.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

namespace player {
namespace {

// Checks that a look at listed music gives one result per entry, in the list's order: the file's
// state for a regular file, nothing for a link, a pipe or a file whose folder has become a link.
// Each test builds a player in a temporary tree, lists it, then passes the list to a player opened
// anew, so the disk may change between the two steps.
class MusicLookTest : public ::testing::Test {
protected:
    static std::string music(const std::string& relative) { return "Volumes/Pod/" + PlayerLayout::pathOfMusic(relative); }
    std::unique_ptr<MountedPlayer> player() const
    {
        platform::Status status;
        auto player = MountedPlayer::open(host, "Pod", status);
        EXPECT_TRUE(player) << status.message();
        return player;
    }
    std::vector<PlayerFiles::MusicEntry> list() const
    {
        // A failed listing becomes an empty list, which the counts asserted by the tests then
        // show.
        platform::Status status;
        return player()->listMusic(status).value_or(std::vector<PlayerFiles::MusicEntry>{});
    }

    // Stands before the host, which is built from its path: members are initialised in the order
    // they are declared.
    testing_support::TempTree tree;
    platform::SandboxHost host{tree.path()};
};

TEST_F(MusicLookTest, EveryFileInEveryFolderHasTheStateOfItsOwnLook)
{
    // More files than one thread looks at, in folders whose files the listing interrupts with
    // their subfolders', at the top too, with links and a pipe among them.
    for (int i = 0; i < 1200; ++i) {
        const std::string folder = i % 4 == 0 ? "" : i % 4 == 1 ? "F00/" : i % 4 == 2 ? "F00/deeper/" : "F01/";
        const std::string path = music(folder + "S" + std::to_string(1000 + i) + ".mp3");
        tree.write(path, std::string(static_cast<std::size_t>(i), 'x'));
        // With i in the size, seconds and nanoseconds, no two files share a state: i = 5 gives 5
        // bytes and 1199145605 s plus 5 ns. A result stored at another file's index therefore
        // fails below. The times come after the write, which would change them.
        const timespec times[2] = {{1000000000, 0}, {1199145600 + i, i}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (tree / path).c_str(), times, 0), 0);
    }
    // The target is relative to F00 and exists (i = 1), so following the link would wrongly give a
    // regular file.
    tree.link(music("F00/LINK.mp3"), "S1001.mp3");
    ASSERT_EQ(::mkfifo((tree / music("F01/PIPE")).c_str(), 0600), 0);
    const std::vector<PlayerFiles::MusicEntry> files = list();
    ASSERT_EQ(files.size(), 1202U);

    const std::vector<std::optional<struct stat>> look = player()->lookAtMusic(files, {});
    ASSERT_EQ(look.size(), files.size());
    for (std::size_t index = 0; index < files.size(); ++index) {
        SCOPED_TRACE(files[index].path);
        struct stat expected {};
        // lstat describes the link itself; stat would report its target as a regular file.
        ASSERT_EQ(::lstat((tree / music(files[index].path)).c_str(), &expected), 0);
        if (!S_ISREG(expected.st_mode)) {
            EXPECT_FALSE(look[index]);
            continue;
        }
        ASSERT_TRUE(look[index]);
        EXPECT_EQ(look[index]->st_ino, expected.st_ino);
        EXPECT_EQ(look[index]->st_size, expected.st_size);
        EXPECT_EQ(look[index]->st_mtim.tv_sec, expected.st_mtim.tv_sec);
        EXPECT_EQ(look[index]->st_mtim.tv_nsec, expected.st_mtim.tv_nsec);
    }
}

TEST_F(MusicLookTest, AFolderReplacedByALinkSinceTheListingIsNotLookedThrough)
{
    tree.write(music("F00/AAAA.mp3"), "a");
    tree.write(music("F01/BBBB.mp3"), "b");
    // Bears the listed file's name, so a look through the link would find it and give a state
    // instead of nothing.
    tree.write("elsewhere/AAAA.mp3", "not the player's");
    const std::vector<PlayerFiles::MusicEntry> files = list();
    std::filesystem::remove_all(tree / music("F00"));
    tree.link(music("F00"), tree / "elsewhere");
    const std::vector<std::optional<struct stat>> look = player()->lookAtMusic(files, {});
    ASSERT_EQ(look.size(), 2U);
    EXPECT_FALSE(look[0]);
    ASSERT_TRUE(look[1]);
    EXPECT_EQ(look[1]->st_size, 1);
}

} // namespace
} // namespace player
