// SPDX-License-Identifier: GPL-3.0-or-later
#include "OpenFolder.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace platform {
namespace {

using testing_support::TempTree;
using Names = std::vector<std::string>;

// A new name is tried for a taken name and for a file the caller refuses, never for any other
// failure, and not without end.
TEST(OpenFolder, UniquelyNamedFileTriesAnotherSuffixOnlyForATakenNameOrARefusedFile)
{
    const struct {
        const char* what;
        Names suffixes;  // made in turn, the last one again and again
        int refused;     // how many of the files made the caller refuses first
        const char* name;
        std::size_t tries;
        int code;
        const char* failed;  // the entry the failure names
    } cases[] = {
        {"a free name at once", {"a"}, 0, "tmp.a", 1, 0, ""},
        {"a taken name", {"taken", "b"}, 0, "tmp.b", 2, 0, ""},
        {"a refused file", {"a", "b"}, 1, "tmp.b", 2, 0, ""},
        {"another failure ends at once", {"no-such-folder/a", "b"}, 0, "tmp.no-such-folder/a", 1, ENOENT,
         "tmp.no-such-folder/a"},
        {"every name taken", {"taken"}, 0, "tmp.taken", 100, EEXIST, "tmp."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempTree tree;
        tree.write("tmp.taken", "already here");
        Status status;
        const auto folder = OpenFolder::open(tree.path(), status);
        ASSERT_TRUE(folder) << status.message();
        std::size_t tries = 0;
        const auto suffix = [&](std::uint64_t) { return c.suffixes[std::min(tries++, c.suffixes.size() - 1)]; };
        int refusals = c.refused;
        std::string name;
        const UniqueFd fd = folder->createUniquelyNamed("tmp.", suffix, O_WRONLY, 0600, name, status,
                                                        [&](int) { return refusals-- <= 0; });
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(tries, c.tries);
        EXPECT_EQ(fd.valid(), c.code == 0);
        EXPECT_EQ(status.code(), c.code);
        if (c.code != 0) {
            EXPECT_EQ(status.message(), "create " + (tree / c.failed) + ": " + std::strerror(c.code));
        }
        EXPECT_EQ(tree.read("tmp.taken"), "already here");
    }
}

// A way up ("..") inside the folder is looked up again when anything on the machine renames a
// file meanwhile (the kernel says EAGAIN then): a rename elsewhere never fails the open.
TEST(OpenFolder, AWayUpInsideTheFolderOpensWhileFilesAreRenamedElsewhere)
{
    TempTree tree;
    tree.write("player/F00/REAL.mp3", "the song");
    tree.link("player/F01/SAME.mp3", "../F00/REAL.mp3");
    tree.write("elsewhere/a", "renamed again and again");
    Status status;
    const auto player = OpenFolder::open(tree / "player", status);
    ASSERT_TRUE(player) << status.message();

    std::atomic<bool> done{false};
    std::atomic<long> renames{0};
    std::thread renaming([&] {
        const std::string a = tree / "elsewhere/a", b = tree / "elsewhere/b";
        while (!done) {
            if (::rename(a.c_str(), b.c_str()) == 0 && ::rename(b.c_str(), a.c_str()) == 0)
                renames += 2;
        }
    });
    int fileFailures = 0, folderFailures = 0;
    Status lastFailure;
    for (int i = 0; i < 20000; ++i) {
        struct stat info {};
        const UniqueFd song = player->openFileBeneath("F01/SAME.mp3", true, info, status);
        if (!song.valid()) {
            ++fileFailures;
            lastFailure = status;
        }
        if (!player->openFolderBeneath("F01/../F00", status)) {
            ++folderFailures;
            lastFailure = status;
        }
    }
    done = true;
    renaming.join();
    EXPECT_GT(renames.load(), 0);
    EXPECT_EQ(fileFailures, 0) << lastFailure.message();
    EXPECT_EQ(folderFailures, 0) << lastFailure.message();
}

// An entry moves into another open folder as it is, a link as a link, and never onto a name taken there.
TEST(OpenFolder, AnEntryMovesIntoAnotherFolderWithoutReplacingOrFollowing)
{
    TempTree tree;
    tree.write("from/file", "moved");
    tree.write("from/clash", "stays here");
    tree.write("into/clash", "was there first");
    tree.write("outside/target", "untouched");
    tree.link("from/link", tree / "outside/target");
    tree.makeFolder("from/folder/inside");
    Status status;
    const std::optional<OpenFolder> from = OpenFolder::open(tree / "from", status);
    const std::optional<OpenFolder> into = OpenFolder::open(tree / "into", status);
    ASSERT_TRUE(from && into);
    for (const char* name : {"file", "link", "folder"})
        EXPECT_TRUE(from->moveWithoutReplacing(name, *into, name).ok()) << name;
    const Status clash = from->moveWithoutReplacing("clash", *into, "clash");
    EXPECT_EQ(clash.code(), EEXIST);
    EXPECT_EQ(clash.message(), "rename to " + tree / "into/clash" + ": File exists");
    EXPECT_EQ(tree.list("from"), Names{"clash"});
    EXPECT_EQ(tree.list("into"), (Names{"clash", "file", "folder", "link"}));
    EXPECT_EQ(tree.read("into/clash"), "was there first");
    EXPECT_EQ(tree.list("into/folder"), Names{"inside"});
    EXPECT_EQ(tree.read("into/link"), "untouched") << "still a link to the same file";
    EXPECT_EQ(tree.list("outside"), Names{"target"});
}

} // namespace
} // namespace platform
