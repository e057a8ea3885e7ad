// SPDX-License-Identifier: GPL-3.0-or-later
// The tracebox program itself, started as a user starts it: in a sandbox, and on this machine's
// own mounts when the test may mount a volume.
#include "CompressedDatabaseWriter.h"
#include "DatabaseWriter.h"
#include "MachineReportFolder.h"
#include "MountPoint.h"
#include "PlistReader.h"
#include "Sandbox.h"
#include "SmallLibrary.h"
#include "TraceboxRunner.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>

namespace diagnostic {
namespace {

namespace fs = std::filesystem;
using player::PlayerLayout;
using Control = player::PlayerLayout::ControlFile;
using samples::onPlayer;
using testing_support::MachineReportFolder;
using testing_support::MountPoint;
using testing_support::plistAsJson;
using testing_support::TempTree;
using testing_support::TraceboxRunner;

// Runs tracebox as a child process on made-up players and judges it from outside, by its exit
// status, its standard error and the files it leaves in the report folder. In the sandbox tests a
// temporary tree stands in for the machine: SANDBOX_ROOT names it, players lie under Volumes, the
// report lands in Tracebox, and opened.log records the folder being shown. The tests on real
// mounts need root and are skipped otherwise. fullLog is the DebugList of a run that got to its
// end; a run that fails on the database leaves just the first two or three of these entries, which
// tells how far it came.
const char* const fullLog =
    "[\"passed volumes\", \"passed database\", \"passed database init\", \"songs passed\", \"playlist passed\", \"device passed\", \"checks passed\"]";

// Starts tracebox with `environment` added to the offscreen platform.
std::unique_ptr<QProcess> startTracebox(const QProcessEnvironment& environment)
{
    // A QProcess can be neither copied nor moved, so it lives on the heap and the caller takes
    // ownership. Destroying it kills a program that is still running, so a test that leaves early
    // through an ASSERT leaves no tracebox behind.
    auto process = std::make_unique<QProcess>();
    TraceboxRunner::start(*process, environment);
    return process;
}

// Checks both halves of the wait: with an empty Volumes folder the program neither quits nor
// writes anything, and a player that turns up later is reported without a restart.
TEST(TraceboxProgram, SleepsUntilAPlayerIsMountedThenReportsAndQuits)
{
    TempTree tree;
    tree.makeFolder("Volumes");
    QProcessEnvironment environment;
    environment.insert("SANDBOX_ROOT", QString::fromStdString(tree.path()));
    auto process = startTracebox(environment);
    // The false result stands for the time running out with the program still asleep. The missing
    // Tracebox folder on the next line shows that it has not begun a report either.
    EXPECT_FALSE(process->waitForFinished(700)) << "quit without a player";
    EXPECT_FALSE(tree.exists("Tracebox"));

    // The volume is made elsewhere and moved in whole, as a mount appears.
    tree.makeFolder("staging/" + std::string(PlayerLayout::databaseFolder));
    tree.write("staging/" + PlayerLayout::pathOf(Control::Database), dbwriter::DatabaseWriter::write(diagnostic::samples::twoSongs()));
    // A rename within one file system is a single step, so tracebox sees either no player or the
    // whole one. Writing the database straight into Volumes could wake it on a half-written file.
    fs::rename(tree / "staging", tree / "Volumes/Sandbox Pod");
    ASSERT_TRUE(process->waitForFinished(10000));
    EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process->exitCode(), 0) << process->readAllStandardError().toStdString();
    EXPECT_EQ(plistAsJson(tree / "Tracebox/DebugList"), fullLog);
    EXPECT_EQ(plistAsJson(tree / "Tracebox/Songs"),
              "[{\"identifier\": 5, \"l\": 0, \"lp\": 0, \"pc\": 0, \"s\": 0, \"t\": \"Song 5\"}, "
              "{\"identifier\": 6, \"l\": 0, \"lp\": 0, \"pc\": 0, \"s\": 0, \"t\": \"Song 6\"}]");
    // One line means the folder was shown exactly once for the one report.
    EXPECT_EQ(tree.read("opened.log"), "Finder\t/Tracebox\n");
}

TEST(TraceboxProgram, DamagedDatabaseEndsWithAMessageAndAFailureStatus)
{
    TempTree tree;
    dbwriter::Database database = diagnostic::samples::twoSongs();
    // Only the header of the first track is spoiled, so the database can still be opened. The log
    // therefore reaches "passed database init" and stops before "songs passed", and the message
    // speaks of the tracks rather than the whole database.
    database.tracks[0].headerLength = 20;
    tree.write(onPlayer("Pod", Control::Database), dbwriter::DatabaseWriter::write(database));
    QProcessEnvironment environment;
    environment.insert("SANDBOX_ROOT", QString::fromStdString(tree.path()));
    auto process = startTracebox(environment);
    ASSERT_TRUE(process->waitForFinished(10000));
    EXPECT_NE(process->exitCode(), 0);
    const std::string message = process->readAllStandardError().toStdString();
    EXPECT_NE(message.find("Bad File Format while reading the tracks of \"Pod\""), std::string::npos) << message;
    EXPECT_EQ(plistAsJson(tree / "Tracebox/DebugList"), "[\"passed volumes\", \"passed database\", \"passed database init\"]");
}

// Runs tracebox once in the sandbox `tree` and waits for its end.
std::unique_ptr<QProcess> reportInSandbox(const TempTree& tree)
{
    QProcessEnvironment environment;
    environment.insert("SANDBOX_ROOT", QString::fromStdString(tree.path()));
    auto process = startTracebox(environment);
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and so do not
    // compile in a function that returns one. After a timeout the caller still gets the process,
    // possibly running, and its own checks go on.
    EXPECT_TRUE(process->waitForFinished(20000));
    return process;
}

// Runs tracebox once on a player "Nano" that keeps only `compressed` and waits for its end.
std::unique_ptr<QProcess> reportOnCompressed(const TempTree& tree, const std::string& compressed)
{
    tree.write(onPlayer("Nano", Control::CompressedDatabase), compressed);
    return reportInSandbox(tree);
}

// The report must be the same as for a plain database with these two songs; only the copy kept
// beside it differs. That copy is the compressed file byte for byte under the name iPodCDB, and no
// inflated iPodDB may appear.
TEST(TraceboxProgram, PlayerWithOnlyACompressedDatabaseIsReported)
{
    TempTree tree;
    const std::string compressed = dbwriter::CompressedDatabaseWriter::write(diagnostic::samples::twoSongs());
    auto process = reportOnCompressed(tree, compressed);
    EXPECT_EQ(process->exitCode(), 0) << process->readAllStandardError().toStdString();
    EXPECT_EQ(plistAsJson(tree / "Tracebox/DebugList"), fullLog);
    EXPECT_EQ(plistAsJson(tree / "Tracebox/Songs"),
              "[{\"identifier\": 5, \"l\": 0, \"lp\": 0, \"pc\": 0, \"s\": 0, \"t\": \"Song 5\"}, "
              "{\"identifier\": 6, \"l\": 0, \"lp\": 0, \"pc\": 0, \"s\": 0, \"t\": \"Song 6\"}]");
    EXPECT_EQ(plistAsJson(tree / "Tracebox/Playlist"), "[{\"listindex\": 1, \"name\": \"Pod\", \"songs\": [5, 6], \"type\": 1}]");
    EXPECT_EQ(tree.read("Tracebox/iPodCDB"), compressed);
    EXPECT_FALSE(tree.exists("Tracebox/iPodDB"));
}

TEST(TraceboxProgram, DamagedCompressedDatabaseEndsWithAMessageAndAFailureStatus)
{
    const std::string good = dbwriter::CompressedDatabaseWriter::write(diagnostic::samples::twoSongs());
    std::string failedCheck = good;
    // Flipping one bit changes the byte whatever its value was. A zlib stream ends with its
    // Adler-32 checksum, so here the data itself still inflates and only the comparison at the
    // very end can find the damage.
    failedCheck.back() = static_cast<char>(failedCheck.back() ^ 0x40);
    std::string notZlib = good;
    // The low four bits of that byte are the method, and deflate is 8. 'Z' is 0x5A, whose low four
    // bits are 10, so the stream is refused at its start.
    notZlib[0x68] = 'Z';  // the stream's first byte names its method
    // A megabyte of zeros after the header deflates to about a kilobyte: far past the cap.
    const std::string bomb = dbwriter::CompressedDatabaseWriter::compress(good.substr(0, 0x68) + std::string(1 << 20, '\0'));
    // Cutting ten bytes takes the four of the checksum and the last six of the deflated data, so
    // this stream ends too early, whereas "failed check" keeps its full length. The four cases
    // fail at different points of the inflating but must all give the same message.
    const std::pair<const char*, std::string> cases[] = {
        {"cut short", good.substr(0, good.size() - 10)}, {"failed check", failedCheck}, {"not zlib", notZlib}, {"bomb", bomb}};
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        // A fresh tree for every case: the log, the copy and opened.log of one run would otherwise
        // be found by the next.
        TempTree tree;
        auto process = reportOnCompressed(tree, bytes);
        EXPECT_NE(process->exitCode(), 0);
        const std::string message = process->readAllStandardError().toStdString();
        EXPECT_NE(message.find("Bad File Format while reading the database of \"Nano\""), std::string::npos) << message;
        // One entry fewer than with a damaged track in a plain database: the contents never became
        // readable, so "passed database init" is not reached.
        EXPECT_EQ(plistAsJson(tree / "Tracebox/DebugList"), "[\"passed volumes\", \"passed database\"]");
        // The copy is kept even though the database could not be read, with its damage unchanged,
        // and the folder is still shown to the user.
        EXPECT_EQ(tree.read("Tracebox/iPodCDB"), bytes);
        EXPECT_EQ(tree.read("opened.log"), "Finder\t/Tracebox\n");
    }
}

