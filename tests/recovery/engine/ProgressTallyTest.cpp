// SPDX-License-Identifier: GPL-3.0-or-later
#include "MountedPlayer.h"
#include "ProgressTally.h"
#include "RecoveryWorker.h"
#include "Sandbox.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace recovery {
namespace {

using testing_support::Sandbox;
using Sizes = std::vector<std::uint64_t>;

// Keeps every count as it was sent, and the steps.
class RecordedCounts final : public ProgressListener {
public:
    void setMaxValue(double value) override { maximum = value; }
    void incrementBy(double delta) override { steps += delta; }
    void setCounts(const ProgressCounts& counts) override { sent.push_back(counts); }

    double maximum = -1;
    double steps = 0;
    std::vector<ProgressCounts> sent;
};

ProgressCounts counts(std::uint64_t files, std::uint64_t inFolder, std::uint64_t bytes, std::uint64_t bytesInFolder,
                      std::uint64_t bytesDone)
{
    return {files, inFolder, bytes, bytesInFolder, bytesDone};
}

TEST(ProgressTally, FilesAndBytesCountOnceEachFileIsDealtWith)
{
    RecordedCounts listener;
    // A song, a link (no bytes), a song whose copy fails half-way, a song already there.
    ProgressTally tally(listener, Sizes{100, 0, 300, 50});
    tally.moved(40);
    tally.moved(100);  // a file that grew since the listing moves no more than its listed size
    tally.moved(10);   // nothing left to move: nothing is sent
    tally.fileDone(true);
    tally.moved(500);
    tally.fileDone(false);
    tally.moved(128);
    tally.fileDone(false);  // its bytes leave the folder, but are done
    tally.fileDone(true);
    EXPECT_EQ(listener.sent, (std::vector<ProgressCounts>{
                                 counts(4, 0, 450, 0, 0),
                                 counts(4, 0, 450, 40, 40),
                                 counts(4, 0, 450, 100, 100),
                                 counts(4, 1, 450, 100, 100),
                                 counts(4, 1, 450, 100, 100),
                                 counts(4, 1, 450, 228, 228),
                                 counts(4, 1, 450, 100, 400),
                                 counts(4, 2, 450, 150, 450),
                             }));
    EXPECT_EQ(tally.counts(), counts(4, 2, 450, 150, 450));
}

// The time left goes by the pace of the copy in the time it did not wait: waits on damaged parts
// and on a silent player are no part of it, and while the copy waits there is no estimate.
TEST(ProgressCounts, TheTimeLeftLeavesTheWaitsOut)
{
    const auto at = [](std::uint64_t done, std::uint64_t waited, std::string damaged = {}, bool silent = false) {
        ProgressCounts counts{10, 2, 1000, done, done};
        counts.waitedMilliseconds = waited;
        counts.damagedSong = std::move(damaged);
        counts.waitingForPlayer = silent;
        return counts;
    };
    const struct {
        const char* what;
        ProgressCounts counts;
        std::uint64_t elapsed;
        std::optional<std::uint64_t> left;
    } cases[] = {
        {"a quarter in 4 s", at(250, 0), 4000, 12000},
        {"a quarter in 4 s, 8 s more waited on a damaged part", at(250, 8000), 12000, 12000},
        {"a quarter in 4 s, 60 s more waited for the player", at(250, 60000), 64000, 12000},
        {"too soon once the waits are left out", at(250, 8000), 10000, std::nullopt},
        {"while a damaged part is read", at(250, 0, "KEMU.mp3"), 20000, std::nullopt},
        {"while the player is waited for", at(250, 0, {}, true), 20000, std::nullopt},
        {"nothing done yet", at(0, 0), 20000, std::nullopt},
        {"everything done", at(1000, 0), 20000, std::nullopt},
        {"more waited than elapsed (two clocks)", at(250, 30000), 20000, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.counts.millisecondsLeft(c.elapsed), c.left);
    }
}

// The waits a recovery's reads meet, on a clock of the test's: a wait begins where the last piece
// moved (a read that failed waited all the while), and the time in a damaged part, a silent
// player within it included, counts once.
TEST(ProgressTally, AWaitCountsFromTheLastPieceThatMovedUntilItEnds)
{
    RecordedCounts listener;
    ProgressTally::Clock::time_point now{};
    const auto at = [&](int seconds) { now = ProgressTally::Clock::time_point{} + std::chrono::seconds(seconds); };
    ProgressTally tally(listener, Sizes{1000, 1000, 1000}, [&] { return now; });
    at(1);
    tally.moved(300);
    at(9);  // a read failed 8 s after the last piece moved
    tally.damageMet("KEMU.mp3");
    EXPECT_EQ(listener.sent.back().damagedSong, "KEMU.mp3");
    EXPECT_EQ(listener.sent.back().waitedMilliseconds, 0U) << "a wait under way counts once it ends";
    at(17);
    tally.damageMet("KEMU.mp3");  // another read of the part: the same wait
    at(18);
    tally.moved(100);  // a piece past the part moves
    at(25);
    tally.damageLeft();
    EXPECT_EQ(listener.sent.back().damagedSong, "");
    EXPECT_EQ(listener.sent.back().waitedMilliseconds, 24000U);
    at(26);
    tally.fileDone(true);
    // The player goes silent during the second song, from its last piece on.
    at(27);
    tally.moved(500);
    at(30);
    tally.waitForPlayer(true);
    EXPECT_TRUE(listener.sent.back().waitingForPlayer);
    at(35);
    tally.waitForPlayer(false);
    EXPECT_FALSE(listener.sent.back().waitingForPlayer);
    EXPECT_EQ(listener.sent.back().waitedMilliseconds, 32000U);
    at(36);
    tally.fileDone(true);
    // In a damaged part of the third, the player goes silent too: the part's wait holds it.
    at(40);
    tally.damageMet("ZZZZ.mp3");
    at(41);
    tally.waitForPlayer(true);
    at(50);
    tally.waitForPlayer(false);
    at(52);
    tally.fileDone(false);  // the song's end ends its damaged part
    EXPECT_EQ(listener.sent.back().damagedSong, "");
    EXPECT_EQ(listener.sent.back().waitedMilliseconds, 32000U + 16000U);
}

class ProgressTallyOnAPlayer : public ::testing::Test {
protected:
    static std::string music(const std::string& relative) { return Sandbox::music("Pod", relative); }
    std::unique_ptr<player::MountedPlayer> player() const
    {
        platform::Status status;
        auto player = player::MountedPlayer::open(sandbox.host(), "Pod", status);
        EXPECT_TRUE(player) << status.message();
        return player;
    }
    std::vector<player::PlayerFiles::MusicEntry> list() const
    {
        platform::Status status;
        return player()->listMusic(status).value_or(std::vector<player::PlayerFiles::MusicEntry>{});
    }
    Sizes sizesOf(const std::vector<player::PlayerFiles::MusicEntry>& files, std::stop_token stop = {}) const
    {
        return ProgressTally::sizesOf(player()->lookAtMusic(files, std::move(stop)));
    }

