// SPDX-License-Identifier: GPL-3.0-or-later
// Tracebox in the user's language: the real program in a sandbox, against a notification
// service of the test's own, with a German and with an unknown locale; its standard error is for
// logs and stays English, byte for byte, in every language.
#include "DatabaseWriter.h"
#include "FakeNotificationService.h"
#include "PlayerLayout.h"
#include "PrivateBus.h"
#include "TempTree.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#ifndef TRACEBOX_BINARY
#error "TRACEBOX_BINARY must name the program"
#endif

namespace diagnostic {
namespace {

namespace fs = std::filesystem;
using testing_support::FakeNotificationService;
using testing_support::PrivateBus;
using testing_support::TempTree;

// The bytes of a database with one track and a master playlist named "Pod". The playlist is made
// from database.tracks, so the track has to be pushed first.
std::string database()
{
    dbwriter::Database database;
    dbwriter::Track track;
    track.identifier = 5;
    track.strings = {{1, "Song"}};
    database.tracks.push_back(track);
    database.playlists = {dbwriter::DatabaseWriter::masterPlaylist("Pod", database.tracks)};
    return dbwriter::DatabaseWriter::write(database);
}

// What one run of Tracebox told: its notifications' summaries and bodies, the labels of their
// actions, and its standard error.
struct Told {
    // In the order posted, with the same index as bodies. A full run gives four: 0 waiting, 1 the
    // second Tracebox turned away, 2 the report written, 3 the folder that could not be made.
    QStringList summaries;
    QStringList bodies;
    // Labels only, without their keys, from all notifications in one flat list. Only the report's
    // notification offers actions, two of them, so a full run gives two entries.
    QStringList actionLabels;
    // Put together in a fixed order: the second Tracebox, the first one, then the failing run. Two
    // runs can therefore be compared as whole strings.
    std::string standardError;
};

// Each run of the program gets a sandbox, a private bus and a runtime folder from here; the tests
// differ only in the locale variables they pass.
class TraceboxLanguage : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping in SetUp also keeps the test's body from running, so no test has to ask again
        // whether there is a bus.
        if (!bus.failure().empty())
            GTEST_SKIP() << bus.failure();
        fs::create_directories(tree / "run");
        // Mode 0700, because the program refuses to put its lock into a runtime folder open to
        // others. It would say so in the notification and on standard error, and the texts
        // compared here would differ.
        fs::permissions(tree / "run", fs::perms::owner_all);
    }