// Compares the whole line, where the tests above look for a part of it. The part named and the
// last log entry must agree: damage in a track comes after "passed database init", a cut stream
// already after "passed database".
TEST(TraceboxProgram, TheMessageNamesThePartOfTheDatabaseTheFailureCutShortAndTheLastLogEntry)
{
    dbwriter::Database damagedTrack = diagnostic::samples::twoSongs();
    damagedTrack.tracks[1].headerLength = 20;
    const std::string compressed = dbwriter::CompressedDatabaseWriter::write(diagnostic::samples::twoSongs());
    const struct {
        const char* file;
        std::string bytes;
        const char* line;
    } cases[] = {
        {"iTunesDB", dbwriter::DatabaseWriter::write(damagedTrack),
         "tracebox: Bad File Format while reading the tracks of \"Pod\"; the log ends with \"passed database init\"\n"},
        {"iTunesCDB", compressed.substr(0, compressed.size() - 10),
         "tracebox: Bad File Format while reading the database of \"Pod\"; the log ends with \"passed database\"\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        TempTree tree;
        tree.write(onPlayer("Pod", std::string(PlayerLayout::databaseFolder) + "/" + c.file), c.bytes);
        const auto process = reportInSandbox(tree);
        // Status 2 stands for a database that could not be read. A report folder that could not be
        // written gives 1, as the test of the messages below expects.
        EXPECT_EQ(process->exitCode(), 2);
        const std::string message = process->readAllStandardError().toStdString();
        EXPECT_NE(message.find(c.line), std::string::npos) << message;
    }
}

TEST(TraceboxProgram, ADatabaseBehindALinkOutOfThePlayerIsReportedAsMissing)
{
    // Readable by the user alone, and whole databases: followed, they would land in the report.
    const std::string plain = dbwriter::DatabaseWriter::write(diagnostic::samples::twoSongs());
    const std::string compressed = dbwriter::CompressedDatabaseWriter::write(diagnostic::samples::twoSongs());
    // A relative target is resolved from the folder that holds the link, so the number of steps up
    // depends on the depth of the entry. The database files lie four folders below the tree's
    // root, the iTunes folder three and the control folder two; each target thus ends in the same
    // "outside" folder.
    const struct {
        const char* name;
        std::string entry;  // below the player "Pod"
        std::string target;
    } cases[] = {
        {"iTunesDB to a file outside", PlayerLayout::pathOf(Control::Database), "../../../../outside/iTunes/iTunesDB"},
        {"iTunesDB to an absolute path", PlayerLayout::pathOf(Control::Database), "/outside/iTunes/iTunesDB"},
        {"iTunesCDB to a file outside", PlayerLayout::pathOf(Control::CompressedDatabase), "../../../../outside/iTunes/iTunesCDB"},
        {"the control folder to a folder outside", std::string(PlayerLayout::controlFolder), "../../outside"},
        {"iTunes to a folder outside", std::string(PlayerLayout::databaseFolder), "../../../outside/iTunes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempTree tree;
        tree.write("outside/iTunes/iTunesDB", plain);
        tree.write("outside/iTunes/iTunesCDB", compressed);
        for (const char* file : {"outside/iTunes/iTunesDB", "outside/iTunes/iTunesCDB"})
            fs::permissions(tree / file, fs::perms::owner_read | fs::perms::owner_write);
        tree.makeFolder("Volumes/Pod");
        // An absolute link names a path of this machine: the sandbox's own copy of it.
        const std::string target = c.target.starts_with('/') ? tree / c.target.substr(1) : c.target;
        tree.link(onPlayer("Pod", c.entry), target);
        const auto process = reportInSandbox(tree);
        // A database that counts as missing is no failure: status 0, nothing on standard error and
        // a complete log.
        EXPECT_EQ(process->exitCode(), 0);
        EXPECT_EQ(process->readAllStandardError().toStdString(), "");
        // The exact list is the real check. With neither iPodDB nor iPodCDB, and no Songs or
        // Playlist, nothing of the databases behind the links has reached the report.
        EXPECT_EQ(tree.list("Tracebox"), (std::vector<std::string>{"Checks", "DebugList", "Device", "Summary", "volumes"}));
        EXPECT_EQ(plistAsJson(tree / "Tracebox/DebugList"), fullLog);
        EXPECT_EQ(tree.read("opened.log"), "Finder\t/Tracebox\n");
    }
}

TEST(TraceboxProgram, MessagesShowNamesReadablyOnOneLineAndOnlyTheSystemsOwnPaths)
{
    dbwriter::Database damagedTrack = diagnostic::samples::twoSongs();
    damagedTrack.tracks[1].headerLength = 20;
    const std::string whole = dbwriter::DatabaseWriter::write(diagnostic::samples::twoSongs());
    // The lambdas hold references to damagedTrack and whole, which is sound because they run only
    // in the loop below, while both still exist.
    const struct {
        const char* name;
        std::string volume;
        std::function<void(const TempTree&)> prepare;
        int exitCode;
        std::string part;  // of the one line on standard error
    } cases[] = {
        {"a volume name with a bad byte and a newline", "Bad\xff\nName",
         [&](const TempTree& tree) {
             // The byte 0xFF never occurs in UTF-8, so the message must show U+FFFD (EF BF BD) in
             // its place. The newline becomes the visible sign U+240A (E2 90 8A), as a real one
             // would break the message into two lines.
             tree.write(onPlayer("Bad\xff\nName", Control::Database), dbwriter::DatabaseWriter::write(damagedTrack));
         },
         2, "of \"Bad\xEF\xBF\xBD\xE2\x90\x8AName\"; the log ends with"},
        {"/Tracebox a link to a folder", "Pod",
         [&](const TempTree& tree) {
             tree.write(onPlayer("Pod", Control::Database), whole);
             tree.makeFolder("elsewhere");
             tree.link("Tracebox", tree / "elsewhere");
         },
         1, "could not be written: open folder (a symbolic link) /Tracebox: "},
        {"/Tracebox not writable", "Pod",
         [&](const TempTree& tree) {
             tree.write(onPlayer("Pod", Control::Database), whole);
             tree.makeFolder("Tracebox");
             // Read and search without write: the folder can be opened, and the run fails only
             // when it creates its first file there.
             fs::permissions(tree / "Tracebox", fs::perms::owner_read | fs::perms::owner_exec);
         },
         1, "could not be written: create /Tracebox/volumes: Permission denied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the case with "writable" in its name depends on permission bits, which do not hold
        // root back. The link case also expects status 1 but works for root too, so it is not
        // skipped.
        if (c.exitCode == 1 && ::geteuid() == 0 && std::string(c.name).find("writable") != std::string::npos) {
            std::printf("skipped \"%s\": root writes regardless of permissions\n", c.name);
            continue;
        }
        TempTree tree;
        c.prepare(tree);
        const auto process = reportInSandbox(tree);
        EXPECT_EQ(process->exitCode(), c.exitCode);
        const std::string message = process->readAllStandardError().toStdString();
        EXPECT_NE(message.find(c.part), std::string::npos) << message;
        // Exactly one newline, the one that ends the message. The two checks after it keep out the
        // sandbox's real path and the hidden working name of the volumes file: the user is to read
        // /Tracebox/volumes.
        EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
        EXPECT_EQ(message.find(tree.path()), std::string::npos) << message;
        EXPECT_EQ(message.find("/.volumes."), std::string::npos) << message;
        // Nothing is written through the link.
        if (tree.exists("elsewhere")) {
            EXPECT_TRUE(tree.list("elsewhere").empty());
        }
    }
}

// The earlier report must move as a whole into a subfolder named after the time of its log. Files
// left behind would mix two players: the first has an iPodDB, the second only an iPodCDB, so an
// overwritten report would show both.
TEST(TraceboxProgram, ASecondReportOnAnotherPlayerFindsTheFirstInAFolderOfItsOwn)
{
    TempTree tree;
    const std::string plain = dbwriter::DatabaseWriter::write(diagnostic::samples::twoSongs());
    tree.write(onPlayer("First Pod", Control::Database), plain);
    const auto first = reportInSandbox(tree);
    EXPECT_EQ(first->exitCode(), 0) << first->readAllStandardError().toStdString();
    // The first report's log was last written at 2026-12-18 14:03:30 in the program's zone, an
    // hour east of Greenwich.
    const timespec times[2] = {{1797599010, 0}, {1797599010, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (tree / "Tracebox/DebugList").c_str(), times, 0), 0);
    const std::string firstSongs = tree.read("Tracebox/Songs");

    // The first player has to go before the second run, which would otherwise find two players
    // waiting at its start.
    fs::remove_all(tree / "Volumes/First Pod");
    const std::string compressed = dbwriter::CompressedDatabaseWriter::write(diagnostic::samples::twoSongs());
    tree.write(onPlayer("Second Nano", Control::CompressedDatabase), compressed);
    QProcessEnvironment environment;
    environment.insert("SANDBOX_ROOT", QString::fromStdString(tree.path()));
    // In a POSIX zone string the sign counts westward, so "CET-1" is one hour ahead of UTC. The
    // time set above is 13:03:30 in UTC and thus 14:03 in the folder's name; without a fixed zone
    // the name would depend on the machine.
    environment.insert("TZ", "CET-1");
    auto second = startTracebox(environment);
    ASSERT_TRUE(second->waitForFinished(20000));
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_EQ(second->readAllStandardError().toStdString(), "");

    const std::string earlier = "Earlier report 2026-12-18 14.03";
    // One report in the folder: the second player's compressed database, and no plain one of the first beside it.
    EXPECT_EQ(tree.list("Tracebox"), (std::vector<std::string>{"Checks", "DebugList", "Device", earlier, "Playlist", "Songs",
                                                                "Summary", "iPodCDB", "volumes"}));
    EXPECT_EQ(tree.read("Tracebox/iPodCDB"), compressed);
    EXPECT_NE(plistAsJson(tree / "Tracebox/volumes").find("Second Nano"), std::string::npos);
    EXPECT_EQ(plistAsJson(tree / "Tracebox/DebugList"), fullLog);
    EXPECT_EQ(tree.list("Tracebox/" + earlier), (std::vector<std::string>{"Checks", "DebugList", "Device", "Playlist", "Songs",
                                                                          "Summary", "iPodDB", "volumes"}));
    EXPECT_EQ(tree.read("Tracebox/" + earlier + "/iPodDB"), plain);
    // Compared with the contents read before the second run, so the move must not have rewritten
    // the file.
    EXPECT_EQ(tree.read("Tracebox/" + earlier + "/Songs"), firstSongs);
    EXPECT_NE(plistAsJson(tree / ("Tracebox/" + earlier + "/volumes")).find("First Pod"), std::string::npos);
    // One line for each run: the log lies outside the Tracebox folder, so the line of the first
    // run stays in place when its report is moved.
    EXPECT_EQ(tree.read("opened.log"), "Finder\t/Tracebox\nFinder\t/Tracebox\n");
}

TEST(TraceboxProgram, CraftedSharedChildrenGiveAReportBoundedByTheFile)
{
    // Every playlist's header length points at one shared name record and run of items: read
    // once per playlist, they would make a Playlist document of hundreds of megabytes.
    const std::string bytes = dbwriter::DatabaseWriter::sharedChildren(dbwriter::SharedChildren::PlaylistItems, 2000);
    TempTree tree;
    tree.write(onPlayer("Pod", Control::Database), bytes);
    QProcessEnvironment environment;
    environment.insert("SANDBOX_ROOT", QString::fromStdString(tree.path()));
    auto process = startTracebox(environment);
    ASSERT_TRUE(process->waitForFinished(10000));
    EXPECT_EQ(process->exitCode(), 0) << process->readAllStandardError().toStdString();
    EXPECT_EQ(plistAsJson(tree / "Tracebox/DebugList"), fullLog);
    // The database file itself is the yardstick: however often its playlists point at the shared
    // records, the document must stay smaller than the input. The time limit above also catches a
    // run that does the repeated reading.
    EXPECT_LT(tree.read("Tracebox/Playlist").size(), bytes.size());
}

// A player with two songs on a tmpfs at `staging`, to be bound where tracebox looks; why not, or
// nothing.
std::string stageTwoSongs(MountPoint& staging)
{
    // The empty string means success; any other result is the reason, which the callers give to
    // GTEST_SKIP, since a machine that allows no tmpfs is not a failure of tracebox. The files are
    // written before anything is bound, so the later bind shows a finished player.
    if (std::string why = staging.mountTmpfs("4m"); !why.empty())
        return why;
    fs::create_directories(staging.path() + "/" + std::string(PlayerLayout::databaseFolder));
    testing_support::writeFile(staging.path() + "/" + PlayerLayout::pathOf(Control::Database),
                               dbwriter::DatabaseWriter::write(diagnostic::samples::twoSongs()));
    return {};
}

TEST(TraceboxProgram, RealMountWakesItAndTheReportLandsInTracebox)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting needs root";
    // Only the test's own player is mounted where tracebox looks: whatever else this machine
    // has mounted, before or during the test, is not. The report lands on a tmpfs of the test's
    // own: the folder on the machine stays empty.
    const MachineReportFolder reportFolder;
    // The two answers are treated differently: a machine that cannot offer the folder skips the
    // test, while a failure in setting it up fails the test.
    if (!reportFolder.unavailable().empty())
        GTEST_SKIP() << reportFolder.unavailable();
    ASSERT_EQ(reportFolder.failure(), "");

    // The order of these objects matters, as they are destroyed in reverse: first the process,
    // then the bound mount, then the staging volume with its tree, and the report folder last.
    // Tracebox is gone before anything it may be using is taken away.
    TempTree tree;
    MountPoint staging(tree / "staging");
    if (const std::string why = stageTwoSongs(staging); !why.empty())
        GTEST_SKIP() << why;

    // The process id keeps the label apart from that of another run of this test on the same
    // machine.
    const std::string label = "Tracebox Pod " + std::to_string(::getpid());
    MountPoint point("/run/media/tester/" + label);
    ASSERT_EQ(point.failure(), "");
    // Without SANDBOX_ROOT the program looks at the machine's own mounts and writes to the real
    // /Tracebox.
    auto process = startTracebox(QProcessEnvironment());
    EXPECT_FALSE(process->waitForFinished(700)) << "quit before the player was mounted: "
                                                << process->readAllStandardError().toStdString();
    // The whole volume appears at once, as a player's mount does.
    const std::string bound = point.bind(staging.path());
    EXPECT_EQ(bound, "");
    // If the bind failed there is nothing to wake up for, and the short circuit saves the wait of
    // 15 seconds. The checks of the report below are skipped as well, as they would only repeat
    // the one failure.
    const bool finished = bound.empty() && process->waitForFinished(15000);
    EXPECT_TRUE(finished) << "the mount did not wake tracebox";
    if (finished) {
        EXPECT_EQ(process->exitCode(), 0) << process->readAllStandardError().toStdString();
        EXPECT_EQ(plistAsJson("/Tracebox/DebugList"), fullLog);
        const std::string volumes = plistAsJson("/Tracebox/volumes");
        // The volume is mounted under /run/media/tester but appears in the report as /Volumes
        // followed by the label.
        EXPECT_NE(volumes.find("/Volumes/" + label), std::string::npos) << volumes;
        EXPECT_NE(plistAsJson("/Tracebox/Songs").find("Song 6"), std::string::npos);
        EXPECT_TRUE(fs::exists("/Tracebox/iPodDB"));
    }
    // Does nothing after a normal end. After a failed bind or a timeout it stops the waiting
    // program while the mounts are still there.
    process->kill();
    process->waitForFinished(2000);
}

// After a report on this machine, the desktop is asked to show /Tracebox through xdg-open, here
// one of the test's own on PATH: where it cannot show the folder (no file manager set: xdg-open's
// sixteen lines of why; no xdg-open at all), standard error gets one line of why, and the report
// ends as it would have.
TEST(TraceboxProgram, AFolderTheDesktopCannotShowIsToldInOneLine)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting needs root";
    const MachineReportFolder reportFolder;
    if (!reportFolder.unavailable().empty())
        GTEST_SKIP() << reportFolder.unavailable();
    ASSERT_EQ(reportFolder.failure(), "");
    // Sixteen lines of why and status 3, as xdg-open gives where no file manager is set.
    const std::string noFileManager = "#!/bin/sh\n"
                                      "for b in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15; do\n"
                                      "  echo \"/usr/bin/xdg-open: 882: browser$b: not found\" >&2\n"
                                      "done\n"
                                      "echo \"xdg-open: no method available for opening '$1'\" >&2\n"
                                      "exit 3\n";
    const std::string fileManager = "#!/bin/sh\necho \"$1\" > \"${0%/*}/shown\"\necho 'Gtk-Message: a theme' >&2\n";
    const struct {
        const char* what;
        const std::string* opener;  // none: no xdg-open on PATH
        const char* line;           // none: the folder is shown
    } cases[] = {
        {"no file manager set", &noFileManager,
         "tracebox: the folder /Tracebox could not be shown: xdg-open: no method available for opening '/Tracebox'"},
        {"no xdg-open", nullptr, "tracebox: the folder /Tracebox could not be shown: xdg-open (Debian: xdg-utils) was not found"},
        {"a file manager", &fileManager, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempTree tree;
        tree.makeFolder("bin");
        if (c.opener) {
            tree.write("bin/xdg-open", *c.opener);
            // Without the execute bit the script could not be started and would not stand for an
            // installed xdg-open.
            ASSERT_EQ(::chmod((tree / "bin/xdg-open").c_str(), 0755), 0);
        }
        MountPoint staging(tree / "staging");
        if (const std::string why = stageTwoSongs(staging); !why.empty())
            GTEST_SKIP() << why;
        MountPoint point("/run/media/tester/Tracebox Pod " + std::to_string(::getpid()));
        ASSERT_EQ(point.failure(), "");
        QProcessEnvironment environment;
        // The tree's bin folder is the whole PATH, so an xdg-open installed on this machine cannot
        // step in, and the case without one really has none. The scripts still run: /bin/sh is
        // named in full and echo is built into the shell.
        environment.insert("PATH", QString::fromStdString(tree / "bin"));
        auto process = startTracebox(environment);
        ASSERT_EQ(point.bind(staging.path()), "");
        ASSERT_TRUE(process->waitForFinished(15000)) << "the mount did not wake tracebox";
        EXPECT_EQ(process->exitCode(), 0);
        const QString said = QString::fromLocal8Bit(process->readAllStandardError());
        QStringList told;
        // Keeps only the lines about showing the folder, as standard error may hold others. The
        // fifteen "browser" lines of the script also contain "xdg-open", so passing them on would
        // make the list too long and fail the comparison.
        for (const QString& line : said.split(u'\n'))
            if (line.contains(QStringLiteral("xdg-open")) || line.contains(QStringLiteral("shown")))
                told << line;
        // A null line stands for an empty list: when the folder is shown, nothing may be said
        // about it.
        EXPECT_EQ(told, c.line ? QStringList{QString::fromUtf8(c.line)} : QStringList{}) << said.toStdString();
        if (!c.line) {
            EXPECT_EQ(tree.read("bin/shown"), "/Tracebox\n");
        }
        EXPECT_EQ(plistAsJson("/Tracebox/DebugList"), fullLog);
        // Every case mounts at the same path, as the process id does not change, so the mount must
        // be gone before the next tracebox starts. Otherwise that one would find a player at once.
        ASSERT_EQ(point.unmount(), "");
    }
}

} // namespace
} // namespace diagnostic

