// SPDX-License-Identifier: GPL-3.0-or-later
#include "Application.h"
#include "DatabaseWriter.h"
#include "First.h"
#include "PlistReader.h"
#include "Sandbox.h"
#include "SmallLibrary.h"
#include "Workspace.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <functional>

namespace diagnostic {
namespace {

using dbwriter::Database;
using dbwriter::DatabaseWriter;
using samples::fullLog;
using samples::smallLibrary;
using samples::smallSongs;
using testing_support::plistAsJson;
using testing_support::Sandbox;
using Names = std::vector<std::string>;

// Runs the event loop until `condition` holds, for at most five seconds; whether it holds.
bool waitFor(const std::function<bool()>& condition)
{
    QElapsedTimer timer;
    timer.start();
    // Each pass handles waiting events for at most 20 ms and then asks the condition again, so the
    // wait ends soon after the condition comes true.
    while (!condition() && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Asked once more, so a condition that came true in the last pass before the time ran out
    // still counts.
    return condition();
}

// Runs First inside the test's own process. The terminate handler collects the exit statuses, so
// an ended program is an entry in terminations and the test goes on to look at what was written.
class FirstTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // No desktop's notifications: a report offered on one would keep the program waiting.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tracebox-tests-bus");
        // The handler holds this fixture's pointer; TearDown takes it away before the fixture is
        // destroyed.
        platform::Application::setTerminateHandler([this](int status) { terminations.push_back(status); });
    }
    void TearDown() override { platform::Application::setTerminateHandler(nullptr); }

    void addPlayer(const std::string& name, const std::string& database) const
    {
        samples::addPlayer(sandbox, name, database);
    }
    std::string report(const std::string& name) const { return plistAsJson(tree / ("Tracebox/" + name)); }
    // A second call builds the new First before the one it replaces is destroyed, as the loop over
    // the cases does.
    void start()
    {
        first = std::make_unique<First>();
        first->awakeFromNib();
    }

