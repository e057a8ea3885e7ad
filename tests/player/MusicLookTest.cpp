// SPDX-License-Identifier: GPL-3.0-or-later
// The look at the player's files before the copy, shared out among threads: every file looked at
// in its own folder, through no link.
#include "PlayerLook.h"
#include "Sandbox.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

namespace recovery {
namespace {

class PlayerLookTest : public ::testing::Test {
protected:
    std::string music(const std::string& relative) const { return "Volumes/Pod/iPod_Control/Music/" + relative; }
    static PlayerLook::CopyList list()
    {
        platform::Status status;
        const auto player = platform::FileManager::defaultManager().openFolderAtPath("/Volumes/Pod", status);
        const auto folder = player ? player->openFolderBeneath("iPod_Control/Music", status) : std::nullopt;
        return folder ? platform::FileManager::defaultManager().filesBelowFolder(*folder).value_or(PlayerLook::CopyList{})
                      : PlayerLook::CopyList{};
    }
    static std::optional<platform::OpenFolder> player()
    {
        platform::Status status;
        return platform::FileManager::defaultManager().openFolderAtPath("/Volumes/Pod", status);
    }

    testing_support::Sandbox sandbox;
    const testing_support::TempTree& tree = sandbox.tree();
};

TEST_F(PlayerLookTest, EveryFileInEveryFolderHasTheStateOfItsOwnLook)
{
    // More files than one thread looks at, in folders whose files the listing interrupts with
    // their subfolders', at the top too, with links and a pipe among them.
    for (int i = 0; i < 1200; ++i) {
        const std::string folder = i % 4 == 0 ? "" : i % 4 == 1 ? "F00/" : i % 4 == 2 ? "F00/deeper/" : "F01/";
        const std::string path = music(folder + "S" + std::to_string(1000 + i) + ".mp3");
        tree.write(path, std::string(static_cast<std::size_t>(i), 'x'));
        const timespec times[2] = {{1000000000, 0}, {1199145600 + i, i}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (tree / path).c_str(), times, 0), 0);
    }
    tree.link(music("F00/LINK.mp3"), "S1001.mp3");
    ASSERT_EQ(::mkfifo((tree / music("F01/PIPE")).c_str(), 0600), 0);
    const PlayerLook::CopyList files = list();
    ASSERT_EQ(files.size(), 1202U);

    const PlayerLook look(player(), files, {});
    for (std::size_t index = 0; index < files.size(); ++index) {
        SCOPED_TRACE(files[index].path);
        struct stat expected {};
        ASSERT_EQ(::lstat((tree / music(files[index].path)).c_str(), &expected), 0);
        if (!S_ISREG(expected.st_mode)) {
            EXPECT_FALSE(look.state(index));
            continue;
        }
        ASSERT_TRUE(look.state(index));
        EXPECT_EQ(look.state(index)->st_ino, expected.st_ino);
        EXPECT_EQ(look.state(index)->st_size, expected.st_size);
        EXPECT_EQ(look.state(index)->st_mtim.tv_sec, expected.st_mtim.tv_sec);
        EXPECT_EQ(look.state(index)->st_mtim.tv_nsec, expected.st_mtim.tv_nsec);
        EXPECT_EQ(look.sizes()[index], static_cast<std::uint64_t>(expected.st_size));
    }
}

TEST_F(PlayerLookTest, AFolderReplacedByALinkSinceTheListingIsNotLookedThrough)
{
    tree.write(music("F00/AAAA.mp3"), "a");
    tree.write(music("F01/BBBB.mp3"), "b");
    tree.write("elsewhere/AAAA.mp3", "not the player's");
    const PlayerLook::CopyList files = list();
    std::filesystem::remove_all(tree / music("F00"));
    tree.link(music("F00"), tree / "elsewhere");
    const PlayerLook look(player(), files, {});
    EXPECT_EQ(look.sizes(), (std::vector<std::uint64_t>{0, 1}));
}

} // namespace
} // namespace recovery