namespace diagnostic {
namespace {

TEST(TraceboxProgram, TheSamplePlayersPlaysNotYetSyncedAreCopiedAndCounted)
{
    TempTree tree;
    QProcess maker;
    // SAMPLE_PLAYER is a separate program that builds the player in the tree it is given. It has
    // to finish with status 0 before tracebox starts, or the report would describe a half-made
    // player.
    maker.start(SAMPLE_PLAYER, {QString::fromStdString(tree.path())});
    ASSERT_TRUE(maker.waitForFinished(60000));
    ASSERT_EQ(maker.exitCode(), 0) << maker.readAllStandardError().toStdString();
    auto process = reportInSandbox(tree);
    EXPECT_EQ(process->exitCode(), 0) << process->readAllStandardError().toStdString();
    const std::string counts = tree.read(onPlayer("Sample iPod", Control::PlayCounts));
    // An empty original would make the comparison with the copy prove next to nothing.
    ASSERT_FALSE(counts.empty());
    EXPECT_EQ(tree.read("Tracebox/Play Counts"), counts);
    // The newlines in the expected text tie both lines together: the library line must start a
    // line of its own and the line of plays must follow it directly.
    const std::string summary = tree.read("Tracebox/Summary");
    EXPECT_NE(summary.find("\nLibrary: 40 tracks, 8 playlists OK\n"
                           "Plays: 32 plays of 13 tracks waiting to be synced, kept in the copy of Play Counts OK\n"),
              std::string::npos)
        << summary;
    EXPECT_EQ(plistAsJson(tree / "Tracebox/DebugList"), fullLog);
}

// The folder is accepted only if the user running tracebox owns it and nobody else may write to
// it. The first two cases each break one of these rules, and the third keeps both.
TEST(TraceboxProgram, AsAnOrdinaryUserItWritesOnlyIntoAFolderOfItsOwnAloneAndNamesTheMusicItCannotRead)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "taking on another user needs root";
    constexpr unsigned nobody = 65534;
    TempTree tree;
    diagnostic::samples::addPlayer(tree, "Pod", dbwriter::DatabaseWriter::write(diagnostic::samples::twoSongs()));
    tree.write("Volumes/Pod/iPod_Control/Music/F00/A.mp3", "song");
    tree.makeFolder("Volumes/Pod/iPod_Control/Music/F03");
    tree.write("Volumes/Pod/iPod_Control/Music/F03/B.mp3", "song");
    tree.makeFolder("Tracebox");
    // The player is there from the start: the report's own opening of the folder refuses it.
    // The sandbox is the other user's, its player readable to all but F03, which no one but root reads.
    for (const auto& entry : fs::recursive_directory_iterator(tree.path()))
        fs::permissions(entry.path(), entry.is_directory() ? fs::perms(0755) : fs::perms(0644));
    // Just the tree's root and the report folder change hands. The player stays root's, so the
    // other user reads it through the permissions for everyone.
    for (const std::string& path : {tree.path(), tree / "Tracebox"})
        ASSERT_EQ(::chown(path.c_str(), nobody, nobody), 0);
    // The recursive iterator visits what lies below the tree's root but not the root itself, so
    // its mode is set here. F03 is closed last because the loop above would have opened it again.
    fs::permissions(tree.path(), fs::perms(0755));
    fs::permissions(tree / "Volumes/Pod/iPod_Control/Music/F03", fs::perms::none);
    // The case that succeeds must stay last: it fills the folder, and the refused cases before it
    // check that the folder is still empty. In the first, mode 01777 would let the user write, so
    // only the owner can be the ground for refusing.
    const struct {
        const char* name;
        unsigned owner;
        fs::perms mode;
        int status;
        std::string told;  // a line on standard error
    } cases[] = {
        {"root's folder open to all, as /tmp is", 0, fs::perms(01777), 1,
         "tracebox: the report folder /Tracebox could not be written: use folder (another user owns it) /Tracebox: "
             + std::string(std::strerror(EPERM)) + "\n"},
        {"its own folder open to all", nobody, fs::perms::all, 1, "use folder (other users may write into it)"},
        {"its own folder alone", nobody, fs::perms(0755), 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(::chown((tree / "Tracebox").c_str(), c.owner, c.owner), 0);
        fs::permissions(tree / "Tracebox", c.mode);
        QProcess tracebox;
        if (!TraceboxRunner::startInSandboxAs(tracebox, tree.path(), nobody))
            GTEST_SKIP() << "setpriv cannot start tracebox as another user here";
        ASSERT_TRUE(tracebox.waitForFinished(20000));
        const std::string told = tracebox.readAllStandardError().toStdString();
        // Status 127 or a line from setpriv itself means that the change of user failed and
        // tracebox never ran, so the result says nothing about it and the test is skipped.
        if (tracebox.exitCode() == 127 || told.find("setpriv:") != std::string::npos)
            GTEST_SKIP() << "setpriv cannot take on another user here: " << told;
        EXPECT_EQ(tracebox.exitCode(), c.status) << told;
        // An empty string is found in any text, so for the last case this line checks nothing; the
        // status and the report below decide there.
        EXPECT_NE(told.find(c.told), std::string::npos) << told;
        if (c.status != 0) {
            EXPECT_TRUE(tree.list("Tracebox").empty()) << "nothing is written into a folder others may write";
            continue;
        }
        // A closed music folder does not fail the run; it is named instead. Only F00/A.mp3 is
        // counted, giving "1 file", because F03/B.mp3 cannot be seen by this user.
        EXPECT_NE(plistAsJson(tree / "Tracebox/Checks").find("\"unreadable folders\": [\"F03\"]"), std::string::npos);
        const std::string summary = tree.read("Tracebox/Summary");
        EXPECT_NE(summary.find("Files: 1 file in iPod_Control/Music, but F03 could not be read"), std::string::npos) << summary;
    }
}

} // namespace
} // namespace diagnostic
