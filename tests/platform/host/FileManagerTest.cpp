// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileManager.h"
#include "Host.h"
#include "SandboxHost.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

namespace platform {
namespace {

using testing_support::TempTree;
using Names = std::vector<std::string>;

// Runs FileManager on a temporary tree that SandboxHost puts in place of the system's root, so
// that /Volumes/P in a call is Volumes/P in the tree. The tests build entries through tree, ask
// through files, and compare names, kinds and error codes. Much of it concerns links: walks list
// them without entering them, and folders opened beneath another or by their own name refuse them.
// The members are built in the order they are declared, each from the one before, and that order
// must stay.
class FileManagerTest : public ::testing::Test {
protected:
    TempTree tree;
    SandboxHost host{tree.path()};
    FileManager files{host};
};

TEST_F(FileManagerTest, SubpathsAreDepthFirstInByteOrderWithHiddenEntriesAndLinksNotDescended)
{
    tree.write("Volumes/P/Music/b/z.mp3", "z");
    tree.write("Volumes/P/Music/b/.hidden", "h");
    tree.write("Volumes/P/Music/B.mp3", "B");
    tree.write("Volumes/P/Music/a", "a");
    tree.makeFolder("Volumes/P/Music/b/empty");
    tree.write("outside/secret", "s");
    tree.link("Volumes/P/Music/c", tree / "outside");

    const auto subpaths = files.subpathsAtPath("/Volumes/P/Music");
    ASSERT_TRUE(subpaths);
    // Bytes decide the order, so "B" (0x42) comes before "a" (0x61), and ".hidden" before "empty".
    // A folder comes just before what it holds. The link c is listed, but nothing from outside is.
    EXPECT_EQ(*subpaths, (Names{"B.mp3", "a", "b", "b/.hidden", "b/empty", "b/z.mp3", "c"}));
    EXPECT_EQ(files.subpathsAtPath("/Volumes/P/Music"), subpaths);
    // A missing folder gives no list at all, which differs from the empty list of an empty folder.
    EXPECT_FALSE(files.subpathsAtPath("/Volumes/P/none"));
}

TEST_F(FileManagerTest, FilesBelowAFolderLeaveOutFoldersAndKeepTheKindTheListingFound)
{
    tree.write("Volumes/P/Music/b/z.mp3", "z");
    tree.makeFolder("Volumes/P/Music/b/empty");
    tree.link("Volumes/P/Music/a folder link", tree / "Volumes/P/Music/b");
    tree.link("Volumes/P/Music/c.mp3", "b/z.mp3");
    ASSERT_EQ(::mkfifo((tree / "Volumes/P/Music/pipe").c_str(), 0600), 0);

    using Kind = FileManager::EntryKind;
    Status status;
    const auto music = files.openFolderAtPath("/Volumes/P/Music", status);
    ASSERT_TRUE(music) << status.message();
    const auto listed = files.filesBelowFolder(*music);
    ASSERT_TRUE(listed);
    std::vector<std::pair<std::string, Kind>> found;
    for (const auto& entry : *listed)
        found.emplace_back(entry.path, entry.kind);
    // The kind is that of the entry itself: a link stays a Link whether it leads to a folder or a
    // file, and the linked folder's z.mp3 is not listed a second time. The empty folder leaves no
    // trace.
    EXPECT_EQ(found, (std::vector<std::pair<std::string, Kind>>{
                         {"a folder link", Kind::Link}, {"b/z.mp3", Kind::File}, {"c.mp3", Kind::Link}, {"pipe", Kind::Other}}));
    EXPECT_FALSE(files.openFolderAtPath("/Volumes/P/none", status));
}

TEST_F(FileManagerTest, AFolderOpenedBeneathIsReachedWithoutLinksAndListedFromItsDescriptor)
{
    tree.write("Volumes/P/Control/Music/F00/a.mp3", "a");
    tree.write("Volumes/P/Other/F00/b.mp3", "b");
    tree.write("outside/F00/secret", "s");
    // This link stays within the player and is refused all the same: the rule is about links, not
    // only about where they lead.
    tree.link("Volumes/P/Inside", "Other");
    tree.link("Volumes/P/Out", "../../outside");
    Status status;
    const auto player = files.openFolderAtPath("/Volumes/P", status);
    ASSERT_TRUE(player) << status.message();

    // A link gives ELOOP at the end of the path or in the middle of it. "../P/Other" would come
    // back to a folder inside, but it climbs out on the way, which gives EXDEV.
    const std::pair<const char*, int> refused[] = {
        {"Inside", ELOOP}, {"Out", ELOOP}, {"Inside/F00", ELOOP}, {"../P/Other", EXDEV},
        {"missing", ENOENT}, {"Control/Music/F00/a.mp3", ENOTDIR},
    };
    for (const auto& [relative, code] : refused) {
        EXPECT_FALSE(player->openFolderBeneath(relative, status)) << relative;
        EXPECT_EQ(status.code(), code) << relative;
    }

    const auto music = player->openFolderBeneath("Control/Music", status);
    ASSERT_TRUE(music) << status.message();
    // A link put in the folder's place after it was opened leads the walk nowhere.
    ASSERT_EQ(::rename((tree / "Volumes/P/Control/Music").c_str(), (tree / "Volumes/P/Moved").c_str()), 0);
    // From here on the old path leads to outside, while the open descriptor still means the folder
    // now called Moved. A walk by path would find F00/secret in place of F00/a.mp3.
    tree.link("Volumes/P/Control/Music", tree / "outside");
    const auto listed = files.filesBelowFolder(*music);
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->size(), 1U);
    EXPECT_EQ(listed->front().path, "F00/a.mp3");
    // A folder's descriptor has a read position, so a walk that left it at the end would make the
    // next one come back empty.
    EXPECT_EQ(files.filesBelowFolder(*music), listed) << "a second walk sees the same";
}

TEST_F(FileManagerTest, ContentsAndExistence)
{
    tree.write("Volumes/P/Control", "a plain file");
    tree.makeFolder("Volumes/Q/Control");
    EXPECT_EQ(files.directoryContentsAtPath("/Volumes"), (Names{"P", "Q"}));
    EXPECT_FALSE(files.directoryContentsAtPath("/Volumes/missing"));

    // Starts as the opposite of the expected answer, so the check on it passes only if the call
    // writes to it.
    bool folder = true;
    EXPECT_TRUE(files.fileExistsAtPath("/Volumes/P/Control", folder));
    EXPECT_FALSE(folder);
    EXPECT_TRUE(files.fileExistsAtPath("/Volumes/Q/Control", folder));
    EXPECT_TRUE(folder);
    EXPECT_FALSE(files.fileExistsAtPath("/Volumes/R"));
}

TEST_F(FileManagerTest, CreateDirectoryFailsWhenPresentUnlessMakingParents)
{
    const std::string deep = tree / "home/Desktop/Songlift";
    // Fails because home and Desktop are not there yet; the next call makes them along with the
    // last folder.
    EXPECT_FALSE(files.createDirectoryAtPath(deep).ok());
    EXPECT_TRUE(files.createDirectoryAtPath(deep, true).ok());
    EXPECT_TRUE(files.createDirectoryAtPath(deep, true).ok());
    // The folder now exists: with parents allowed that counted as success, without them it is
    // EEXIST.
    const Status again = files.createDirectoryAtPath(deep);
    EXPECT_EQ(again.code(), EEXIST);
    EXPECT_NE(again.message().find("Songlift"), std::string::npos);
    tree.write("home/file", "x");
    // Making parents forgives only an existing folder; a plain file at the path is still an error.
    EXPECT_EQ(files.createDirectoryAtPath(tree / "home/file", true).code(), ENOTDIR);
}

// What the report copies from a player is opened below the player's folder: a pipe where a file
// was expected is refused without holding the program up until a writer comes.
TEST_F(FileManagerTest, APipeBelowAnOpenedFolderIsRefusedWithoutWaitingForAWriter)
{
    tree.write("Volumes/P/Control/iTunes/iTunesDB", "db");
    ASSERT_EQ(::mkfifo((tree / "Volumes/P/Control/iTunes/pipe").c_str(), 0600), 0);
    Status status;
    const auto player = files.openFolderAtPath("/Volumes/P", status);
    ASSERT_TRUE(player) << status.message();

    struct stat info {};
    EXPECT_FALSE(player->openFileBeneath("Control/iTunes/pipe", true, info, status).valid());
    EXPECT_EQ(status.code(), EINVAL);

    const UniqueFd file = player->openFileBeneath("Control/iTunes/iTunesDB", true, info, status);
    ASSERT_TRUE(file.valid()) << status.message();
    char bytes[4] = {};
    // Two bytes are read into four zeroed ones, so the text is terminated for the comparison
    // below.
    ASSERT_EQ(::read(file.get(), bytes, sizeof bytes), 2);
    EXPECT_STREQ(bytes, "db");
    EXPECT_FALSE(player->openFileBeneath("missing", true, info, status).valid());
}

TEST_F(FileManagerTest, AFolderOpenedByItsOwnNameGoesByTheSystemsPathAndRefusesEveryLink)
{
    tree.makeFolder("Volumes/Pod");
    tree.link("Volumes/Link", tree / "Volumes/Pod");
    // Its target does not exist, yet ELOOP is expected below and not ENOENT: the link is refused
    // before anything asks where it leads.
    tree.link("Volumes/Dangling", "nowhere");
    tree.write("Volumes/File", "a plain file");
    Status status;
    const auto folder = files.openFolderNamedAtPath("/Volumes/Pod", status);
    ASSERT_TRUE(folder) << status.message();
    // The path kept is the one the caller gave, without the tree's real location; the failure
    // texts below name it in the same way.
    EXPECT_EQ(folder->path(), "/Volumes/Pod");

    const std::pair<const char*, int> refused[] = {
        {"/Volumes/Link", ELOOP}, {"/Volumes/Dangling", ELOOP}, {"/Volumes/File", ENOTDIR}, {"/Volumes/Missing", ENOENT}};
    for (const auto& [path, code] : refused) {
        EXPECT_FALSE(files.openFolderNamedAtPath(path, status)) << path;
        EXPECT_EQ(status.message(), Status::failure("open folder", path, code).message());
    }
}

TEST_F(FileManagerTest, WhatStandsAtAPathAndWhetherItMayBeWrittenFollowNoLink)
{
    using Entry = FileManager::PathEntry;
    tree.makeFolder("Tracebox");
    tree.makeFolder("elsewhere");
    // Root may write whatever the mode bits say, so the cases that take write permission away
    // expect true for root and false for others.
    const bool root = ::geteuid() == 0;
    const struct {
        const char* name;
        std::function<void()> prepare;  // of the sandbox's /Tracebox
        Entry entry;
        // For a missing entry the folder above decides, since that is where it would be made. A
        // link or a file is not writable here, even when the link leads to a folder that is.
        bool writable;
    } cases[] = {
        {"a folder", [] {}, Entry::Folder, true},
        {"nothing, in a root that may be written", [&] { ::rmdir((tree / "Tracebox").c_str()); }, Entry::Missing, true},
        {"nothing, in a root that may not be written",
         [&] {
             ::rmdir((tree / "Tracebox").c_str());
             ::chmod(tree.path().c_str(), 0500);
         },
         Entry::Missing, root},
        {"a folder that may not be written", [&] { ::chmod((tree / "Tracebox").c_str(), 0500); }, Entry::Folder, root},
        {"a link to a folder",
         [&] {
             ::rmdir((tree / "Tracebox").c_str());
             tree.link("Tracebox", tree / "elsewhere");
         },
         Entry::Link, false},
        {"a file",
         [&] {
             ::rmdir((tree / "Tracebox").c_str());
             tree.write("Tracebox", "");
         },
         Entry::Other, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each prepare starts from an empty, writable Tracebox folder and changes only what its
        // case needs.
        c.prepare();
        EXPECT_EQ(files.entryAtPath("/Tracebox"), c.entry);
        EXPECT_EQ(files.mayWriteAtPath("/Tracebox"), c.writable);
        ::chmod(tree.path().c_str(), 0700);
        ::unlink((tree / "Tracebox").c_str());
        ::chmod((tree / "Tracebox").c_str(), 0700);
        ::rmdir((tree / "Tracebox").c_str());
        // The steps above clear any kind of entry: unlink takes a link or a file, rmdir a folder,
        // and each fails without effect on the other kind. The root gets its write permission back
        // first, as nothing can be removed from it otherwise, and unlink comes before the second
        // chmod, which would follow a link to elsewhere.
        tree.makeFolder("Tracebox");
    }
}

} // namespace
} // namespace platform
