// SPDX-License-Identifier: GPL-3.0-or-later
// What the tracebox program tells on the desktop, and that one waits at a time: the real program
// in a sandbox, against a notification service of the test's own on a session bus of the test's
// own.
#include "DatabaseWriter.h"
#include "FakeNotificationService.h"
#include "MountNamespace.h"
#include "MountPoint.h"
#include "PlistReader.h"
#include "PrivateBus.h"
#include "SmallLibrary.h"
#include "TempTree.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#ifndef TRACEBOX_BINARY
#error "TRACEBOX_BINARY must name the program"
#endif

namespace diagnostic {
namespace {

namespace fs = std::filesystem;
using testing_support::FakeNotificationService;
using testing_support::MountNamespace;
using testing_support::MountPoint;
using testing_support::plistAsJson;
using testing_support::PrivateBus;
using testing_support::TempTree;
using Posted = FakeNotificationService::Posted;

// What the fake service says it can do. With "actions" the program offers to show the folder and
// stays for an answer; with "body" alone it offers nothing and ends by itself.
const QStringList withActions = {QStringLiteral("actions"), QStringLiteral("body")};
// The report's DebugList, as JSON, after a reading that came to its end. It is compared whole, so
// a step that is missing, added or out of order fails the test.
const char* const fullLog =
    "[\"passed volumes\", \"passed database\", \"passed database init\", \"songs passed\", \"playlist passed\", \"device passed\", \"checks passed\"]";
const QString waitingSummary = QStringLiteral("Tracebox is waiting for an iPod");
const QString waitingBody =
    QStringLiteral("Connect the iPod. Tracebox then writes its report into the folder /Tracebox and shows the folder.");
const QString writtenSummary = QStringLiteral("Tracebox has written the report");
// Key and label in turn: two actions with the same label. "default" is the key for a click on the
// notification itself, "show-folder" the one for its button.
const QStringList showFolder = {QStringLiteral("default"), QStringLiteral("Show the folder"), QStringLiteral("show-folder"),
                                QStringLiteral("Show the folder")};
// One line of the sandbox's opened.log, written each time a folder is shown. The path is the one
// the user knows, without the sandbox in front; a folder shown twice gives this line twice.
const std::string shownOnce = "Finder\t/Tracebox\n";

// Two songs, written as a player would hold them. The damaged form gives the second track a header
// length of 20 and leaves the first as it is, so there is a part that can be read before the
// reading stops.
std::string database(bool damaged = false)
{
    dbwriter::Database database = diagnostic::samples::twoSongs();
    if (damaged)
        database.tracks[1].headerLength = 20;
    return dbwriter::DatabaseWriter::write(database);
}

// The report's message as a notification shows it: standard error's lines without the program's name.
QString messageOf(const std::string& standardError)
{
    QStringList lines = QString::fromStdString(standardError).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The prefix "tracebox: " is 10 characters long and is taken off only where a line starts with
    // it. "tracebox: a\nb\n" becomes "a\nb": the empty part after the last line break was dropped
    // by the split.
    for (QString& line : lines)
        if (line.startsWith(QLatin1String("tracebox: ")))
            line.remove(0, 10);
    return lines.join(QLatin1Char('\n'));
}

// One sandbox with a bus of its own, and the tracebox programs started in it.
class TraceboxNotices : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!bus.failure().empty())
            GTEST_SKIP() << bus.failure();
        tree.makeFolder("sandbox/Volumes");
        tree.makeFolder("run");
        // Mode 0700: in a runtime folder open to others the program takes no lock and adds a
        // remark to its waiting notification.
        fs::permissions(tree / "run", fs::perms::owner_all);
        sandbox = tree / "sandbox";
    }
    // Also reached when an ASSERT leaves a test early, with programs still waiting. They are ended
    // here, while the bus and the tree they use still exist.
    void TearDown() override
    {
        for (const auto& process : started) {
            process->kill();
            process->waitForFinished(2000);
        }
    }

    // Replaces the service with a new one whose list of posted notifications starts empty, so each
    // case counts from 1. A reference from an earlier call is invalid after this.
    FakeNotificationService& service(const QStringList& capabilities = withActions)
    {
        // Assigning alone would build the new service while the old one still held the name.
        fake.reset();  // the service's name is free again for the next
        fake = std::make_unique<FakeNotificationService>(bus.connection(), capabilities);
        EXPECT_TRUE(fake->registered());
        return *fake;
    }
    // Made elsewhere and moved in whole, as a mount appears.
    void addPlayer(const std::string& name, const std::string& bytes = database()) const
    {
        // The rename takes "staging" away as a whole, so the next call can fill it again. The
        // sandbox must be writable at this moment: cases that close it add the player first.
        tree.write("staging/" + player::PlayerLayout::pathOf(player::PlayerLayout::ControlFile::Database), bytes);
        fs::rename(tree / "staging", sandboxPath("Volumes/" + name));
    }
    std::string sandboxPath(const std::string& relative) const { return sandbox + "/" + relative; }
    std::string opened() const { return testing_support::readFile(sandboxPath("opened.log")); }

    // Starts tracebox in the sandbox, on the test's bus unless `onBus` is false, with its runtime
    // folder in the test's tree or, for none, without XDG_RUNTIME_DIR.
    QProcess& start(bool onBus = true, std::optional<std::string> runtime = std::nullopt, std::string root = {})
    {
        // `root` empty means this test's sandbox. The process is handed back still running, and a
        // failed start is only noted, because a method that returns a reference cannot use ASSERT.
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("SANDBOX_ROOT", QString::fromStdString(root.empty() ? sandbox : root));
        // Without a bus the variable still names a socket, one that nobody made. With no address
        // at all D-Bus could find the session bus of the user who runs the tests.
        environment.insert("DBUS_SESSION_BUS_ADDRESS",
                           onBus ? bus.address() : QString::fromStdString("unix:path=" + tree / "no-bus"));
        // Removed first, so that the caller's own runtime folder is not used. No value then gives
        // the test's "run" folder, an empty string leaves the variable unset, and other text is
        // taken as the path.
        environment.remove("XDG_RUNTIME_DIR");
        const std::string folder = runtime.value_or(tree / "run");
        if (!folder.empty())
            environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(folder));
        process->setProcessEnvironment(environment);
        process->start(TRACEBOX_BINARY, {});
        EXPECT_TRUE(process->waitForStarted());
        // The vector owns the processes through pointers, so the references given out earlier stay
        // valid when it grows.
        started.push_back(std::move(process));
        return *started.back();
    }
    // Waits up to `ms` for the end and tells whether it came. It goes through runUntil because the
    // process's state changes only while Qt handles events.
    static bool ends(QProcess& process, int ms = 10000)
    {
        return FakeNotificationService::runUntil([&] { return process.state() == QProcess::NotRunning; }, ms);
    }
    // Standard error of the running `process` once it has written `lines` lines; what came so
    // far when that takes longer than ten seconds.
    static std::string standardErrorLines(QProcess& process, std::size_t lines)
    {
        // Reading takes the bytes out of the process. A later readAllStandardError gives only what
        // came after these lines, which the tests use to check that something was said once.
        std::string told;
        FakeNotificationService::runUntil([&] {
            told += process.readAllStandardError().toStdString();
            return static_cast<std::size_t>(std::count(told.begin(), told.end(), '\n')) >= lines;
        });
        return told;
    }
    // Whether `process` is still running `ms` from now.
    static bool stillRuns(QProcess& process, int ms = 400) { return !ends(process, ms); }

    // The order of these members matters: the bus lives in the tree and the service on the bus.
    // They are destroyed from the last to the first, so nothing outlives what it stands on.
    TempTree tree;
    PrivateBus bus{tree.path()};
    std::string sandbox;
    std::unique_ptr<FakeNotificationService> fake;
    std::vector<std::unique_ptr<QProcess>> started;
};