    // The sandbox is declared first and so destroyed last: tree refers into it, and First goes
    // while its folders still stand.
    Sandbox sandbox;
    const testing_support::TempTree& tree = sandbox.tree();
    std::unique_ptr<First> first;
    std::vector<int> terminations;
};

TEST_F(FirstTest, PlayerPresentAtStartIsReportedAtOnce)
{
    addPlayer("My Pod", DatabaseWriter::write(smallLibrary()));
    // A volume without a player's folders, which must not be taken for one.
    tree.makeFolder("Volumes/Card");
    start();
    // No event loop has run since start(), so the whole report was written inside awakeFromNib().
    EXPECT_EQ(terminations, std::vector<int>{0});
    EXPECT_EQ(first->podName(), "My Pod");
    EXPECT_EQ(tree.list("Tracebox"), (Names{"Checks", "DebugList", "Device", "Playlist", "Songs", "Summary", "iPodDB", "volumes"}));
    EXPECT_EQ(report("DebugList"), fullLog);
    EXPECT_EQ(report("Songs"), smallSongs);
    EXPECT_EQ(sandbox.openedLog(), "Finder\t/Tracebox\n");
}

TEST_F(FirstTest, WaitsWithoutWritingUntilAPlayerIsMounted)
{
    start();
    // Gives a wrongly queued scan the chance to run before the expectations that nothing happened.
    QCoreApplication::processEvents();
    EXPECT_TRUE(terminations.empty());
    EXPECT_FALSE(tree.exists("Tracebox"));

    tree.makeFolder("Volumes/Camera");  // not a player: the first check finds nothing
    // The count of 1 shows that the new volume was noticed, so the two expectations below look at
    // the state after that check and not before it.
    EXPECT_TRUE(waitFor([&] { return first->numOfItems() == 1; }));
    EXPECT_TRUE(terminations.empty());
    EXPECT_FALSE(tree.exists("Tracebox"));

    // Events are handled only inside waitFor(), so the folder and its database are both in place
    // before the program looks at them.
    addPlayer("Pod", DatabaseWriter::write(smallLibrary()));
    EXPECT_TRUE(waitFor([&] { return !terminations.empty(); }));
    EXPECT_EQ(terminations, std::vector<int>{0});
    EXPECT_EQ(report("Songs"), smallSongs);
}

TEST_F(FirstTest, NotificationWithTheSameNumberOfVolumesStartsNoScan)
{
    // The folder counts as one volume but lacks the control folder, so the scan at the start finds
    // no player.
    tree.makeFolder("Volumes/Later Pod");
    start();
    EXPECT_EQ(first->numOfItems(), 1);
    // The volume becomes a player without the number of volumes changing.
    tree.makeFolder(samples::onPlayer("Later Pod", player::PlayerLayout::controlFolder));
    // The count is still 1 here, so the notification alone must lead to no report, although a
    // player could now be found.
    platform::Workspace::sharedWorkspace().postNotification();
    EXPECT_TRUE(terminations.empty());
    EXPECT_FALSE(tree.exists("Tracebox"));

    // A plain file is an entry of Volumes too: the count goes from 1 to 2.
    tree.write("Volumes/Startup Disk", "");  // any change of the count starts a scan
    EXPECT_TRUE(waitFor([&] { return !terminations.empty(); }));
    EXPECT_EQ(terminations, std::vector<int>{0});
    EXPECT_EQ(first->podName(), "Later Pod");
}

TEST_F(FirstTest, OnlyTheFirstOfTwoPlayersIsReported)
{
    // B is made before A, so the order of making cannot be what picks A Pod. The empty string
    // leaves both without a database, which still ends with status 0.
    addPlayer("B Pod", "");
    addPlayer("A Pod", "");
    start();
    EXPECT_EQ(terminations, std::vector<int>{0});
    EXPECT_EQ(first->podName(), "A Pod");
}

// The report's own content is tested with the report; here, that its outcome reaches the end.
TEST_F(FirstTest, TheReportsFailuresGoToStandardErrorItsStatusEndsTheProgramAndOnlyAFolderIsShown)
{
    Database damaged = smallLibrary();
    // Spoils the second track only; the first stays as smallLibrary() made it.
    damaged.tracks[1].headerLength = 40;
    const std::string shown = "Finder\t/Tracebox\n";
    const struct {
        const char* name;
        std::function<void()> prepare;
        int status;
        std::string message;
        std::string opened;
    } cases[] = {
        {"whole", [&] { addPlayer("Pod", DatabaseWriter::write(smallLibrary())); }, 0, "", shown},
        {"a damaged database", [&] { addPlayer("Pod", DatabaseWriter::write(damaged)); }, 2,
         "tracebox: Bad File Format while reading the tracks of \"Pod\"; the log ends with \"passed database init\"\n",
         shown},
        {"/Tracebox a link",
         [&] {
             addPlayer("Pod", DatabaseWriter::write(smallLibrary()));
             // The link's target exists, so the refusal is for the link itself and not for a
             // missing folder.
             tree.makeFolder("elsewhere");
             tree.link("Tracebox", tree / "elsewhere");
         },
         1,
         "tracebox: the report folder /Tracebox could not be written: open folder (a symbolic link) /Tracebox: Too many "
         "levels of symbolic links\n",
         ""},  // the folder the link leads to is not the report's
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The log goes too: openedLog() is compared whole, and a line left from the case before
        // would fail the next one.
        for (const char* entry : {"Volumes", "Tracebox", "elsewhere", "opened.log"})
            testing_support::removeTree(tree / entry);
        tree.makeFolder("Volumes");
        terminations.clear();
        c.prepare();
        ::testing::internal::CaptureStderr();
        // The report ends within start(), so everything it says falls between the start of the
        // capture and its reading.
        start();
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.message);
        EXPECT_EQ(terminations, std::vector<int>{c.status});
        EXPECT_EQ(sandbox.openedLog(), c.opened);
    }
}

} // namespace
} // namespace diagnostic