    QProcessEnvironment environment(const QString& lang, const QString& language) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("SANDBOX_ROOT", QString::fromStdString(tree / "sandbox"));
        environment.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
        environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(tree / "run"));
        environment.insert("LANG", lang);
        // LC_ALL and LC_MESSAGES outrank LANG. Left over from the caller's shell, they would
        // choose the language in place of the test.
        environment.remove("LC_ALL");
        environment.remove("LC_MESSAGES");
        // An empty `language` means no LANGUAGE at all, so that an inherited one cannot override
        // `lang`.
        if (language.isEmpty())
            environment.remove("LANGUAGE");
        else
            environment.insert("LANGUAGE", language);
        return environment;
    }

    // Tracebox waits, a player arrives, the report is written and the notification answered;
    // then once more with a file where the report folder would be, which fails; and a second
    // Tracebox while one waits.
    Told run(const QString& lang, const QString& language = {})
    {
        // This method returns a value, so it can only use EXPECT: ASSERT needs a void function.
        // After a failed step the run goes on, and later steps must cope with missing
        // notifications.
        Told told;
        const auto take = [&](FakeNotificationService& desktop) {
            for (const FakeNotificationService::Posted& posted : desktop.posted()) {
                told.summaries << posted.summary;
                told.bodies << posted.body;
                // A notification's actions alternate key and label: with four entries the labels
                // are at 1 and 3.
                for (int index = 1; index < posted.actions.size(); index += 2)
                    told.actionLabels << posted.actions[index];
            }
        };
        const auto start = [&](QProcess& process) {
            process.setProcessEnvironment(environment(lang, language));
            process.start(TRACEBOX_BINARY, {});
            EXPECT_TRUE(process.waitForStarted());
        };
        // QProcess changes its state only while Qt handles events, and the notification service
        // lives in this same process; hence runUntil instead of a plain loop.
        const auto ends = [](QProcess& process) {
            return FakeNotificationService::runUntil([&] { return process.state() == QProcess::NotRunning; });
        };

        // A test calls run several times, and each run leaves a player and a file named Tracebox
        // behind. Without clearing them the next run would report at once instead of waiting.
        fs::remove_all(tree / "sandbox");
        fs::create_directories(tree / "sandbox/Volumes");
        {
            // The block ends this service's life before the second half makes another one on the
            // same bus.
            FakeNotificationService desktop(bus.connection(), {QStringLiteral("actions"), QStringLiteral("body")});
            EXPECT_TRUE(desktop.registered());
            QProcess tracebox;
            start(tracebox);
            EXPECT_TRUE(desktop.waitForPosted(1));
            // Started only after the first has posted that it waits. Started together, either of
            // them could be the one turned away.
            QProcess second;
            start(second);
            EXPECT_TRUE(ends(second));
            told.standardError += second.readAllStandardError().toStdString();
            EXPECT_TRUE(desktop.waitForPosted(2));
            // The player is written beside the sandbox and renamed into Volumes as a whole, so the
            // waiting program cannot find a folder without its database.
            tree.write("staging/" + player::PlayerLayout::pathOf(player::PlayerLayout::ControlFile::Database), database());
            fs::rename(tree / "staging", tree / "sandbox/Volumes/Pod");
            EXPECT_TRUE(desktop.waitForPosted(3));
            take(desktop);
            // The program stays while the report's notification stands, so dismissing the last one
            // posted lets it end. The check for an empty list is needed because a failed EXPECT
            // above does not stop the run.
            if (!desktop.posted().empty())
                desktop.dismiss(desktop.posted().back().id);
            EXPECT_TRUE(ends(tracebox));
            told.standardError += tracebox.readAllStandardError().toStdString();
        }
        // The player stays in Volumes while a file takes the place of the report folder. The next
        // Tracebox therefore does not wait: it tries to report at once and fails, which gives the
        // fourth notification.
        fs::remove_all(tree / "sandbox/Tracebox");
        tree.write("sandbox/Tracebox", "");
        {
            FakeNotificationService desktop(bus.connection(), {QStringLiteral("actions"), QStringLiteral("body")});
            QProcess tracebox;
            start(tracebox);
            EXPECT_TRUE(ends(tracebox));
            take(desktop);
            told.standardError += tracebox.readAllStandardError().toStdString();
        }
        return told;
    }

    // Declared before the bus, which is built from its path. Members go in reverse order, so the
    // bus is gone before the folder is.
    TempTree tree;
    PrivateBus bus{tree.path()};
};

TEST_F(TraceboxLanguage, AGermanLocaleGivesGermanNotificationsAndTheSameLog)
{
    const Told english = run(QStringLiteral("C.UTF-8"));
    // Both variables are set here, while the third run sets LANG alone; the two must give the same
    // summaries.
    const Told german = run(QStringLiteral("de_DE.UTF-8"), QStringLiteral("de_DE:de"));
    const Told germanWithoutLanguage = run(QStringLiteral("de_DE.UTF-8"));
    EXPECT_EQ(german.summaries, (QStringList{"Tracebox wartet auf einen iPod", "Tracebox wartet bereits auf einen iPod",
                                             "Tracebox hat den Bericht geschrieben",
                                             "Tracebox konnte den Ordner /Tracebox nicht anlegen"}));
    // ASSERT, because the lines below index into the list.
    ASSERT_EQ(german.bodies.size(), 4);
    EXPECT_EQ(german.bodies[0], "Schließen Sie den iPod an. Tracebox schreibt dann seinen Bericht in den Ordner /Tracebox "
                                "und zeigt den Ordner.");
    EXPECT_EQ(german.bodies[2], "Der Bericht über „Pod“ liegt im Ordner /Tracebox.");
    // Only the end is compared: in this body the failure's own message comes before the advice.
    EXPECT_TRUE(german.bodies[3].endsWith("Räumen Sie sie beiseite, legen Sie den Ordner dann einmal in einem Terminal als "
                                          "Ihren an und starten Sie Tracebox erneut:\n"
                                          "sudo mkdir /Tracebox && sudo chown \"$USER\" /Tracebox"))
        << german.bodies[3].toStdString();
    EXPECT_EQ(german.actionLabels, (QStringList{"Ordner zeigen", "Ordner zeigen"}));
    EXPECT_EQ(germanWithoutLanguage.summaries, german.summaries) << "LANG alone chooses the language";

    EXPECT_EQ(english.summaries, (QStringList{"Tracebox is waiting for an iPod", "Tracebox is already waiting for an iPod",
                                              "Tracebox has written the report",
                                              "Tracebox could not make the folder /Tracebox"}));
    EXPECT_EQ(english.actionLabels, (QStringList{"Show the folder", "Show the folder"}));
    // Standard error is the log: English, and the same bytes, in every language.
    EXPECT_NE(english.standardError.find("tracebox: Tracebox is already waiting for an iPod; only the one started first "
                                         "writes the report\n"),
              std::string::npos)
        << english.standardError;
    EXPECT_EQ(german.standardError, english.standardError);
}