// The whole course with one program: it waits, a player arrives, the report is written and shown,
// and a click on the notification shows the folder again and ends the program.
TEST_F(TraceboxNotices, WaitingThenWrittenAndTheNotificationShowsTheFolderAgain)
{
    FakeNotificationService& desktop = service();
    QProcess& tracebox = start();
    ASSERT_TRUE(desktop.waitForPosted(1));
    // A copy, since its id is still needed after more notifications have been posted.
    const Posted waiting = desktop.posted()[0];
    EXPECT_EQ(waiting.application, "Tracebox");
    EXPECT_EQ(waiting.summary, waitingSummary);
    EXPECT_EQ(waiting.body, waitingBody);
    // While it waits there is no report folder to show, so no action is offered.
    EXPECT_TRUE(waiting.actions.isEmpty());
    // The entry and the icon that the program installs, so that the desktop ties the notifications to it.
    EXPECT_EQ(waiting.hints.value("desktop-entry").toString(), TRACEBOX_APPLICATION_ID);
    EXPECT_TRUE(fs::exists(std::string(DATA_FOLDER "/") + TRACEBOX_APPLICATION_ID + ".desktop"));
    EXPECT_EQ(waiting.icon, TRACEBOX_APPLICATION_ID);
    EXPECT_TRUE(fs::exists(std::string(DATA_FOLDER "/icons/") + TRACEBOX_APPLICATION_ID + ".svg"));
    // 1 is normal urgency in the desktop notification specification; the failures further down use
    // 2, critical.
    EXPECT_EQ(waiting.hints.value("urgency").toInt(), 1);
    // No player is there yet, so the program has to be alive after this pause.
    EXPECT_TRUE(stillRuns(tracebox));

    addPlayer("Sandbox Pod");
    ASSERT_TRUE(desktop.waitForPosted(2));
    const Posted written = desktop.posted()[1];
    EXPECT_EQ(written.summary, writtenSummary);
    EXPECT_EQ(written.body, QStringLiteral("The report on “Sandbox Pod” is in the folder /Tracebox."));
    EXPECT_EQ(written.actions, showFolder);
    EXPECT_EQ(written.replaces, waiting.id) << "the report's notification takes the place of the waiting one";
    EXPECT_EQ(written.hints.value("urgency").toInt(), 1);
    // The folder is shown at once, as without a desktop, and offered again while the notification stands.
    EXPECT_TRUE(FakeNotificationService::runUntil([&] { return opened() == shownOnce; }));
    EXPECT_EQ(plistAsJson(sandboxPath("Tracebox/DebugList")), fullLog);
    // The report is done, but the program stays to answer the notification's actions.
    EXPECT_TRUE(stillRuns(tracebox));

    desktop.invokeAction(written.id, QStringLiteral("default"));
    ASSERT_TRUE(ends(tracebox));
    EXPECT_EQ(tracebox.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(tracebox.exitCode(), 0);
    EXPECT_EQ(opened(), shownOnce + shownOnce);
    EXPECT_EQ(tracebox.readAllStandardError().toStdString(), "");
    // Showing the folder again posts nothing new: there is still the waiting one and the report's.
    EXPECT_EQ(desktop.posted().size(), 2U);
}

TEST_F(TraceboxNotices, TheReportsNotificationEndsTheProgramWhenAnsweredOrGone)
{
    const struct {
        const char* name;
        // What the desktop does with the report's notification, whose number is `id`. Each answer
        // has to end the program, but only the action shows the folder a second time.
        std::function<void(const FakeNotificationService&, quint32 id)> answer;
        std::string opened;
    } cases[] = {
        {"its named action", [](const auto& desktop, quint32 id) { desktop.invokeAction(id, "show-folder"); },
         shownOnce + shownOnce},
        {"dismissed", [](const auto& desktop, quint32 id) { desktop.dismiss(id); }, shownOnce},
        {"expired", [](const auto& desktop, quint32 id) { desktop.dismiss(id, 1); }, shownOnce},
        {"another program's notification answered, then this one dismissed",
         [](const auto& desktop, quint32 id) {
             // The number after the program's own belongs to a notification it did not post. The
             // service's signals also reach programs they do not concern, so Tracebox has to
             // compare the number before it shows the folder or ends.
             desktop.invokeAction(id + 1, "default");
             desktop.invokeAction(id + 1, "show-folder");
             desktop.dismiss(id + 1);
             // The right number with an unknown key: the folder must not be shown for it, so the
             // log keeps its single line.
             desktop.invokeAction(id, "an action it never offered");
             desktop.dismiss(id);
         },
         shownOnce},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(sandbox);
        tree.makeFolder("sandbox/Volumes");
        // Added before the start, so the first notification is already the report's.
        addPlayer("Pod");
        FakeNotificationService& desktop = service();
        QProcess& tracebox = start();
        ASSERT_TRUE(desktop.waitForPosted(1));
        // A player there at the start is reported at once: there was no waiting.
        EXPECT_EQ(desktop.posted()[0].summary, writtenSummary);
        // 0 means that it replaces nothing: no waiting notification came before it.
        EXPECT_EQ(desktop.posted()[0].replaces, 0U);
        EXPECT_TRUE(stillRuns(tracebox));
        c.answer(desktop, desktop.posted()[0].id);
        ASSERT_TRUE(ends(tracebox));
        EXPECT_EQ(tracebox.exitCode(), 0);
        EXPECT_EQ(opened(), c.opened);
        EXPECT_TRUE(desktop.closedByPoster().empty()) << "only a notification still standing is taken off";
    }
}

TEST_F(TraceboxNotices, AFailureSaysWhyAndWhatToDo)
{
    const QString makeFolder = QStringLiteral("sudo mkdir /Tracebox && sudo chown \"$USER\" /Tracebox");
    // Set by a case that mounts the sandbox read-only, and read by the loop, which then has to
    // take the mount off.
    bool readOnly = false;
    const struct {
        const char* name;
        // Lays the sandbox out; the reason it cannot, empty when it did.
        std::function<std::string()> prepare;
        // The program's exit code: 1 when the report folder could not be made or written, 2 when
        // the report was written but the database could not be read to its end.
        int status;
        QString summary;
        QString advice;  // after the report's message
        std::string opened;
    } cases[] = {
        {"a file where the folder would be",
         [&] {
             addPlayer("Pod");
             testing_support::writeFile(sandboxPath("Tracebox"), "");
             return std::string();
         },
         1, QStringLiteral("Tracebox could not make the folder /Tracebox"),
         QStringLiteral("A file or a link, not a folder, stands at /Tracebox. Move it out of the way, then make the folder "
                        "yours once, in a terminal, and start Tracebox again:\n")
             + makeFolder,
         ""},  // no folder to show
        {"a link where the folder would be",
         [&] {
             addPlayer("Pod");
             tree.makeFolder("elsewhere");
             // The link leads to a real folder that the user could write into. It must be refused
             // all the same, and "elsewhere" must still be empty at the end.
             fs::create_symlink(tree / "elsewhere", sandboxPath("Tracebox"));
             return std::string();
         },
         1, QStringLiteral("Tracebox could not make the folder /Tracebox"),
         QStringLiteral("A file or a link, not a folder, stands at /Tracebox. Move it out of the way, then make the folder "
                        "yours once, in a terminal, and start Tracebox again:\n")
             + makeFolder,
         ""},  // the folder it leads to is not the report's
        {"a root where no folder may be made",
         [&]() -> std::string {
             // The player goes in before the sandbox is closed; afterwards the rename into Volumes
             // would fail.
             addPlayer("Pod");
             // For an ordinary user, taking away the write permission is enough: Volumes can still
             // be read, but no new folder can be made beside it.
             if (::geteuid() != 0) {
                 fs::permissions(sandbox, fs::perms::owner_read | fs::perms::owner_exec);
                 return {};
             }
             // Root may write anywhere: the sandbox becomes a read-only file system of its own, in
             // a mount table that only this test and its programs see.
             if (std::string why = MountNamespace::enterPrivate(); !why.empty())
                 return why;
             // Only a mount point can be made read-only by a remount, so the folder is first bound
             // onto itself.
             if (::mount(sandbox.c_str(), sandbox.c_str(), nullptr, MS_BIND, nullptr) != 0)
                 return std::string("cannot bind the sandbox: ") + std::strerror(errno);
             // Set as soon as the first mount stands, before the second call: if the remount
             // fails, the loop still takes the bind mount off.
             readOnly = true;
             // Together with MS_BIND the remount changes this one mount only and leaves the file
             // system beneath it writable.
             if (::mount(nullptr, sandbox.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
                 return std::string("cannot make the sandbox read-only: ") + std::strerror(errno);
             return {};
         },
         1, QStringLiteral("Tracebox could not make the folder /Tracebox"),
         QStringLiteral("An ordinary user may not make a folder at the root of the file system. Make it yours once, in a "
                        "terminal, then start Tracebox again:\n")
             + makeFolder,
         ""},  // the sandbox's log of folders shown cannot be written there either
        {"a folder not the user's",
         [&]() -> std::string {
             if (::geteuid() == 0)
                 return "root writes regardless of permissions";
             addPlayer("Pod");
             fs::create_directory(sandboxPath("Tracebox"));
             // The folder exists but takes no files. This is told differently from a folder that
             // cannot be made, and the folder is still shown.
             fs::permissions(sandboxPath("Tracebox"), fs::perms::owner_read | fs::perms::owner_exec);
             return {};
         },
         1, QStringLiteral("Tracebox could not write into the folder /Tracebox"),
         QStringLiteral("Make sure that the folder is yours and that its disk has room, then start Tracebox again. To make "
                        "the folder yours, in a terminal:\nsudo chown \"$USER\" /Tracebox && sudo chmod go-w /Tracebox"),
         shownOnce},
        {"a damaged database",
         [&] {
             // The second track is the damaged one. The report up to it is kept, so the folder is
             // shown and the exit code is 2, not 1.
             addPlayer("Damaged Pod", database(true));
             return std::string();
         },
         2, QStringLiteral("The report on “Damaged Pod” is incomplete"),
         QStringLiteral("The iPod's music database could not be read to its end. The folder /Tracebox holds the part of the "
                        "report that could be read: keep it, it shows where the reading stopped."),
         shownOnce},
    };
    // Made for all cases, because the check at the end of the loop lists this folder whichever
    // case ran.
    tree.makeFolder("elsewhere");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(sandbox);
        tree.makeFolder("sandbox/Volumes");
        const std::string why = c.prepare();
        // A case that cannot be laid out here is printed and does not fail the test. The loop
        // still goes on to the cleanup below before it moves to the next case.
        if (!why.empty())
            std::printf("skipped \"%s\": %s\n", c.name, why.c_str());
        FakeNotificationService& desktop = service();
        // The pointer stays null for a skipped case, and the wait for the end is then left out.
        QProcess* tracebox = why.empty() ? &start() : nullptr;
        // The failure's notification offers nothing: the program ends with it.
        const bool ended = tracebox != nullptr && ends(*tracebox);
        // Undone once the program has ended and before the first ASSERT. A failed check would
        // otherwise leave the sandbox closed, and it could not be cleared.
        if (readOnly)
            ::umount2(sandbox.c_str(), MNT_DETACH);
        readOnly = false;
        fs::permissions(sandbox, fs::perms::owner_all);
        if (tracebox == nullptr)
            continue;
        ASSERT_TRUE(ended);
        EXPECT_EQ(tracebox->exitCode(), c.status);
        const std::string standardError = tracebox->readAllStandardError().toStdString();
        EXPECT_FALSE(standardError.empty()) << "standard error tells the failure as before";
        const auto posted = desktop.posted();
        // Exactly one: the player was there from the start, so no waiting notification came before
        // the failure's.
        ASSERT_EQ(posted.size(), 1U);
        EXPECT_EQ(posted[0].summary, c.summary);
        // The notification repeats what standard error says and adds the advice. "tracebox: X\n"
        // has to appear as "X", a line break and then the advice.
        EXPECT_EQ(posted[0].body, messageOf(standardError) + QLatin1Char('\n') + c.advice);
        EXPECT_TRUE(posted[0].actions.isEmpty());
        // Critical, so that the desktop does not let it expire unread.
        EXPECT_EQ(posted[0].hints.value("urgency").toInt(), 2);
        EXPECT_EQ(opened(), c.opened);
        EXPECT_TRUE(tree.list("elsewhere").empty()) << "nothing is written through the link";
    }
}

TEST_F(TraceboxNotices, WithoutANotificationServiceItBehavesAsWithoutADesktop)
{
    // Each of these three desktops is tried with both reports below, six runs in all. None of them
    // can bring an answer back, so the program must not wait for one.
    const struct {
        const char* name;
        bool onBus;
        // No value: no service is made, and the count after it is not looked at.
        std::optional<QStringList> service;
        std::size_t notifications;
    } desktops[] = {
        {"no session bus", false, std::nullopt, 0},
        {"a bus without the service", true, std::nullopt, 0},
        {"a service that shows no actions", true, QStringList{QStringLiteral("body")}, 1},
    };
    const struct {
        const char* name;
        std::function<void()> prepare;
        int status;
        // For the report that succeeds this is empty, and an empty text is found in any string.
        // The comparison with "" in the loop is what checks that case.
        std::string message;  // a part of standard error
        std::string opened;
    } reports[] = {
        {"written", [&] { addPlayer("Pod"); }, 0, "", shownOnce},
        {"the folder in the way",
         [&] {
             addPlayer("Pod");
             testing_support::writeFile(sandboxPath("Tracebox"), "");
         },
         1, "the report folder /Tracebox could not be written", ""},
    };
    for (const auto& desktop : desktops) {
        for (const auto& report : reports) {
            SCOPED_TRACE(std::string(desktop.name) + ", " + report.name);
            fs::remove_all(sandbox);
            tree.makeFolder("sandbox/Volumes");
            report.prepare();
            // Done here as well as in service(), which is not called for a desktop without one: no
            // service from an earlier round may remain on the bus.
            fake.reset();
            if (desktop.service)
                service(*desktop.service);
            QProcess& tracebox = start(desktop.onBus);
            // Five seconds, half the usual limit.
            ASSERT_TRUE(ends(tracebox, 5000)) << "it does not stay for a notification nobody can answer";
            EXPECT_EQ(tracebox.exitCode(), report.status);
            const std::string standardError = tracebox.readAllStandardError().toStdString();
            if (report.status == 0) {
                EXPECT_EQ(standardError, "");
            }
            EXPECT_NE(standardError.find(report.message), std::string::npos) << standardError;
            // A failure is told in exactly one line, a success in none.
            EXPECT_EQ(std::count(standardError.begin(), standardError.end(), '\n'), report.status == 0 ? 0 : 1)
                << standardError;
            EXPECT_EQ(opened(), report.opened);
            if (report.status == 0) {
                EXPECT_EQ(plistAsJson(sandboxPath("Tracebox/DebugList")), fullLog);
            }
            if (fake) {
                ASSERT_EQ(fake->posted().size(), desktop.notifications);
                // This service did not announce "actions", so the program must leave them out.
                EXPECT_TRUE(fake->posted()[0].actions.isEmpty());
            }
        }
    }
}

// Up to four programs take part: the first waits, the second is turned away, another works in a
// sandbox of its own, and a third runs after the first has reported. Both ways of finding a place
// for the lock go through the same steps.
TEST_F(TraceboxNotices, ASecondTraceboxWhileOneWaitsSaysSoAndEnds)
{
    const struct {
        const char* name;
        std::optional<std::string> runtime;  // none: the test's own folder; empty: no XDG_RUNTIME_DIR
    } cases[] = {{"in XDG_RUNTIME_DIR", std::nullopt}, {"without XDG_RUNTIME_DIR", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(sandbox);
        tree.makeFolder("sandbox/Volumes");
        FakeNotificationService& desktop = service();
        QProcess& first = start(true, c.runtime);
        // The second is started only after this, so it is certain which of the two waits.
        ASSERT_TRUE(desktop.waitForPosted(1));
        EXPECT_EQ(desktop.posted()[0].summary, waitingSummary);
        // Only for the test's own runtime folder is the lock's place known to the test; without
        // XDG_RUNTIME_DIR just the effect is checked.
        if (!c.runtime) {
            const auto locks = tree.list("run");
            ASSERT_EQ(locks.size(), 1U) << "the lock lies in the runtime folder";
            EXPECT_TRUE(locks[0].starts_with("tracebox-") && locks[0].ends_with(".lock")) << locks[0];
        }

        QProcess& second = start(true, c.runtime);
        ASSERT_TRUE(ends(second));
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 0);
        EXPECT_EQ(second.readAllStandardError().toStdString(),
                  "tracebox: Tracebox is already waiting for an iPod; only the one started first writes the report\n");
        // The wait above was for the program's end, so both notifications must be there by now:
        // the first one's and the refusal.
        ASSERT_EQ(desktop.posted().size(), 2U);
        EXPECT_EQ(desktop.posted()[1].summary, "Tracebox is already waiting for an iPod");
        EXPECT_EQ(desktop.posted()[1].body, "Only one Tracebox waits at a time: the one started first writes the report "
                                            "when an iPod is connected.");
        EXPECT_TRUE(desktop.posted()[1].actions.isEmpty());

        // Tracebox in another sandbox writes into another folder: it does not wait for this one.
        TempTree other;
        // The player is there before the start, so this program reports at once instead of
        // waiting.
        other.write(samples::onPlayer("Other Pod", player::PlayerLayout::ControlFile::Database), database());
        // Kept off the bus for two reasons: its notification would upset the counts on `desktop`,
        // and without a service it ends without an answer.
        QProcess& elsewhere = start(false, c.runtime, other.path());
        ASSERT_TRUE(ends(elsewhere));
        EXPECT_EQ(elsewhere.exitCode(), 0) << elsewhere.readAllStandardError().toStdString();
        EXPECT_EQ(other.read("opened.log"), shownOnce);

        // The first goes on and reports; once it has, another may wait again.
        EXPECT_TRUE(stillRuns(first, 100));
        // Neither the program turned away nor the one in the other sandbox has written or shown
        // anything here.
        EXPECT_FALSE(fs::exists(sandboxPath("Tracebox")));
        EXPECT_EQ(opened(), "");
        addPlayer("Pod");
        ASSERT_TRUE(desktop.waitForPosted(3));
        EXPECT_EQ(desktop.posted()[2].summary, writtenSummary);
        // The first program is still running at this point, since its notification stands. The
        // lock therefore has to be released before that notification is posted, not at the
        // program's end.
        EXPECT_TRUE(tree.list("run").empty()) << "the lock is let go once the report is there";
        // It finds the player that is still in Volumes, writes a second report and shows the
        // folder. This is why the log has two lines at the end, one from each program.
        QProcess& third = start(false, c.runtime);
        ASSERT_TRUE(ends(third));
        EXPECT_EQ(third.exitCode(), 0);
        EXPECT_EQ(third.readAllStandardError().toStdString(), "");

        // Dismissing shows no folder, so it adds nothing to the log.
        desktop.dismiss(desktop.posted()[2].id);
        ASSERT_TRUE(ends(first));
        EXPECT_EQ(first.exitCode(), 0);
        EXPECT_EQ(first.readAllStandardError().toStdString(), "");
        EXPECT_EQ(opened(), shownOnce + shownOnce);
    }
}

// Each case starts with an obstacle and no player. The program has to name the obstacle and go on
// waiting; then `fix` clears it under the running program, a player arrives, and the report must
// succeed.
TEST_F(TraceboxNotices, AReportFolderThatCannotBeWrittenIsToldAtOnceAndTraceboxWaitsForTheFolderToBeMade)
{
    const QString makeFolder = QStringLiteral("sudo mkdir /Tracebox && sudo chown \"$USER\" /Tracebox");
    const QString inTheWay = QStringLiteral("A file or a link, not a folder, stands at /Tracebox. Move it out of the way, "
                                            "then make the folder yours once, in a terminal, and connect the iPod:\n")
                             + makeFolder;
    // The whole line with its line break, since it is compared with all that standard error held.
    const std::string inTheWayLine =
        "tracebox: a file or a link stands at /Tracebox, where the report folder goes; before the iPod is connected, move "
        "it out of the way and make the folder yours: sudo mkdir /Tracebox && sudo chown \"$USER\" /Tracebox\n";
    // The commands for a folder that exists but is not the user's alone; the notification and the
    // line on standard error must quote them alike.
    const std::string makeAlone = "sudo chown \"$USER\" /Tracebox && sudo chmod go-w /Tracebox";
    const QString notAlone =
        QStringLiteral("The folder is not yours to write into. Make it yours, in a terminal, then connect the iPod:\n")
        + QString::fromStdString(makeAlone);
    bool readOnly = false;
    // fs::remove takes away the file, or the link itself and not what it leads to, and does
    // nothing when nothing is there. It therefore serves every case in which the folder has to be
    // made new.
    const auto makeTheFolder = [&] {
        fs::remove(sandboxPath("Tracebox"));
        fs::create_directory(sandboxPath("Tracebox"));
    };
    const struct {
        const char* name;
        // Lays the sandbox out; the reason it cannot, empty when it did.
        std::function<std::string()> prepare;
        QString body;
        std::string line;  // on standard error
        // Runs while Tracebox is waiting. It also undoes what `prepare` did to permissions and
        // mounts, so the loop needs no cleanup of its own for a case that ran.
        std::function<void()> fix;  // what the user does then
    } cases[] = {
        // A folder that another user could plant files in is refused as one not the user's is.
        {"a root where no folder may be made",
         [&]() -> std::string {
             if (::geteuid() != 0) {
                 fs::permissions(sandbox, fs::perms::owner_read | fs::perms::owner_exec);
                 return {};
             }
             // Root may write anywhere: the sandbox becomes a read-only file system of its own, in
             // a mount table that only this test and its programs see.
             if (std::string why = MountNamespace::enterPrivate(); !why.empty())
                 return why;
             if (::mount(sandbox.c_str(), sandbox.c_str(), nullptr, MS_BIND, nullptr) != 0)
                 return std::string("cannot bind the sandbox: ") + std::strerror(errno);
             // Set between the two mount calls, so that a failed remount still gets the bind mount
             // taken off.
             readOnly = true;
             if (::mount(nullptr, sandbox.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
                 return std::string("cannot make the sandbox read-only: ") + std::strerror(errno);
             return {};
         },
         QStringLiteral("An ordinary user may not make a folder at the root of the file system. Make it yours once, in a "
                        "terminal, then connect the iPod:\n")
             + makeFolder,
         "tracebox: the report folder /Tracebox cannot be made by this user; before the iPod is connected, make it yours: "
         "sudo mkdir /Tracebox && sudo chown \"$USER\" /Tracebox\n",
         [&] {
             // The program was started from this process and shares its mount table, so it sees
             // the sandbox become writable. MNT_DETACH works even while the program has something
             // open in there.
             if (readOnly)
                 ::umount2(sandbox.c_str(), MNT_DETACH);
             readOnly = false;
             fs::permissions(sandbox, fs::perms::owner_all);
             makeTheFolder();
         }},
        {"a folder not the user's",
         [&]() -> std::string {
             if (::geteuid() == 0)
                 return "root writes regardless of permissions";
             fs::create_directory(sandboxPath("Tracebox"));
             // Reading is allowed and writing is not: the folder is there but cannot take the
             // report.
             fs::permissions(sandboxPath("Tracebox"), fs::perms::owner_read | fs::perms::owner_exec);
             return {};
         },
         QStringLiteral("The folder is not yours to write into. Make it yours, in a terminal, then connect the iPod:\n"
                        "sudo chown \"$USER\" /Tracebox && sudo chmod go-w /Tracebox"),
         "tracebox: the report folder /Tracebox cannot be written by this user; before the iPod is connected, make it "
         "yours: sudo chown \"$USER\" /Tracebox && sudo chmod go-w /Tracebox\n",
         [&] { fs::permissions(sandboxPath("Tracebox"), fs::perms::owner_all); }},
        {"a folder of the user's that others may write",
         [&] {
             fs::create_directory(sandboxPath("Tracebox"));
             // Mode 0777, set afterwards because the umask limits the mode of a new folder. The
             // user could write here, but so could everyone else, and that is reason enough to
             // refuse it.
             fs::permissions(sandboxPath("Tracebox"), fs::perms::all);
             return std::string();
         },
         notAlone,
         "tracebox: the report folder /Tracebox is not this user's alone (other users may write into it), so the report "
         "is not written there; before the iPod is connected, make it yours: " + makeAlone + "\n",
         [&] { fs::permissions(sandboxPath("Tracebox"), fs::perms::owner_all); }},
        {"a folder of another user open to all, as /tmp is",
         [&]() -> std::string {
             // Only root can give a folder to another user, so an ordinary user skips this case.
             if (::geteuid() != 0)
                 return "giving a folder away needs root";
             fs::create_directory(sandboxPath("Tracebox"));
             // An owner other than root, who runs this case, is what matters here.
             if (::chown(sandboxPath("Tracebox").c_str(), 65534, 65534) != 0)
                 return std::string("cannot give the folder away: ") + std::strerror(errno);
             // Mode 1777. Root could write here regardless of it, so the refusal has to come from
             // looking at the owner and not from trying to write.
             fs::permissions(sandboxPath("Tracebox"), fs::perms::all | fs::perms::sticky_bit);
             return {};
         },
         notAlone,
         "tracebox: the report folder /Tracebox is not this user's alone (another user owns it), so the report is not "
         "written there; before the iPod is connected, make it yours: " + makeAlone + "\n",
         [&] {
             // What the two commands do.
             (void)::chown(sandboxPath("Tracebox").c_str(), ::geteuid(), static_cast<gid_t>(-1));
             // Clears only the two write bits, as "chmod go-w" does: 1777 becomes 1755, with the
             // sticky bit kept.
             fs::permissions(sandboxPath("Tracebox"), fs::perms::group_write | fs::perms::others_write, fs::perm_options::remove);
         }},
        {"a file where the folder would be",
         [&] {
             testing_support::writeFile(sandboxPath("Tracebox"), "");
             return std::string();
         },
         inTheWay, inTheWayLine, makeTheFolder},
        {"a link to a folder where the folder would be",
         [&] {
             // The target exists, so following the link would find a folder fit for writing; the
             // program has to look at the link itself.
             fs::create_symlink(tree / "elsewhere", sandboxPath("Tracebox"));
             return std::string();
         },
         inTheWay, inTheWayLine, makeTheFolder},
    };
    // Made before the first case, so that the link in the last one leads to a real folder.
    tree.makeFolder("elsewhere");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(sandbox);
        tree.makeFolder("sandbox/Volumes");
        // A skipped case does not reach its `fix`, so the mount and the permissions are put back
        // here before the next one.
        if (const std::string why = c.prepare(); !why.empty()) {
            std::printf("skipped \"%s\": %s\n", c.name, why.c_str());
            if (readOnly)
                ::umount2(sandbox.c_str(), MNT_DETACH);
            readOnly = false;
            fs::permissions(sandbox, fs::perms::owner_all);
            continue;
        }
        FakeNotificationService& desktop = service();
        QProcess& tracebox = start();
        // The results are kept and asserted only after `fix`. An ASSERT that failed earlier would
        // leave the test with the sandbox still closed.
        const bool posted = desktop.waitForPosted(1);
        // Read before the fix, while the obstacle is still there. This empties the stream, so the
        // comparison with "" at the end proves that the line came once.
        const std::string told = standardErrorLines(tracebox, 1);
        c.fix();
        ASSERT_TRUE(posted);
        const Posted waiting = desktop.posted()[0];
        EXPECT_EQ(waiting.summary, QStringLiteral("Tracebox is waiting, but cannot write into the folder /Tracebox yet"));
        EXPECT_EQ(waiting.body, c.body);
        EXPECT_EQ(waiting.hints.value("urgency").toInt(), 2) << "it stays until the user has read it";
        EXPECT_EQ(told, c.line);
        EXPECT_FALSE(fs::exists(sandboxPath("opened.log"))) << "no folder is shown before the report";

        // Made now, the folder takes the report as if it had always been there.
        addPlayer("Pod");
        ASSERT_TRUE(desktop.waitForPosted(2));
        EXPECT_EQ(desktop.posted()[1].summary, writtenSummary);
        // The report takes the place of the warning, which would otherwise stay on the screen
        // after it had been settled.
        EXPECT_EQ(desktop.posted()[1].replaces, waiting.id);
        desktop.dismiss(desktop.posted()[1].id);
        ASSERT_TRUE(ends(tracebox));
        EXPECT_EQ(tracebox.exitCode(), 0);
        EXPECT_EQ(tracebox.readAllStandardError().toStdString(), "") << "the folder was told once";
        EXPECT_EQ(plistAsJson(sandboxPath("Tracebox/DebugList")), fullLog);
        EXPECT_EQ(opened(), shownOnce);
        EXPECT_TRUE(tree.list("elsewhere").empty()) << "nothing is written through the link";
    }
}

// Where the lock cannot be kept the program still waits, and it says that a second one is not held
// back. No player arrives in these cases, so the sandbox stays as it was and need not be cleared
// between them.
TEST_F(TraceboxNotices, WithoutAFolderFitForTheLockItSaysSoOnceAndASecondOneWaitsToo)
{
    const std::string open = tree / "open-run";
    const std::string missing = tree / "missing-run";
    const std::string others = tree / "others-run";
    const struct {
        const char* name;
        std::string runtime;
        std::function<std::string()> prepare;  // the reason it cannot, empty when it did
        // The reason alone. It has to appear word for word both in the notification's body and on
        // standard error.
        std::string failure;
    } cases[] = {
        {"a runtime folder open to others", open,
         [&] {
             tree.makeFolder("open-run");
             // Mode 0777 on a folder that is the user's own: the permissions alone make it unfit.
             fs::permissions(open, fs::perms::all);
             return std::string();
         },
         "folder " + open + " is open to other users"},
        {"a runtime folder of another user", others,
         [&]() -> std::string {
             if (::geteuid() != 0)
                 return "giving a folder away needs root";
             tree.makeFolder("others-run");
             // Mode 0700, so that only the owner is wrong and the message has to name that reason.
             fs::permissions(others, fs::perms::owner_all);
             if (::chown(others.c_str(), 65534, 65534) != 0)
                 return std::string("cannot give the folder away: ") + std::strerror(errno);
             return {};
         },
         "folder " + others + " belongs to another user"},
        {"no runtime folder there", missing, [] { return std::string(); },
         "open folder " + missing + ": No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (const std::string why = c.prepare(); !why.empty()) {
            std::printf("skipped \"%s\": %s\n", c.name, why.c_str());
            continue;
        }
        FakeNotificationService& desktop = service();
        QProcess& first = start(true, c.runtime);
        ASSERT_TRUE(desktop.waitForPosted(1));
        EXPECT_EQ(desktop.posted()[0].summary, waitingSummary);
        // The usual text stays, and the remark with its reason follows on lines of its own.
        EXPECT_EQ(desktop.posted()[0].body,
                  waitingBody + "\nNothing keeps a second Tracebox from waiting beside this one:\n"
                      + QString::fromStdString(c.failure));
        // Without the lock a second one is not turned away: it waits too, and says the same.
        QProcess& second = start(true, c.runtime);
        ASSERT_TRUE(desktop.waitForPosted(2));
        EXPECT_EQ(desktop.posted()[1].summary, waitingSummary);
        const std::string line = "tracebox: nothing keeps a second Tracebox from waiting beside this one: " + c.failure + "\n";
        // Read from both programs: each has to give the same line for itself, the one that came
        // second too.
        EXPECT_EQ(standardErrorLines(second, 1), line);
        EXPECT_EQ(standardErrorLines(first, 1), line);
        // No player will come to let them end, so they are killed. What is left in the stream is
        // read only after that, so that a line repeated while they waited would be seen.
        for (QProcess* process : {&first, &second}) {
            process->kill();
            process->waitForFinished(2000);
            EXPECT_EQ(process->readAllStandardError().toStdString(), "") << "said once";
        }
        EXPECT_FALSE(fs::exists(sandboxPath("Tracebox")));
    }
}

TEST_F(TraceboxNotices, AnEarlierReportGoesIntoAFolderOfItsOwnAndTheNotificationSaysWhere)
{
    // 2026-12-18 14:03:30 in the zone of the program, an hour east of Greenwich.
    const std::time_t earlierLog = 1797599010;
    // Taken from the time of the earlier DebugList. It was changed at 13:03:30 in Greenwich, which
    // is 14:03:30 in the program's zone and gives "14.03": a full stop for the colon, and no
    // seconds.
    const std::string folder = "Earlier report 2026-12-18 14.03";
    const struct {
        const char* name;
        std::function<std::string()> prepare;  // the reason it cannot, empty when it did
        QString body;
        std::string standardError;
        // Names that stay at the top of the report folder because they could not be moved; the
        // loop adds them to the list it expects.
        std::vector<std::string> left;  // beside the report
    } cases[] = {
        {"all of it moved", [] { return std::string(); },
         QStringLiteral("The report on “Pod” is in the folder /Tracebox.\nThe earlier report is now in the folder “%1” "
                        "inside it.")
             .arg(QString::fromStdString(folder)),
         "", {}},
        {"a folder of it that cannot be moved",
         [&]() -> std::string {
             if (::geteuid() == 0)
                 return "root moves a folder whatever its permissions";
             tree.makeFolder("sandbox/Tracebox/notes");
             // Moving a folder into another one changes its ".." entry, which needs write
             // permission on the folder itself. Without it the rename fails for "notes" while the
             // files beside it can still be moved.
             fs::permissions(sandboxPath("Tracebox/notes"), fs::perms::owner_read | fs::perms::owner_exec);
             return {};
         },
         QStringLiteral("The report on “Pod” is in the folder /Tracebox.\nThe earlier report is now in the folder “%1” "
                        "inside it.\nfiles of an earlier report stay beside this one in /Tracebox: rename to /Tracebox/%1/"
                        "notes: Permission denied")
             .arg(QString::fromStdString(folder)),
         "tracebox: files of an earlier report stay beside this one in /Tracebox: rename to /Tracebox/" + folder
             + "/notes: Permission denied\n",
         {"notes"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(sandbox);
        tree.makeFolder("sandbox/Volumes");
        // The contents differ from anything the program writes, so the checks below can tell the
        // earlier files from the new ones of the same name.
        tree.write("sandbox/Tracebox/iPodDB", "another player's database");
        tree.write("sandbox/Tracebox/DebugList", "the earlier log");
        // Access time and modification time, both set to the same moment: the folder's name must
        // come from the file and not from the clock.
        const timespec times[2] = {{earlierLog, 0}, {earlierLog, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, sandboxPath("Tracebox/DebugList").c_str(), times, 0), 0);
        if (const std::string why = c.prepare(); !why.empty()) {
            std::printf("skipped \"%s\": %s\n", c.name, why.c_str());
            continue;
        }
        addPlayer("Pod");
        FakeNotificationService& desktop = service();
        // Copied into a string, because the pointer from getenv may no longer hold once setenv has
        // changed the variable. No value means that TZ was not set and has to be removed again.
        const std::optional<std::string> zone = std::getenv("TZ") ? std::optional<std::string>(std::getenv("TZ")) : std::nullopt;
        ::setenv("TZ", "CET-1", 1);  // inherited by the program
        // The program's environment is taken from this process inside start(), so TZ has to be set
        // before the call and can be put back right after it. In "CET-1" the minus sign means east
        // of Greenwich.
        QProcess& tracebox = start();
        if (zone)
            ::setenv("TZ", zone->c_str(), 1);
        else
            ::unsetenv("TZ");
        ASSERT_TRUE(desktop.waitForPosted(1));
        EXPECT_EQ(desktop.posted()[0].summary, writtenSummary);
        EXPECT_EQ(desktop.posted()[0].body, c.body);
        desktop.dismiss(desktop.posted()[0].id);
        ASSERT_TRUE(ends(tracebox));
        EXPECT_EQ(tracebox.exitCode(), 0);
        // The exit code is 0 in both cases: files that could not be moved are mentioned, but the
        // new report is still a success.
        EXPECT_EQ(tracebox.readAllStandardError().toStdString(), c.standardError);
        // The earlier files arrive in their folder with their contents unchanged.
        EXPECT_EQ(testing_support::readFile(sandboxPath("Tracebox/" + folder + "/iPodDB")), "another player's database");
        EXPECT_EQ(testing_support::readFile(sandboxPath("Tracebox/" + folder + "/DebugList")), "the earlier log");
        EXPECT_EQ(plistAsJson(sandboxPath("Tracebox/DebugList")), fullLog);
        EXPECT_EQ(testing_support::readFile(sandboxPath("Tracebox/iPodDB")), database()) << "this player's own";
        std::vector<std::string> expected = {"Checks", "DebugList", "Device", folder, "Playlist", "Songs", "Summary", "iPodDB", "volumes"};
        expected.insert(expected.end(), c.left.begin(), c.left.end());
        // Sorted after the leftovers were appended, since the folder's listing is compared in
        // order and "notes" belongs between "iPodDB" and "volumes".
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(tree.list("sandbox/Tracebox"), expected);
        // Gives the write permission back before the sandbox is cleared.
        if (fs::exists(sandboxPath("Tracebox/notes")))
            fs::permissions(sandboxPath("Tracebox/notes"), fs::perms::owner_all);
    }
}

} // namespace
} // namespace diagnostic
