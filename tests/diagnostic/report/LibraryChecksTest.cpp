// SPDX-License-Identifier: GPL-3.0-or-later
#include "LibraryChecks.h"

#include "MountedPlayer.h"
#include "PlayerLayout.h"
#include "SandboxHost.h"
#include "TempTree.h"
#include "TrackLocation.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace diagnostic {
namespace {

using Names = std::vector<std::string>;
using player::PlayerLayout;
using player::TrackLocation;

// The location of `file`, a path below the music folder, as the database gives it.
std::string at(std::string_view file) { return TrackLocation::locationOfFile(file); }
// The same with every ASCII letter in upper case, as some databases give their folders.
std::string atInCapitals(std::string_view file)
{
    std::string location = at(file);
    std::transform(location.begin(), location.end(), location.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    return location;
}

class LibraryChecksTest : public ::testing::Test {
protected:
    LibraryChecks run(const std::vector<std::string>& locations) const
    {
        platform::Status status;
        const auto player = player::MountedPlayer::open(host, "Pod", status);
        EXPECT_TRUE(player) << status.message();
        return LibraryChecks::run(player.get(), std::vector<std::string_view>(locations.begin(), locations.end()));
    }
    // The path in the tree of `path`, below the top of the player's volume.
    static std::string onPlayer(std::string_view path) { return "Volumes/Pod/" + std::string(path); }
    static std::string music(std::string_view file) { return onPlayer(PlayerLayout::pathOfMusic(file)); }

    testing_support::TempTree tree;
    platform::SandboxHost host{tree.path(), tree / "home"};
};

TEST_F(LibraryChecksTest, NamesAreComparedWithoutRegardToCaseAsTheFileSystemDoes)
{
    // The database writes its names as the player wrote them; the file system keeps its own case.
    tree.write(music("F00/ABCD.mp3"), "a");
    tree.write(music("f01/efgh.M4A"), "b");
    tree.write(music("F02/Caf\xC3\xA9.mp3"), "c");
    tree.write(music("F02/EXTRA.mp3"), "d");
    tree.write(music("F03/._ABCD.mp3"), "e");
    tree.makeFolder(music("F04"));
    const LibraryChecks checks = run({at("F00/abcd.MP3"), atInCapitals("F01/EFGH.m4a"), at("F02/CAF\xC3\x89.mp3"),
                                      at("F09/GONE.mp3"), "", at("F00/ABCD.mp3")});
    EXPECT_TRUE(checks.checked);
    EXPECT_EQ(checks.tracks, 5U) << "a track without a file is passed over";
    EXPECT_EQ(checks.files, 5U);
    // Only ASCII letters are folded: "É" is not "é" to the comparison.
    EXPECT_EQ(checks.missing, (Names{at("F02/CAF\xC3\x89.mp3"), at("F09/GONE.mp3")}));
    EXPECT_EQ(checks.extra, (Names{at("F02/Caf\xC3\xA9.mp3"), at("F02/EXTRA.mp3"), at("F03/._ABCD.mp3")}));
}

TEST_F(LibraryChecksTest, LinksAndFilesOutsideTheMusicFolderAreNoFilesOfIt)
{
    const std::string database = onPlayer(PlayerLayout::pathOf(PlayerLayout::ControlFile::Database));
    tree.write(database, "db");
    tree.write("outside.mp3", "x");
    tree.makeFolder(music("F00"));
    tree.link(music("F00/LINK.mp3"), tree / "outside.mp3");
    tree.link(music("F01"), tree / onPlayer(PlayerLayout::databaseFolder));
    // The database itself in the database's form: outside the music folder.
    std::string databaseLocation = ":" + PlayerLayout::pathOf(PlayerLayout::ControlFile::Database);
    std::replace(databaseLocation.begin(), databaseLocation.end(), '/', ':');
    const LibraryChecks checks = run({at("F00/LINK.mp3"), databaseLocation});
    EXPECT_EQ(checks.files, 0U);
    EXPECT_EQ(checks.missing, (Names{at("F00/LINK.mp3"), databaseLocation}));
    EXPECT_TRUE(checks.extra.empty());
}

TEST_F(LibraryChecksTest, WithoutAMusicFolderNothingIsCheckedOrReported)
{
    tree.makeFolder(onPlayer(PlayerLayout::controlFolder));
    const LibraryChecks checks = run({at("F00/A.mp3")});
    EXPECT_FALSE(checks.checked);
    EXPECT_EQ(checks.tracks, 1U) << "the tracks are counted all the same";
    EXPECT_TRUE(checks.missing.empty());
    const platform::PlistValue plist = checks.plist();
    EXPECT_EQ(plist.find("missing"), nullptr);
    EXPECT_EQ(plist.find("extra"), nullptr);
    const std::string location = at("F00/A.mp3");
    EXPECT_EQ(LibraryChecks::run(nullptr, {location}).checked, false);
}

} // namespace
} // namespace diagnostic
