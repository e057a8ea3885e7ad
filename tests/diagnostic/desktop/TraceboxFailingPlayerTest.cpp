// SPDX-License-Identifier: GPL-3.0-or-later
// The tracebox program on a player that fails under it: reads of its database that fail, a player
// that vanishes in the middle of the report. The player is the faulty player mounted in a sandbox.
#include "FaultyPlayer.h"
#include "NumberedSongs.h"
#include "PlayCountsWriter.h"
#include "PlayerLayout.h"
#include "PlistReader.h"
#include "TempTree.h"
#include "TraceboxRunner.h"
#include "TrackLocation.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace diagnostic {
namespace {

using player::PlayerLayout;
using testing_support::FaultyPlayer;
using testing_support::NumberedSongs;
using testing_support::plistAsJson;
using testing_support::TempTree;
using testing_support::TraceboxRunner;

// A database of some megabytes, so that its copy takes a while on a slow player.
std::string largeDatabase()
{
    return NumberedSongs::database(6000, {{2, player::TrackLocation::locationOfFile("F01/ABCD.mp3")}, {4, "Artist"}});
}

class TraceboxFailingPlayerTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (const std::string why = FaultyPlayer::unavailable(); !why.empty())
            GTEST_SKIP() << why;
        tree.makeFolder("Volumes");
    }

    // Mounts the player "Pod", whose iTunesDB holds `database`, with `faults`.
    void mount(const std::string& database, const FaultyPlayer::Faults& faults)
    {
        tree.write("source/" + PlayerLayout::pathOf(PlayerLayout::ControlFile::Database), database);
        tree.makeFolder("source/" + std::string(PlayerLayout::musicFolder));
        player = std::make_unique<FaultyPlayer>(tree / "source", tree / "Volumes/Pod", faults);
        ASSERT_EQ(player->failure(), "");
    }

    void start() { ASSERT_TRUE(TraceboxRunner::startInSandbox(tracebox, tree.path())); }

    // Waits for tracebox's end and expects it to have said that iTunesDB could not be read, for
    // one of `reasons`, after the volumes, with nothing more written of the database; a player
    // that still answers (`answers`) is described all the same.
    void expectUnreadableDatabase(const std::vector<std::string>& reasons, bool answers = false)
    {
        ASSERT_TRUE(tracebox.waitForFinished(30000));
        EXPECT_EQ(tracebox.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(tracebox.exitCode(), 2);
        const std::string message = tracebox.readAllStandardError().toStdString();
        bool named = false;
        for (const std::string& reason : reasons)
            named = named
                    || message == "tracebox: could not read iTunesDB from \"Pod\": " + reason
                                      + "; the log ends with \"passed volumes\"\n";
        EXPECT_TRUE(named) << message;
        EXPECT_EQ(plistAsJson(tree / "Tracebox/DebugList"), "[\"passed volumes\"]");
        EXPECT_EQ(tree.list("Tracebox"), answers ? (std::vector<std::string>{"Checks", "DebugList", "Device", "Summary", "volumes"})
                                                 : (std::vector<std::string>{"DebugList", "volumes"}));
        EXPECT_EQ(tree.read("opened.log"), "Finder\t/Tracebox\n");
    }

    TempTree tree;
    std::unique_ptr<FaultyPlayer> player;  // after the tree: taken down before it is removed
    QProcess tracebox;
};

TEST_F(TraceboxFailingPlayerTest, ADatabaseWhoseReadsFailIsNamedWithTheSystemsReason)
{
    FaultyPlayer::Faults faults;
    faults.failedReads = {PlayerLayout::pathOf(PlayerLayout::ControlFile::Database)};
    mount(largeDatabase(), faults);
    start();
    expectUnreadableDatabase({std::strerror(EIO)}, true);
}

TEST_F(TraceboxFailingPlayerTest, ADatabaseWithABadRangeIsCopiedWithZerosThereAndStillReported)
{
    const std::string database = largeDatabase();
    const std::uint64_t offset = database.size() / 2 / 512 * 512;  // one bad range of 4 KiB, sector-aligned
    FaultyPlayer::Faults faults;
    faults.badRanges = {{PlayerLayout::pathOf(PlayerLayout::ControlFile::Database), offset, 4096}};
    mount(database, faults);
    start();
    ASSERT_TRUE(tracebox.waitForFinished(60000));
    EXPECT_EQ(tracebox.exitCode(), 2);
    const std::string message = tracebox.readAllStandardError().toStdString();
    EXPECT_TRUE(message.starts_with("tracebox: 4.1 KB of iTunesDB could not be read from \"Pod\": "
                                    + std::string(std::strerror(EIO)) + "; its copy iPodDB holds zeros there\n"))
        << message;
    // Every byte that reads is in the copy, as a rescue by sectors keeps it; the bad range is zeros.
    const std::string copy = tree.read("Tracebox/iPodDB");
    ASSERT_EQ(copy.size(), database.size());
    EXPECT_TRUE(copy.compare(0, offset, database, 0, offset) == 0);
    EXPECT_EQ(copy.substr(offset, 4096), std::string(4096, '\0'));
    EXPECT_TRUE(copy.compare(offset + 4096, std::string::npos, database, offset + 4096) == 0);
    EXPECT_TRUE(plistAsJson(tree / "Tracebox/DebugList").starts_with("[\"passed volumes\", \"passed database, 4.1 KB unreadable\""))
        << plistAsJson(tree / "Tracebox/DebugList");
    for (const char* written : {"Songs", "Device", "Checks", "Summary"})
        EXPECT_TRUE(tree.exists("Tracebox/" + std::string(written))) << written;
    EXPECT_TRUE(tree.read("Tracebox/Summary").starts_with("Damage: 4.1 KB of iTunesDB could not be read"));
}

