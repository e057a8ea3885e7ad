// SPDX-License-Identifier: GPL-3.0-or-later
#include "LibraryChecks.h"

#include "OpenFolder.h"
#include "TempTree.h"

#include <gtest/gtest.h>

namespace diagnostic {
namespace {

using Names = std::vector<std::string>;

// Opens a temporary tree as the player's root and runs the checks on it. Each test first lays out
// files in `tree`, then passes the locations a database would hold.
class LibraryChecksTest : public ::testing::Test {
protected:
    // The folder is open only during this call; the tests read the returned value after it has
    // closed.
    LibraryChecks run(const std::vector<std::string_view>& locations) const
    {
        platform::Status status;
        const std::optional<platform::OpenFolder> player = platform::OpenFolder::open(tree.path(), status);
        EXPECT_TRUE(player) << status.message();
        return LibraryChecks::run(&*player, locations);
    }

    testing_support::TempTree tree;
};

TEST_F(LibraryChecksTest, NamesAreComparedWithoutRegardToCaseAsTheFileSystemDoes)
{
    // The database writes its names as the player wrote them; the file system keeps its own case.
    tree.write("iPod_Control/Music/F00/ABCD.mp3", "a");
    tree.write("iPod_Control/Music/f01/efgh.M4A", "b");
    tree.write("iPod_Control/Music/F02/Caf\xC3\xA9.mp3", "c");
    tree.write("iPod_Control/Music/F02/EXTRA.mp3", "d");
    // A "._" file is treated like any other: it is counted, and listed as extra when no track
    // names it.
    tree.write("iPod_Control/Music/F03/._ABCD.mp3", "e");
    tree.makeFolder("iPod_Control/Music/F04");
    // Six locations, one of them empty, make five tracks. The first and the last name the same
    // file in different case, and both find it, so neither is missing.
    const LibraryChecks checks = run({":iPod_Control:Music:F00:abcd.MP3", ":IPOD_CONTROL:MUSIC:F01:EFGH.m4a",
                                      ":iPod_Control:Music:F02:CAF\xC3\x89.mp3", ":iPod_Control:Music:F09:GONE.mp3", "",
                                      ":iPod_Control:Music:F00:ABCD.mp3"});
    EXPECT_TRUE(checks.checked);
    EXPECT_EQ(checks.tracks, 5U) << "a track without a file is passed over";
    EXPECT_EQ(checks.files, 5U);
    // Only ASCII letters are folded: "É" is not "é" to the comparison.
    EXPECT_EQ(checks.missing, (Names{":iPod_Control:Music:F02:CAF\xC3\x89.mp3", ":iPod_Control:Music:F09:GONE.mp3"}));
    // Extra files are given in the player's form, with colons, but in the spelling the file system
    // keeps.
    EXPECT_EQ(checks.extra, (Names{":iPod_Control:Music:F02:Caf\xC3\xA9.mp3", ":iPod_Control:Music:F02:EXTRA.mp3",
                                   ":iPod_Control:Music:F03:._ABCD.mp3"}));
}

TEST_F(LibraryChecksTest, LinksAndFilesOutsideTheMusicFolderAreNoFilesOfIt)
{
    tree.write("iPod_Control/iTunes/iTunesDB", "db");
    tree.write("outside.mp3", "x");
    tree.makeFolder("iPod_Control/Music/F00");
    tree.link("iPod_Control/Music/F00/LINK.mp3", tree / "outside.mp3");
    // Followed, this link would bring iTunesDB into the music folder as F01/iTunesDB and raise the
    // count of files.
    tree.link("iPod_Control/Music/F01", tree / "iPod_Control/iTunes");
    // Both locations lead to something that exists, yet both are missing: one is a link, the other
    // lies outside the music folder.
    const LibraryChecks checks = run({":iPod_Control:Music:F00:LINK.mp3", ":iPod_Control:iTunes:iTunesDB"});
    EXPECT_EQ(checks.files, 0U);
    EXPECT_EQ(checks.missing, (Names{":iPod_Control:Music:F00:LINK.mp3", ":iPod_Control:iTunes:iTunesDB"}));
    EXPECT_TRUE(checks.extra.empty());
}

TEST_F(LibraryChecksTest, WithoutAMusicFolderNothingIsCheckedOrReported)
{
    tree.makeFolder("iPod_Control");
    const LibraryChecks checks = run({":iPod_Control:Music:F00:A.mp3"});
    EXPECT_FALSE(checks.checked);
    EXPECT_EQ(checks.tracks, 1U) << "the tracks are counted all the same";
    EXPECT_TRUE(checks.missing.empty());
    const platform::PlistValue plist = checks.plist();
    // The keys are left out altogether, not written as empty lists, which would read as a check
    // that found nothing.
    EXPECT_EQ(plist.find("missing"), nullptr);
    EXPECT_EQ(plist.find("extra"), nullptr);
    // A null player is allowed and gives an unchecked result too.
    EXPECT_EQ(LibraryChecks::run(nullptr, {":iPod_Control:Music:F00:A.mp3"}).checked, false);
}

} // namespace
} // namespace diagnostic
