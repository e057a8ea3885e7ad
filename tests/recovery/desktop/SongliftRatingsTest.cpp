// SPDX-License-Identifier: GPL-3.0-or-later
// The songlift program on the sample player with the box that keeps the ratings and play counts,
// and without it, driven by the keys a user presses on a virtual X server.
#include "ChildProcess.h"
#include "PollFor.h"
#include "TempTree.h"
#include "VirtualDesktop.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#ifndef SONGLIFT_BINARY
#error "SONGLIFT_BINARY must name the program"
#endif

namespace recovery {
namespace {

using testing_support::ChildProcess;
using testing_support::pollFor;
using testing_support::TempTree;
using testing_support::VirtualDesktop;

const std::string folder = "home/Desktop/Songlift";

class SongliftRatings : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const std::string reason = desktop.start(tree); !reason.empty())
            GTEST_SKIP() << "no real X server for keyboard input: " << reason;
        ASSERT_EQ(ChildProcess::run({SAMPLE_PLAYER, tree.path()}), 0);
        tree.makeFolder("home");
    }

    // Runs the program once: the keys `keys` in its selection window, then waits for the end of
    // the recovery and quits it.
    void recoverWith(const QStringList& keys)
    {
        std::filesystem::remove(tree / "opened.log");
        ChildProcess program({SONGLIFT_BINARY}, tree / "songlift.log", -1,
                             {"DISPLAY=" + desktop.displayName(), "QT_QPA_PLATFORM=xcb", "LANGUAGE=en",
                              "SANDBOX_ROOT=" + tree.path(), "HOME=" + (tree / "home")});
        ASSERT_TRUE(program.started());
        const auto found = VirtualDesktop::runClient(
            "xdotool", {"search", "--sync", "--onlyvisible", "--pid", QString::number(program.pid()), "--name", "^Songlift$"},
            desktop.display());
        ASSERT_TRUE(found && !found->trimmed().isEmpty()) << "the selection window did not appear";
        const QString window = found->split('\n').first();
        ASSERT_TRUE(VirtualDesktop::runClient("xdotool", {"windowfocus", "--sync", window}, desktop.display()));
        ASSERT_TRUE(VirtualDesktop::runClient("xdotool", QStringList{"key", "--delay", "100"} + keys, desktop.display()));
        ASSERT_TRUE(pollFor([&] { return !testing_support::readFile(tree / "opened.log").empty(); }))
            << "the recovery did not end";
    }

    // What the foreign reader says in `mode` of the files `names` of the folder, a line each.
    std::vector<std::string> readBack(const std::string& mode, const std::vector<std::string>& names) const
    {
        std::vector<std::string> argv{"/usr/bin/python3", RATINGS_CHECK, mode};
        for (const std::string& name : names)
            argv.push_back(tree / (folder + "/" + name));
        const std::string log = tree / "check.log";
        std::filesystem::remove(log);
        EXPECT_EQ(ChildProcess::run(argv, log), 0) << tree.read("check.log");
        std::vector<std::string> lines;
        std::istringstream text(tree.read("check.log"));
        for (std::string line; std::getline(text, line);)
            lines.push_back(line);
        return lines;
    }

    std::vector<std::string> songs() const
    {
        std::vector<std::string> names;
        for (const std::string& name : tree.list(folder))
            if (name != "Library.csv" && name != ".scrobbler.log" && !name.ends_with(".m3u8"))
                names.push_back(name);
        return names;
    }

    TempTree tree;
    VirtualDesktop desktop;
};

// Alt+K and Return: every song the catalogue knows carries its rating and plays in its tags, the
// table lists every song of the folder, the plays since the last sync are in the scrobbling log,
// and a second run copies nothing and keeps the table.
TEST_F(SongliftRatings, AltKKeepsTheRatingsInTheSongsAndTheTableAndARunAgainCopiesNothing)
{
    ASSERT_NO_FATAL_FAILURE(recoverWith({"alt+k", "Return"}));
    const std::vector<std::string> names = songs();
    ASSERT_FALSE(names.empty());
    const std::vector<std::string> rows = readBack("table", {"Library.csv"});
    ASSERT_FALSE(rows.empty());
    EXPECT_TRUE(rows.front().starts_with("File | Title | Artist | Album")) << rows.front();
    EXPECT_EQ(rows.size(), names.size() + 1) << "a row for each song";
    std::size_t rated = 0;
    for (const std::string& line : readBack("tags", names))
        if (line.find("POPM[Windows Media Player 9 Series]") != std::string::npos
            || line.find("FMPS_Playcount=") != std::string::npos)
            ++rated;
    EXPECT_GT(rated, 0u) << "no song took its figures";
    // The sample player holds plays made since its last sync.
    const std::string log = tree.read(folder + "/.scrobbler.log");
    EXPECT_TRUE(log.starts_with("#AUDIOSCROBBLER/1.1\n#TZ/UTC\n#CLIENT/Songlift ")) << log;
    EXPECT_NE(log.find("\tL\t"), std::string::npos) << "no play in the log: " << log;

    struct stat table {};
    ASSERT_EQ(::stat((tree / (folder + "/Library.csv")).c_str(), &table), 0);
    const std::vector<std::string> listed = tree.list(folder);
    ASSERT_NO_FATAL_FAILURE(recoverWith({"alt+k", "Return"}));
    EXPECT_EQ(tree.list(folder), listed) << "the run again copied something";
    struct stat again {};
    ASSERT_EQ(::stat((tree / (folder + "/Library.csv")).c_str(), &again), 0);
    EXPECT_EQ(again.st_ino, table.st_ino) << "the same table was written again";
}

// Without the box the songs arrive as the player holds them, and there is no table.
TEST_F(SongliftRatings, WithoutTheBoxTheSongsArriveAsTheyAreAndNoTableIsWritten)
{
    ASSERT_NO_FATAL_FAILURE(recoverWith({"Return"}));
    EXPECT_FALSE(tree.exists(folder + "/Library.csv"));
    EXPECT_FALSE(tree.exists(folder + "/.scrobbler.log"));
    for (const std::string& line : readBack("tags", songs()))
        EXPECT_EQ(line.find("POPM["), std::string::npos) << line;
}

} // namespace
} // namespace recovery
