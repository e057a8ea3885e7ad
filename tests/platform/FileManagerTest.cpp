/*
 * Runs the file manager's listing, existence, folder and copy calls against real files in a
 * temporary tree. Before each test the fixture installs a host rooted at that tree, so a path such
 * as "/Volumes/P" leads to what the test wrote under "Volumes/P"; the folder and copy tests pass
 * full paths into the tree instead. Failures are checked by their error codes and by what is left
 * on disk afterwards.
 */
#include "FileManager.h"
#include "Host.h"
#include "SandboxHost.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

using testing_support::TempTree;
using Names = std::vector<std::string>;

class FileManagerTest : public ::testing::Test {
protected:
    // The members exist before this runs, so the tree's path is ready for the host.
    void SetUp() override { Host::install(std::make_unique<SandboxHost>(tree.path())); }
    // Runs before the members are destroyed, so the host is given up while its tree still exists.
    void TearDown() override { Host::install(nullptr); }

    TempTree tree;
    FileManager& files = FileManager::defaultManager();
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
    // Byte order puts "B.mp3" before "a", and a folder comes just before its own entries. The link
    // "c" is listed, but "c/secret" is not.
    EXPECT_EQ(*subpaths, (Names{"B.mp3", "a", "b", "b/.hidden", "b/empty", "b/z.mp3", "c"}));
    EXPECT_EQ(files.subpathsAtPath("/Volumes/P/Music"), subpaths);
    // A missing folder gives no list, which differs from an empty one.
    EXPECT_FALSE(files.subpathsAtPath("/Volumes/P/none"));
}

TEST_F(FileManagerTest, FilesBelowAPathLeaveOutFoldersAndKeepTheKindTheListingFound)
{
    tree.write("Volumes/P/Music/b/z.mp3", "z");
    tree.makeFolder("Volumes/P/Music/b/empty");
    tree.link("Volumes/P/Music/a folder link", tree / "Volumes/P/Music/b");
    // This target is relative to the link's own folder. Both links are reported as links, whether
    // they lead to a folder or a file.
    tree.link("Volumes/P/Music/c.mp3", "b/z.mp3");
    ASSERT_EQ(::mkfifo((tree / "Volumes/P/Music/pipe").c_str(), 0600), 0);

    using Kind = FileManager::EntryKind;
    const auto listed = files.filesBelowPath("/Volumes/P/Music");
    ASSERT_TRUE(listed);
    std::vector<std::pair<std::string, Kind>> found;
    for (const auto& entry : *listed)
        found.emplace_back(entry.path, entry.kind);
    EXPECT_EQ(found, (std::vector<std::pair<std::string, Kind>>{
                         {"a folder link", Kind::Link}, {"b/z.mp3", Kind::File}, {"c.mp3", Kind::Link}, {"pipe", Kind::Other}}));
    EXPECT_FALSE(files.filesBelowPath("/Volumes/P/none"));
}

TEST_F(FileManagerTest, ContentsAndExistence)
{
    tree.write("Volumes/P/iPod_Control", "a plain file");
    tree.makeFolder("Volumes/Q/iPod_Control");
    EXPECT_EQ(files.directoryContentsAtPath("/Volumes"), (Names{"P", "Q"}));
    EXPECT_FALSE(files.directoryContentsAtPath("/Volumes/missing"));

    // Starts as the opposite of the expected answer, so the check shows that the call writes it.
    bool folder = true;
    EXPECT_TRUE(files.fileExistsAtPath("/Volumes/P/iPod_Control", folder));
    EXPECT_FALSE(folder);
    EXPECT_TRUE(files.fileExistsAtPath("/Volumes/Q/iPod_Control", folder));
    EXPECT_TRUE(folder);
    EXPECT_FALSE(files.fileExistsAtPath("/Volumes/R"));
}

TEST_F(FileManagerTest, CreateDirectoryFailsWhenPresentUnlessMakingParents)
{
    const std::string deep = tree / "home/Desktop/Songlift";
    // Fails because the parent folders are missing. With parents allowed, a folder already there
    // is a success, but a plain file in its place is still ENOTDIR.
    EXPECT_FALSE(files.createDirectoryAtPath(deep).ok());
    EXPECT_TRUE(files.createDirectoryAtPath(deep, true).ok());
    EXPECT_TRUE(files.createDirectoryAtPath(deep, true).ok());
    const Status again = files.createDirectoryAtPath(deep);
    EXPECT_EQ(again.code(), EEXIST);
    EXPECT_NE(again.message().find("Songlift"), std::string::npos);
    tree.write("home/file", "x");
    EXPECT_EQ(files.createDirectoryAtPath(tree / "home/file", true).code(), ENOTDIR);
}

TEST_F(FileManagerTest, CopyNeverReplacesAndCopiesLinksAsLinks)
{
    tree.write("src/song.mp3", "new");
    tree.write("dst/song.mp3", "old");
    EXPECT_EQ(files.copyPath(tree / "src/song.mp3", tree / "dst/song.mp3").code(), EEXIST);
    EXPECT_EQ(tree.read("dst/song.mp3"), "old");

    tree.link("src/link", "/etc/passwd");
    ASSERT_TRUE(files.copyPath(tree / "src/link", tree / "dst/link").ok());
    // readlink adds no closing zero. The zeroed array, with one byte held back, supplies it.
    char target[64] = {};
    ASSERT_GT(::readlink((tree / "dst/link").c_str(), target, sizeof target - 1), 0);
    EXPECT_STREQ(target, "/etc/passwd");

    tree.write("src/folder/inner/x", "x");
    ASSERT_TRUE(files.copyPath(tree / "src/folder", tree / "dst/folder").ok());
    EXPECT_EQ(tree.read("dst/folder/inner/x"), "x");
    EXPECT_FALSE(files.copyPath(tree / "src/missing", tree / "dst/missing").ok());
    EXPECT_FALSE(tree.exists("dst/missing"));
}

TEST_F(FileManagerTest, CopyOfPipeFailsWithoutHanging)
{
    ASSERT_EQ(::mkfifo((tree / "pipe").c_str(), 0600), 0);
    // Opening a pipe to read can wait for a writer that does not come, so a pipe has to be refused
    // by its kind.
    EXPECT_EQ(files.copyPath(tree / "pipe", tree / "copy").code(), EINVAL);
    EXPECT_FALSE(tree.exists("copy"));
}

} // namespace
} // namespace platform