// A language without a catalogue speaks English, as does the "C" locale: today's texts exactly.
TEST_F(TraceboxLanguage, AnUnknownLocaleGivesTodaysTexts)
{
    const Told english = run(QStringLiteral("C.UTF-8"));
    // One invented language and two real ones; each must match the run with "C.UTF-8" in every
    // text.
    for (const char* lang : {"xx_YY.UTF-8", "en_GB.UTF-8", "ja_JP.UTF-8"}) {
        SCOPED_TRACE(lang);
        const Told told = run(QString::fromLatin1(lang));
        EXPECT_EQ(told.summaries, english.summaries);
        EXPECT_EQ(told.bodies, english.bodies);
        EXPECT_EQ(told.actionLabels, english.actionLabels);
        EXPECT_EQ(told.standardError, english.standardError);
    }
    ASSERT_EQ(english.bodies.size(), 4);
    EXPECT_EQ(english.bodies[0].toStdString(),
              "Connect the iPod. Tracebox then writes its report into the folder /Tracebox and shows the folder.");
}

// What to do about the report folder, told while Tracebox waits: German, with the commands as they are.
TEST_F(TraceboxLanguage, TheFolderToldWhileWaitingIsGermanToo)
{
    fs::remove_all(tree / "sandbox");
    fs::create_directories(tree / "sandbox/Volumes");
    // A file stands where the folder goes and no player is there, so the program tells of the
    // obstacle while it waits. In run() the same obstacle shows only once a player is being
    // reported.
    tree.write("sandbox/Tracebox", "");
    FakeNotificationService desktop(bus.connection(), {QStringLiteral("actions"), QStringLiteral("body")});
    ASSERT_TRUE(desktop.registered());
    QProcess tracebox;
    tracebox.setProcessEnvironment(environment(QStringLiteral("de_DE.UTF-8"), {}));
    tracebox.start(TRACEBOX_BINARY, {});
    ASSERT_TRUE(tracebox.waitForStarted());
    // The result is kept and asserted after the process has been ended, so that a failure does not
    // leave the test with Tracebox still running.
    const bool posted = desktop.waitForPosted(1);
    tracebox.kill();
    tracebox.waitForFinished(2000);
    ASSERT_TRUE(posted);
    EXPECT_EQ(desktop.posted()[0].summary, "Tracebox wartet, kann aber noch nicht in den Ordner /Tracebox schreiben");
    EXPECT_EQ(desktop.posted()[0].body,
              "An der Stelle /Tracebox steht eine Datei oder eine Verknüpfung, kein Ordner. Räumen Sie sie beiseite, legen "
              "Sie den Ordner dann einmal in einem Terminal als Ihren an und schließen Sie den iPod an:\n"
              "sudo mkdir /Tracebox && sudo chown \"$USER\" /Tracebox");
}

} // namespace
} // namespace diagnostic