    Sandbox sandbox{Sandbox::ProcessHost::Kept};
    const testing_support::TempTree& tree = sandbox.tree();
};

TEST_F(ProgressTallyOnAPlayer, SizesAreThoseOfTheRegularFilesOnly)
{
    tree.write(music("F00/AAAA.mp3"), "12345");
    tree.write(music("F00/BBBB.mp3"), std::string(70000, 'b'));
    tree.write("elsewhere/big", std::string(4096, 'x'));
    tree.link(music("F01/LINK.mp3"), "../F00/AAAA.mp3");  // a link counts no bytes, wherever it leads
    tree.link(music("F01/OUT.mp3"), tree / "elsewhere/big");
    tree.makeFolder(music("F02"));
    ASSERT_EQ(::mkfifo((tree / music("F02/PIPE")).c_str(), 0600), 0);
    const auto files = list();
    ASSERT_EQ(files.size(), 5U);
    Sizes expected;
    for (const auto& entry : files)
        expected.push_back(entry.path == "F00/AAAA.mp3" ? 5 : entry.path == "F00/BBBB.mp3" ? 70000 : 0);
    EXPECT_EQ(sizesOf(files), expected);
    EXPECT_EQ(ProgressTally::sizesOf(std::vector<std::optional<struct stat>>(5)), Sizes(5, 0)) << "without a look";
    std::stop_source stop;
    stop.request_stop();
    EXPECT_EQ(sizesOf(files, stop.get_token()), Sizes(5, 0)) << "stopped";
    // A file removed since the listing counts nothing; the others still count.
    ::unlink((tree / music("F00/AAAA.mp3")).c_str());
    std::replace(expected.begin(), expected.end(), std::uint64_t{5}, std::uint64_t{0});
    EXPECT_EQ(sizesOf(files), expected);
}

// The counts a whole recovery sends: the files in the folder (copied or already there) and their
// bytes, never the steps; every file's bytes done by the end.
TEST_F(ProgressTallyOnAPlayer, ARecoveryCountsTheFilesInTheFolderAndTheirBytes)
{
    tree.write(music("F00/AAAA.mp3"), std::string(1000, 'a'));
    tree.write(music("F00/BBBB.mp3"), std::string(2000, 'b'));
    tree.write(music("F01/CCCC.mp3"), std::string(3000, 'c'));
    tree.link(music("F01/OUT.mp3"), "/etc/hostname");  // leads out of the player: not copied
    tree.write("home/Desktop/Songlift/BBBB.mp3", std::string(2000, 'b'));
    RecordedCounts listener;
    const RecoverySummary summary = RecoveryWorker::run(sandbox.host(), "Pod", listener);
    ASSERT_EQ(summary.copied, 2U);
    ASSERT_EQ(summary.alreadyThere, 1U);
    ASSERT_EQ(summary.failed.size(), 1U);
    EXPECT_EQ(listener.maximum, 4);
    EXPECT_EQ(listener.steps, 4);
    ASSERT_FALSE(listener.sent.empty());
    EXPECT_EQ(listener.sent.front(), counts(4, 0, 6000, 0, 0));
    EXPECT_EQ(listener.sent.back(), counts(4, 3, 6000, 6000, 6000));
    for (std::size_t i = 1; i < listener.sent.size(); ++i) {
        EXPECT_GE(listener.sent[i].filesInFolder, listener.sent[i - 1].filesInFolder);
        EXPECT_GE(listener.sent[i].bytesDone, listener.sent[i - 1].bytesDone);
        EXPECT_LE(listener.sent[i].bytesInFolder, listener.sent[i].bytesDone);
    }

    // A re-run finds every song by its note, without reading it: each counts in the folder
    // with its bytes, as a copied one does.
    RecordedCounts again;
    const RecoverySummary rerun = RecoveryWorker::run(sandbox.host(), "Pod", again);
    ASSERT_EQ(rerun.copied, 0U);
    ASSERT_EQ(rerun.alreadyThere, 3U);
    ASSERT_FALSE(again.sent.empty());
    EXPECT_EQ(again.sent.back(), counts(4, 3, 6000, 6000, 6000));

    // Without the output folder no file arrives, and each is dealt with.
    ASSERT_EQ(::rename((tree / "home/Desktop/Songlift").c_str(), (tree / "home/Desktop/Old").c_str()), 0);
    tree.write("home/Desktop/Songlift", "a plain file where the folder should be");
    RecordedCounts nothing;
    RecoveryWorker::run(sandbox.host(), "Pod", nothing);
    ASSERT_FALSE(nothing.sent.empty());
    EXPECT_EQ(nothing.sent.back(), counts(4, 0, 6000, 0, 6000));
}

// The player on one file system, the output folder on another, as from a real player: the copy
// goes piece by piece, and a long song moves the bytes while it is copied. A copy that fails on a
// full disk takes its bytes out of the folder again.
TEST_F(ProgressTallyOnAPlayer, ALongSongMovesTheBytesWhileItIsCopied)
{
    if (::geteuid() != 0 || ::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        GTEST_SKIP() << "a second file system needs root and a private mount namespace";
    tree.makeFolder("home/Desktop");
    ASSERT_EQ(::mount("tmpfs", (tree / "home/Desktop").c_str(), "tmpfs", 0, "size=6m"), 0);
    constexpr std::size_t song = 4 << 20;
    tree.write(music("F00/LONG.mp3"), std::string(song, 'l'));
    tree.write(music("F00/MORE.mp3"), std::string(song, 'm'));  // does not fit beside the first
    RecordedCounts listener;
    const RecoverySummary summary = RecoveryWorker::run(sandbox.host(), "Pod", listener);
    ::umount((tree / "home/Desktop").c_str());
    ASSERT_EQ(summary.copied, 1U);
    ASSERT_EQ(summary.failed.size(), 1U);
    std::vector<std::uint64_t> duringTheFirst;
    for (const ProgressCounts& sent : listener.sent)
        if (sent.filesInFolder == 0 && sent.bytesInFolder > 0)
            duringTheFirst.push_back(sent.bytesInFolder);
    // 128 KiB at a time.
    EXPECT_EQ(duringTheFirst.size(), song / (128 << 10));
    EXPECT_TRUE(std::is_sorted(duringTheFirst.begin(), duringTheFirst.end()));
    const auto most = std::max_element(listener.sent.begin(), listener.sent.end(), [](const auto& a, const auto& b) {
        return a.bytesInFolder < b.bytesInFolder;
    });
    // The disk has no room for the second song: it fails before any of it moves.
    EXPECT_EQ(most->bytesInFolder, song) << "the second song moved though the disk had no room for it";
    EXPECT_EQ(listener.sent.back(), counts(2, 1, 2 * song, song, 2 * song));
}

} // namespace
} // namespace recovery