TEST_F(TraceboxFailingPlayerTest, APlayCountsWithABadSectorIsCopiedWithZerosThereAndItsPlaysCountedAsFarAsTheyRead)
{
    // 100 tracks played twice each: the sector from 1024 holds the plays of tracks 34 to 51.
    dbwriter::PlayCountsFile file;
    file.entries.assign(100, dbwriter::PlayCountsEntry{2, 3800000000U, 0, 60, 0, 1, 3800000100U, {}});
    const std::string counts = dbwriter::PlayCountsWriter::write(file);
    const std::string path = PlayerLayout::pathOf(PlayerLayout::ControlFile::PlayCounts);
    tree.write("source/" + path, counts);
    FaultyPlayer::Faults faults;
    faults.badRanges = {{path, 1024, 512}};
    mount(NumberedSongs::database(100, {{4, "Artist"}}), faults);
    start();
    ASSERT_TRUE(tracebox.waitForFinished(60000));
    EXPECT_EQ(tracebox.exitCode(), 0) << "a whole report";
    EXPECT_EQ(tracebox.readAllStandardError().toStdString(),
              "tracebox: 512 bytes of Play Counts could not be read from \"Pod\": " + std::string(std::strerror(EIO))
                  + "; its copy Play Counts holds zeros there\n");
    EXPECT_EQ(tree.read("Tracebox/Play Counts"), counts.substr(0, 1024) + std::string(512, '\0') + counts.substr(1536));
    const std::string summary = tree.read("Tracebox/Summary");
    EXPECT_NE(summary.find("\nPlays: at least 164 plays of 82 tracks waiting to be synced, kept in the copy of Play Counts, "
                           "but 512 bytes of Play Counts could not be read; its copy Play Counts holds zeros there\n"),
              std::string::npos)
        << summary;
    EXPECT_NE(summary.find("\nLibrary: 100 tracks, 1 playlist OK\n"), std::string::npos) << summary;
}

TEST_F(TraceboxFailingPlayerTest, APlayerKilledDuringTheCopyIsNamedAsNotConnected)
{
    // About three seconds for the whole copy.
    const std::string database = largeDatabase();
    FaultyPlayer::Faults faults;
    faults.bytesPerSecond = database.size() / 3;
    mount(database, faults);
    start();
    // Killed once the copy has begun, well before its end.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        const std::optional<FaultyPlayer::Counts> counts = player->counts();
        ASSERT_TRUE(counts);
        if (counts->bytes > 0)
            break;
        ASSERT_LT(std::chrono::steady_clock::now(), end) << "tracebox never read the database";
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    player->vanish();
    expectUnreadableDatabase({std::strerror(ENOTCONN), std::strerror(ECONNABORTED)});
}

TEST_F(TraceboxFailingPlayerTest, APlayerThatVanishesMidReadIsNamedAsNotConnected)
{
    FaultyPlayer::Faults faults;
    faults.vanishAfterBytes = 500000;
    mount(largeDatabase(), faults);
    start();
    expectUnreadableDatabase({std::strerror(ENOTCONN), std::strerror(ECONNABORTED)});
}

TEST_F(TraceboxFailingPlayerTest, APlayerThatFailsAfterTheCopyIsNamedWithTheSystemsReason)
{
    // The copy and the look at the header's start succeed; the cable goes with the decode's first read.
    const std::string database = largeDatabase();
    FaultyPlayer::Faults faults;
    faults.failAfterBytes = database.size() + 0x100;
    faults.uncachedReads = true;
    mount(database, faults);
    start();
    ASSERT_TRUE(tracebox.waitForFinished(30000));
    EXPECT_EQ(tracebox.exitCode(), 2);
    EXPECT_EQ(tracebox.readAllStandardError().toStdString(),
              "tracebox: could not read iTunesDB from \"Pod\": " + std::string(std::strerror(EIO))
                  + " while reading the database; the log ends with \"passed database\"\n");
    EXPECT_EQ(plistAsJson(tree / "Tracebox/DebugList"), "[\"passed volumes\", \"passed database\"]");
    EXPECT_EQ(tree.read("Tracebox/iPodDB"), database);
    EXPECT_EQ(tree.read("opened.log"), "Finder\t/Tracebox\n");
}

TEST_F(TraceboxFailingPlayerTest, APlayerWithoutDatabaseIsStillReportedWhole)
{
    tree.makeFolder("source/" + std::string(PlayerLayout::musicFolder));
    player = std::make_unique<FaultyPlayer>(tree / "source", tree / "Volumes/Pod");
    ASSERT_EQ(player->failure(), "");
    start();
    ASSERT_TRUE(tracebox.waitForFinished(30000));
    EXPECT_EQ(tracebox.exitCode(), 0) << tracebox.readAllStandardError().toStdString();
    EXPECT_EQ(plistAsJson(tree / "Tracebox/DebugList"),
              "[\"passed volumes\", \"passed database\", \"passed database init\", \"songs passed\", \"playlist passed\", \"device passed\", \"checks passed\"]");
    EXPECT_EQ(tree.list("Tracebox"), (std::vector<std::string>{"Checks", "DebugList", "Device", "Summary", "volumes"}));
}

} // namespace
} // namespace diagnostic
