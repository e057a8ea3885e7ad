// SPDX-License-Identifier: GPL-3.0-or-later
#include "EarlierReport.h"

#include "OpenFolder.h"
#include "TempTree.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <vector>

namespace diagnostic {
namespace {

namespace fs = std::filesystem;
using testing_support::TempTree;
using Names = std::vector<std::string>;

// 2026-12-18 14:03:30 and 2026-12-19 09:41:05 in the local time zone, whatever it is.
std::time_t localTime(int day, int hour, int minute, int second)
{
    // `tm_year` counts from 1900 and `tm_mon` from 0, so December 2026 is 126 and 11. `mktime`
    // works out the weekday and the day of the year itself.
    std::tm local {};
    local.tm_year = 2026 - 1900;
    local.tm_mon = 11;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    // A negative value lets `mktime` find out whether summer time applies. With 0, a zone that has
    // summer time in December would give 14:03 as 15:03, and the expected names would no longer
    // match.
    local.tm_isdst = -1;
    return std::mktime(&local);
}
const std::time_t written = localTime(18, 14, 3, 30);
const std::time_t later = localTime(19, 9, 41, 5);
// The name stops at the minute and drops the seconds without rounding: 14:03:30 gives 14.03.
const std::string writtenName = "Earlier report 2026-12-18 14.03";

class EarlierReportTest : public ::testing::Test {
protected:
    // Opens the folder anew on each call, so a test may delete and rebuild it between calls.
    // `Tracebox` must exist by then. The check is an EXPECT because an ASSERT cannot be used in a
    // function that returns a value.
    EarlierReport::Outcome moveAside() const
    {
        platform::Status status;
        const std::optional<platform::OpenFolder> folder = platform::OpenFolder::open(tree / "Tracebox", status);
        EXPECT_TRUE(folder) << status.message();
        return EarlierReport::moveAside(*folder);
    }
    // Gives the entry `relative` itself (a link, not what it leads to) the modification time `time`.
    void touch(const std::string& relative, std::time_t time) const
    {
        // `utimensat` takes the access time first and the modification time second.
        const timespec times[2] = {{time, 0}, {time, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (tree / relative).c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << relative;
    }
    // An earlier report's files, its log last written at `time`.
    void writeReport(std::time_t time) const
    {
        // Each file holds its own name as content, so a test can tell after the move that the
        // content went along with the name.
        for (const char* name : {"volumes", "iPodDB", "Songs", "Playlist", "Summary"})
            tree.write(std::string("Tracebox/") + name, name);
        tree.write("Tracebox/.Songs.12.0.7f", "a write cut short");
        tree.write("Tracebox/DebugList", "log");
        // This has to follow the write, which sets the modification time to now.
        touch("Tracebox/DebugList", time);
    }

    TempTree tree;
};

TEST_F(EarlierReportTest, AnEarlierReportMovesWholeIntoAFolderNamedAfterItsLog)
{
    writeReport(written);
    touch("Tracebox/Songs", later);  // a file's own time does not name the folder: the log's does
    const EarlierReport::Outcome outcome = moveAside();
    // The streamed message is evaluated only when the expectation fails, which is just when
    // `failure` holds a value to dereference.
    EXPECT_FALSE(outcome.failure) << outcome.failure->message();
    EXPECT_EQ(outcome.folder, writtenName);
    EXPECT_EQ(tree.list("Tracebox"), Names{writtenName});
    // The names are expected in byte order: the dot first, then capitals, then small letters, so
    // `iPodDB` comes after `Summary`.
    EXPECT_EQ(tree.list("Tracebox/" + writtenName),
              (Names{".Songs.12.0.7f", "DebugList", "Playlist", "Songs", "Summary", "iPodDB", "volumes"}));
    EXPECT_EQ(tree.read("Tracebox/" + writtenName + "/iPodDB"), "iPodDB");
    EXPECT_EQ(EarlierReport::folderName(later), "Earlier report 2026-12-19 09.41");
}

TEST_F(EarlierReportTest, NothingButEarlierReportsFoldersMakesNoFolder)
{
    // `prepare` fills a freshly made `Tracebox`, and `left` is what must still be there after the
    // call, unchanged.
    const struct {
        const char* name;
        std::function<void()> prepare;
        Names left;
    } cases[] = {
        {"an empty folder", [] {}, {}},
        {"earlier reports' folders alone",
         [&] {
             tree.write("Tracebox/" + writtenName + "/DebugList", "log");
             // No date follows the prefix here, yet the folder must stay where it is like a dated
             // one.
             tree.makeFolder("Tracebox/Earlier report kept by hand");
         },
         {writtenName, "Earlier report kept by hand"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(tree / "Tracebox");
        // The first case adds nothing itself, so without this there would be no folder to open.
        tree.makeFolder("Tracebox");
        c.prepare();
        const EarlierReport::Outcome outcome = moveAside();
        EXPECT_FALSE(outcome.failure);
        EXPECT_EQ(outcome.folder, "");
        EXPECT_EQ(tree.list("Tracebox"), c.left);
    }
}

TEST_F(EarlierReportTest, LinksAreMovedAsLinksAndNeverFollowed)
{
    tree.write("outside/iTunesDB", "another's database");
    tree.makeFolder("outside/folder");
    writeReport(written);
    // The plain file from `writeReport` has to go before a link can take its name.
    fs::remove(tree / "Tracebox/iPodDB");
    tree.link("Tracebox/iPodDB", tree / "outside/iTunesDB");
    tree.link("Tracebox/nowhere", tree / "missing");
    // A link named as an earlier report's folder is no such folder: it goes too, as a link.
    tree.link("Tracebox/Earlier report 2020-01-01 00.00", tree / "outside/folder");
    const EarlierReport::Outcome outcome = moveAside();
    EXPECT_FALSE(outcome.failure) << outcome.failure->message();
    EXPECT_EQ(tree.list("Tracebox"), Names{writtenName});
    const std::string aside = tree / ("Tracebox/" + writtenName);
    // `is_symlink` looks at the entry itself, so it holds for `nowhere` too, whose target does not
    // exist.
    for (const char* link : {"iPodDB", "nowhere", "Earlier report 2020-01-01 00.00"})
        EXPECT_TRUE(fs::is_symlink(aside + "/" + link)) << link;
    EXPECT_EQ(fs::read_symlink(aside + "/iPodDB"), tree / "outside/iTunesDB");
    EXPECT_EQ(tree.read("outside/iTunesDB"), "another's database");
    EXPECT_EQ(tree.list("outside"), (Names{"folder", "iTunesDB"}));
    EXPECT_TRUE(tree.list("outside/folder").empty());
}

TEST_F(EarlierReportTest, WithoutALogTheLatestEntryNamesTheFolder)
{
    const struct {
        const char* name;
        std::function<void()> log;  // what stands at DebugList, if anything
    } cases[] = {
        {"no log", [] {}},
        {"a link for a log",
         [&] {
             tree.write("outside/DebugList", "");
             // If the link were followed, this time would show up as 2026-12-01 01.01 in the
             // folder's name.
             touch("outside/DebugList", localTime(1, 1, 1, 1));
             tree.link("Tracebox/DebugList", tree / "outside/DebugList");
             // The link's own time is a day before that of `Songs`, so a name taken from the link
             // would read 2026-12-18 14.03 and fail the check below.
             touch("Tracebox/DebugList", written);
         }},
        {"a folder for a log",
         [&] {
             tree.makeFolder("Tracebox/DebugList");
             touch("Tracebox/DebugList", written);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(tree / "Tracebox");
        // Only the link case makes `outside`; it is cleared so that each case starts from the same
        // tree.
        fs::remove_all(tree / "outside");
        tree.write("Tracebox/Songs", "");
        touch("Tracebox/Songs", later);
        c.log();
        const EarlierReport::Outcome outcome = moveAside();
        EXPECT_FALSE(outcome.failure);
        EXPECT_EQ(outcome.folder, "Earlier report 2026-12-19 09.41");
        EXPECT_EQ(tree.list("Tracebox"), Names{outcome.folder});
    }
}

TEST_F(EarlierReportTest, ATakenNameGetsTheNextVariantAndReplacesNothing)
{
    const struct {
        const char* name;
        std::function<void()> prepare;
        std::string folder;
        Names left;    // in the report folder
        Names inside;  // in the new folder
    } cases[] = {
        {"an earlier report's folder of that name",
         [&] { tree.write("Tracebox/" + writtenName + "/DebugList", "first"); }, writtenName + " 2",
         {writtenName, writtenName + " 2"}, {"DebugList", "Songs"}},
        {"that name and its variant taken, the variant by a file",
         [&] {
             tree.write("Tracebox/" + writtenName + "/DebugList", "first");
             // A plain file makes the name " 2" unavailable, so the new folder becomes " 3". The
             // file is no earlier report's folder, so it is then moved into " 3" with the rest.
             tree.write("Tracebox/" + writtenName + " 2", "a file that goes with the report");
         },
         writtenName + " 3", {writtenName, writtenName + " 3"}, {"DebugList", "Earlier report 2026-12-18 14.03 2", "Songs"}},
        {"the name taken by a link to a folder",
         [&] {
             tree.makeFolder("outside");
             // The link blocks the plain name while the folder is being named, then moves into "
             // 2" as an entry of the report.
             tree.link("Tracebox/" + writtenName, tree / "outside");
         },
         writtenName + " 2", {writtenName + " 2"}, {"DebugList", "Earlier report 2026-12-18 14.03", "Songs"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(tree / "Tracebox");
        fs::remove_all(tree / "outside");
        tree.write("Tracebox/Songs", "second");
        tree.write("Tracebox/DebugList", "second");
        // `Songs` keeps the current time, so the expected name can come only from the log.
        touch("Tracebox/DebugList", written);
        c.prepare();
        const EarlierReport::Outcome outcome = moveAside();
        EXPECT_FALSE(outcome.failure) << outcome.failure->message();
        EXPECT_EQ(outcome.folder, c.folder);
        EXPECT_EQ(tree.list("Tracebox"), c.left);
        EXPECT_EQ(tree.list("Tracebox/" + c.folder), c.inside);
        // "second" marks the report being moved and "first" the one already set aside, so a mix-up
        // or an overwrite shows in the content.
        EXPECT_EQ(tree.read("Tracebox/" + c.folder + "/DebugList"), "second");
        // True for the first two cases only: in the third the name was a link, which has moved
        // away.
        if (tree.exists("Tracebox/" + writtenName + "/DebugList")) {
            EXPECT_EQ(tree.read("Tracebox/" + writtenName + "/DebugList"), "first");
        }
        if (tree.exists("outside")) {
            EXPECT_TRUE(tree.list("outside").empty()) << "nothing went through the link";
        }
    }
}

TEST_F(EarlierReportTest, AnEntryThatCannotBeMovedIsToldAndTheOthersGo)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root moves a folder whatever its permissions";
    writeReport(written);
    // A folder that is not writable cannot change its parent: its ".." would have to change.
    tree.makeFolder("Tracebox/locked");
    // Read and search rights remain; only the right to write is taken away.
    fs::permissions(tree / "Tracebox/locked", fs::perms::owner_read | fs::perms::owner_exec);
    const EarlierReport::Outcome outcome = moveAside();
    // Restored before the checks, since a failing ASSERT leaves the test at once.
    fs::permissions(tree / "Tracebox/locked", fs::perms::owner_all);
    ASSERT_TRUE(outcome.failure);
    // The message names the place the entry was to go to, not where it stands.
    EXPECT_EQ(outcome.failure->message(),
              "rename to " + tree / ("Tracebox/" + writtenName + "/locked") + ": Permission denied");
    EXPECT_EQ(outcome.folder, writtenName);
    // One failure neither stops the move nor undoes it: the folder is still made and named, and
    // only `locked` stays behind.
    EXPECT_EQ(tree.list("Tracebox"), (Names{writtenName, "locked"}));
    // The seven are the five named files, the write cut short and the log.
    EXPECT_EQ(tree.list("Tracebox/" + writtenName).size(), 7U);
}

} // namespace
} // namespace diagnostic
