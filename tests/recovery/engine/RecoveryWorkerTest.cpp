// SPDX-License-Identifier: GPL-3.0-or-later
#include "FaultyPlayer.h"
#include "FlatFolder.h"
#include "PlayerLayout.h"
#include "RecoveryWorker.h"
#include "Sandbox.h"
#include "TagBytes.h"
#include "TagNamer.h"
#include "WorkerThreads.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <stop_token>
#include <thread>

namespace recovery {
namespace {

using Names = std::vector<std::string>;
using player::PlayerLayout;
using testing_support::Sandbox;

// Records the progress as the worker reports it; `beforeCopy` runs at each step.
class RecordingProgress final : public ProgressListener {
public:
    void setMaxValue(double maximum) override { events.push_back("max " + std::to_string(static_cast<long>(maximum))); }
    void incrementBy(double delta) override
    {
        events.push_back("+" + std::to_string(static_cast<long>(delta)));
        if (beforeCopy)
            beforeCopy(steps);
        ++steps;
    }

    Names events;
    int steps = 0;
    std::function<void(int)> beforeCopy;
};

class RecoveryWorkerTest : public ::testing::Test {
protected:
    static std::string music(const std::string& relative) { return Sandbox::music("Pod", relative); }
    std::string output(const std::string& relative = "") const
    {
        return "home/Desktop/Songlift" + (relative.empty() ? "" : "/" + relative);
    }

    Sandbox sandbox{Sandbox::ProcessHost::Kept};
    const testing_support::TempTree& tree = sandbox.tree();
    RecordingProgress progress;
};

TEST_F(RecoveryWorkerTest, CopiesEveryFileFlatWithOneStepBeforeEach)
{
    tree.write(music("F00/AAAA.mp3"), "a");
    tree.write(music("F00/deeper/still/BBBB.m4a"), "b");
    tree.write(music(".hidden"), "h");
    tree.write(music("F01/._AAAA.mp3"), "resource");
    tree.makeFolder(music("F02"));
    tree.makeFolder(music("F03/empty"));

    const RecoverySummary summary = RecoveryWorker::run(sandbox.host(), "Pod", progress);
    EXPECT_EQ(progress.events, (Names{"max 4", "+1", "+1", "+1", "+1"}));
    EXPECT_EQ(summary.copied, 4U);
    EXPECT_TRUE(summary.failed.empty());
    EXPECT_EQ(tree.list(output()), (Names{"._AAAA.mp3", ".hidden", "AAAA.mp3", "BBBB.m4a"}));
    EXPECT_EQ(tree.read(output("BBBB.m4a")), "b");
}

TEST_F(RecoveryWorkerTest, MissingMusicFolderStillMakesTheOutputFolderWithItsParents)
{
    tree.makeFolder(Sandbox::onPlayer("Pod", PlayerLayout::controlFolder));
    const RecoverySummary summary = RecoveryWorker::run(sandbox.host(), "Pod", progress);
    EXPECT_EQ(progress.events, (Names{"max 0"}));
    EXPECT_EQ(summary.copied + summary.alreadyThere + summary.failed.size(), 0U);
    EXPECT_TRUE(tree.list(output()).empty());
}

// A player whose own folder is gone, or holds no control folder (the empty mount point that a
// file system that ended leaves), is no longer connected; one whose music folder is missing or
// empty holds no music, and its recovery still makes the output folder.
TEST_F(RecoveryWorkerTest, APlayerThatIsGoneIsToldApartFromOneWithoutMusic)
{
    const struct {
        const char* what;
        std::function<void()> layOut;
        bool gone;
    } cases[] = {
        {"no folder of that name", [] {}, true},
        {"an empty mount point", [&] { tree.makeFolder("Volumes/Pod"); }, true},
        {"a file for a control folder", [&] { tree.write(Sandbox::onPlayer("Pod", PlayerLayout::controlFolder), "x"); }, false},
        {"no music folder", [&] { tree.makeFolder(Sandbox::onPlayer("Pod", PlayerLayout::controlFolder)); }, false},
        {"an empty Music", [&] { sandbox.addPlayer("Pod"); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.layOut();
        RecordingProgress steps;
        const RecoverySummary summary = RecoveryWorker::run(sandbox.host(), "Pod", steps);
        EXPECT_EQ(steps.events, (Names{"max 0"}));
        EXPECT_EQ(summary.playerGone, c.gone);
        EXPECT_EQ(summary.player, "Pod");
        EXPECT_EQ(summary.files, 0U);
        EXPECT_EQ(summary.outputFolderMade, !c.gone);
        EXPECT_EQ(tree.exists("home/Desktop"), !c.gone);
        std::filesystem::remove_all(tree / "Volumes/Pod");
        std::filesystem::remove_all(tree / "home/Desktop");
    }
}

TEST_F(RecoveryWorkerTest, AMusicFolderReachedThroughALinkIsNoMusicFolder)
{
    struct Case {
        const char* volume;
        std::string_view link;  // below the volume's folder
        const char* target;     // what the link holds
        const char* music;      // where the link makes the music folder appear, from the sandbox's root
    };
    const Case cases[] = {
        {"Music out", PlayerLayout::musicFolder, "../../../outside", "outside"},
        {"control folder out", PlayerLayout::controlFolder, "../../elsewhere", "elsewhere/Music"},
        {"Music elsewhere on the player", PlayerLayout::musicFolder, "../Other", "Volumes/Music elsewhere on the player/Other"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.volume);
        tree.makeFolder(Sandbox::onPlayer(test.volume, PlayerLayout::controlFolder));
        tree.write(std::string(test.music) + "/F00/secret.mp3", "not the player's");
        std::filesystem::remove(tree / Sandbox::onPlayer(test.volume, test.link));
        tree.link(Sandbox::onPlayer(test.volume, test.link), test.target);
        ASSERT_EQ(tree.read(Sandbox::music(test.volume, "F00/secret.mp3")), "not the player's");

        RecordingProgress steps;
        const RecoverySummary summary = RecoveryWorker::run(sandbox.host(), test.volume, steps);
        EXPECT_EQ(steps.events, (Names{"max 0"}));
        EXPECT_EQ(summary.files, 0U);
        EXPECT_TRUE(summary.failed.empty());
        EXPECT_TRUE(tree.list(output()).empty());
    }
}

TEST_F(RecoveryWorkerTest, SameNameInTwoFoldersKeepsBothAndRerunCopiesNothingNew)
{
    tree.write(music("F00/ABCD.mp3"), "first");
    tree.write(music("F01/ABCD.mp3"), "second");
    tree.write(music("F02/ABCD.mp3"), "first");   // the same song twice: one copy is enough
    tree.write(music("F03/ABCD.mp3"), "third");
    tree.write(music("F04/NOEXT"), "x");
    tree.write(music("F05/NOEXT"), "y");
    tree.write(output("ABCD 3.mp3"), "left by the user");

    const RecoverySummary first = RecoveryWorker::run(sandbox.host(), "Pod", progress);
    EXPECT_EQ(first.copied, 5U);
    EXPECT_EQ(first.alreadyThere, 1U);
    EXPECT_EQ(tree.read(output("ABCD.mp3")), "first");
    EXPECT_EQ(tree.read(output("ABCD 2.mp3")), "second");
    EXPECT_EQ(tree.read(output("ABCD 3.mp3")), "left by the user");
    EXPECT_EQ(tree.read(output("ABCD 4.mp3")), "third");
    EXPECT_EQ(tree.read(output("NOEXT 2")), "y");
    const Names afterFirst = tree.list(output());

    RecordingProgress again;
    const RecoverySummary second = RecoveryWorker::run(sandbox.host(), "Pod", again);
    EXPECT_EQ(second.copied, 0U);
    EXPECT_EQ(second.alreadyThere, 6U);
    EXPECT_EQ(tree.list(output()), afterFirst);
}

TEST_F(RecoveryWorkerTest, VanishedFileIsReportedAndLeavesNoPartialFile)
{
    tree.write(music("F00/AAAA.mp3"), "a");
    tree.write(music("F00/BBBB.mp3"), "b");
    tree.write(music("F00/CCCC.mp3"), "c");
    progress.beforeCopy = [&](int step) {
        if (step == 1)
            ::unlink((tree / music("F00/BBBB.mp3")).c_str());
    };
    const RecoverySummary summary = RecoveryWorker::run(sandbox.host(), "Pod", progress);
    EXPECT_EQ(progress.events.size(), 4U);
    EXPECT_EQ(summary.copied, 2U);
    EXPECT_EQ(summary.failed, (std::vector<FailedCopy>{{"F00/BBBB.mp3", CopyFailure::UnreadableOnPlayer}}));
    EXPECT_EQ(tree.list(output()), (Names{"AAAA.mp3", "CCCC.mp3"}));
    EXPECT_FALSE(summary.stoppedAnsweringAfter);
}

// A player whose own folder can no longer be read (here: removed, as a file system that ended
// or a pulled cable leaves it) ends the copy at the first file that fails: the rest are not
// tried and not listed, while a file that failed before, on a player that still answered, stays
// that file's failure. Under either naming: the tags read ahead do not keep it going.
TEST_F(RecoveryWorkerTest, APlayerThatStopsAnsweringEndsTheCopyAtTheFirstFileThatFails)
{
    for (const auto naming : {RecoveryWorker::Naming::OwnNames, RecoveryWorker::Naming::AfterTags}) {
        SCOPED_TRACE(naming == RecoveryWorker::Naming::AfterTags ? "after tags" : "own names");
        for (const char* name : {"AAAA", "BBBB", "CCCC", "DDDD", "EEEE", "FFFF", "GGGG"})
            tree.write(music("F00/") + name + ".mp3", name);
        RecordingProgress steps;
        steps.beforeCopy = [&](int step) {
            if (step == 1)
                ::unlink((tree / music("F00/BBBB.mp3")).c_str());
            if (step == 3)
                std::filesystem::remove_all(tree / "Volumes/Pod");
        };
        const RecoverySummary summary = RecoveryWorker::run(sandbox.host(), "Pod", steps, {}, naming);
        EXPECT_EQ(steps.events, (Names{"max 7", "+1", "+1", "+1", "+1"}));
        EXPECT_FALSE(summary.playerGone);
        EXPECT_EQ(summary.files, 7U);
        EXPECT_EQ(summary.stoppedAnsweringAfter, std::optional<std::size_t>(3));
        EXPECT_EQ(summary.notTried(), 4U);
        EXPECT_EQ(summary.copied, 2U);
        EXPECT_EQ(summary.failed, (std::vector<FailedCopy>{{"F00/BBBB.mp3", CopyFailure::UnreadableOnPlayer}}));
        EXPECT_EQ(tree.list(output()), (Names{"AAAA.mp3", "CCCC.mp3"}));
        EXPECT_TRUE(summary.outputFolderMade);
        std::filesystem::remove_all(tree / output());
    }
}

TEST_F(RecoveryWorkerTest, OnlyOurAbandonedTemporariesAreRemovedAndLookalikeSongsKeepTheirContent)
{
    const std::string prefix = FlatFolder::temporaryPrefix;
    tree.write(music("F00/AAAA.mp3"), "a");
    tree.write(music("F00/" + prefix + "0123456789abcdef"), "a song named like a temporary");
    // A killed run's half-written copy: nobody holds it any more.
    tree.write(output(prefix + "fedcba9876543210"), "half");
    tree.write(output(prefix + "mine.txt"), "the user's own");
    tree.write(output(prefix + "0123456789ABCDEF"), "upper case is not ours");

    const Names kept{prefix + "0123456789ABCDEF", prefix + "0123456789abcdef 2", prefix + "mine.txt", "AAAA.mp3"};
    const RecoverySummary summary = RecoveryWorker::run(sandbox.host(), "Pod", progress);
    EXPECT_EQ(summary.copied, 2U);
    EXPECT_EQ(tree.list(output()), kept);
    EXPECT_EQ(tree.read(output(prefix + "0123456789abcdef 2")), "a song named like a temporary");

    RecordingProgress again;
    const RecoverySummary second = RecoveryWorker::run(sandbox.host(), "Pod", again);
    EXPECT_EQ(second.alreadyThere, 2U);
    EXPECT_EQ(tree.list(output()), kept);
}

TEST_F(RecoveryWorkerTest, LinksArriveAsTheirTargetsContentOnlyFromInsideThePlayer)
{
    tree.write(music("F00/REAL.mp3"), "the song");
    tree.write(Sandbox::onPlayer("Pod", PlayerLayout::pathOf(PlayerLayout::ControlFile::Database)), "database");
    tree.write("home/.profile", "the user's profile");
    tree.write("outside.mp3", "outside");
    tree.link(music("F01/SAME.mp3"), "../F00/REAL.mp3");
    tree.link(music("F01/DB"), "../../iTunes/iTunesDB");
    tree.link(music("F01/CHAIN.mp3"), "SAME.mp3");
    tree.link(music("F01/HOME.mp3"), "../../../../../home/.profile");
    tree.link(music("F01/ABS.mp3"), tree / "outside.mp3");
    tree.link(music("F01/FOLDER.mp3"), "../F00");
    tree.link(music("F01/GONE.mp3"), "NOWHERE.mp3");

    const RecoverySummary summary = RecoveryWorker::run(sandbox.host(), "Pod", progress);
    EXPECT_EQ(summary.files, 8U);
    EXPECT_EQ(summary.copied, 4U);  // REAL.mp3, DB, and SAME.mp3 and CHAIN.mp3 with REAL.mp3's content
    EXPECT_EQ(summary.failed, (std::vector<FailedCopy>{{"F01/ABS.mp3", CopyFailure::LinkOutsidePlayer},
                                                       {"F01/FOLDER.mp3", CopyFailure::LinkToFolder},
                                                       {"F01/GONE.mp3", CopyFailure::LinkToNothing},
                                                       {"F01/HOME.mp3", CopyFailure::LinkOutsidePlayer}}));
    EXPECT_EQ(tree.list(output()), (Names{"CHAIN.mp3", "DB", "REAL.mp3", "SAME.mp3"}));
    for (const std::string& name : tree.list(output())) {
        struct stat info {};
        ASSERT_EQ(::lstat((tree / output(name)).c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode)) << name << " is not a regular file";
    }
    EXPECT_EQ(tree.read(output("SAME.mp3")), "the song");
    EXPECT_EQ(tree.read(output("DB")), "database");
}

TEST_F(RecoveryWorkerTest, AVolumeNameThatIsNoUtf8IsUsedByItsBytes)
{
    const std::string name = "Pod \xff\xfe\x80";
    tree.write(Sandbox::music(name, "F00/AAAA.mp3"), "a");
    const RecoverySummary summary = RecoveryWorker::run(sandbox.host(), name, progress);
    EXPECT_EQ(summary.copied, 1U);
    EXPECT_EQ(tree.read(output("AAAA.mp3")), "a");
}

TEST_F(RecoveryWorkerTest, CopiesKeepThePlayersDatesAndAreNeverVisibleHalfWritten)
{
    tree.write(music("F00/AAAA.mp3"), std::string(300000, 'a'));
    const timespec times[2] = {{1000000000, 123456789}, {1200000000, 987654321}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (tree / music("F00/AAAA.mp3")).c_str(), times, 0), 0);
    tree.write(music("F00/BBBB.mp3"), "b");
    // While the second file is being copied, the first is complete and nothing else is named.
    progress.beforeCopy = [&](int step) {
        if (step == 1) {
            EXPECT_EQ(tree.list(output()), Names{"AAAA.mp3"});
        }
    };
    ASSERT_EQ(RecoveryWorker::run(sandbox.host(), "Pod", progress).copied, 2U);
    struct stat info {};
    ASSERT_EQ(::stat((tree / output("AAAA.mp3")).c_str(), &info), 0);
    EXPECT_EQ(info.st_mtim.tv_sec, times[1].tv_sec);
    EXPECT_EQ(info.st_mtim.tv_nsec, times[1].tv_nsec);
    EXPECT_EQ(info.st_atim.tv_sec, times[0].tv_sec);
    EXPECT_EQ(tree.read(output("AAAA.mp3")), std::string(300000, 'a'));
}

TEST_F(RecoveryWorkerTest, TwoLongestNamesBothArriveWithTheStemShortened)
{
    // 125 two-byte characters and an "a": the variant's cut falls inside a character.
    std::string stem;
    for (int i = 0; i < 125; ++i)
        stem += "\xC3\xA9";
    stem += "a";
    const std::string name = stem + ".mp3";
    ASSERT_EQ(name.size(), 255U);
    tree.write(music("F00/" + name), "first");
    tree.write(music("F01/" + name), "second");
    const RecoverySummary summary = RecoveryWorker::run(sandbox.host(), "Pod", progress);
    EXPECT_EQ(summary.copied, 2U);
    EXPECT_TRUE(summary.failed.empty());
    const std::string variant = stem.substr(0, 248) + " 2.mp3";
    EXPECT_EQ(tree.list(output()), (Names{variant, name}));
    EXPECT_EQ(tree.read(output(variant)), "second");
}

// An output folder that cannot be made is the recovery's one failure, with the system's reason,
// and no file's: none is tried, and what stands in the folder's way is left alone.
TEST_F(RecoveryWorkerTest, AnOutputFolderThatCannotBeMadeIsOneFailureWithItsReasonAndIsLeftAlone)
{
    const struct {
        const char* what;
        const char* plainFile;  // what stands where a folder should be
        int code;
    } cases[] = {
        {"a plain file at the folder's path", "home/Desktop/Songlift", ENOTDIR},
        {"a plain file at the desktop folder's path", "home/Desktop", ENOTDIR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(tree / "home");
        tree.write(music("F00/AAAA.mp3"), "a");
        tree.write(music("F00/BBBB.mp3"), "b");
        tree.write(c.plainFile, "a plain file where a folder should be");
        RecordingProgress steps;
        const RecoverySummary summary = RecoveryWorker::run(sandbox.host(), "Pod", steps);
        EXPECT_EQ(summary.files, 2U);
        EXPECT_EQ(summary.copied, 0U);
        EXPECT_TRUE(summary.failed.empty());
        EXPECT_EQ(summary.notTried(), 2U);
        EXPECT_EQ(summary.outputFolderFailure.code(), c.code) << summary.outputFolderFailure.message();
        EXPECT_EQ(summary.outputFolder, tree / "home/Desktop/Songlift");
        EXPECT_EQ(tree.read(c.plainFile), "a plain file where a folder should be");
        EXPECT_FALSE(summary.outputFolderMade);
    }
}

TEST_F(RecoveryWorkerTest, AFullDiskFailsTheFilesThatDoNotFitAndLeavesNoPartOfThem)
{
    // The small disk is mounted in a mount namespace of this process alone.
    if (::geteuid() != 0 || ::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        GTEST_SKIP() << "mounting a small disk needs root and a private mount namespace";
    tree.makeFolder("home/Desktop");
    ASSERT_EQ(::mount("tmpfs", (tree / "home/Desktop").c_str(), "tmpfs", 0, "size=128k"), 0);
    tree.write(music("F00/AAAA.mp3"), std::string(16 * 1024, 'a'));
    tree.write(music("F00/BBBB.mp3"), std::string(512 * 1024, 'b'));
    tree.write(music("F00/CCCC.mp3"), std::string(16 * 1024, 'c'));
    const RecoverySummary summary = RecoveryWorker::run(sandbox.host(), "Pod", progress);
    const Names listed = tree.list(output());
    ::umount((tree / "home/Desktop").c_str());
    EXPECT_EQ(summary.copied, 2U);
    EXPECT_EQ(summary.failed, (std::vector<FailedCopy>{{"F00/BBBB.mp3", CopyFailure::NoSpace}}));
    EXPECT_EQ(listed, (Names{"AAAA.mp3", "CCCC.mp3"}));
}

constexpr auto afterTags = RecoveryWorker::Naming::AfterTags;

std::string mp3(const std::string& title, const std::string& artist, std::size_t frames = 2)
{
    return tagbytes::id3v2(title, artist) + tagbytes::mpegFrames(frames);
}

TEST_F(RecoveryWorkerTest, NamedAfterTagsClashesGetVariantsAndARerunCopiesNothingNew)
{
    std::string longTitle;  // 150 two-byte characters: cut on a character boundary both times
    for (int i = 0; i < 150; ++i)
        longTitle += "\xC3\xA9";
    tree.write(music("F00/KQRT.mp3"), mp3("Low Hum", "Octave"));
    tree.write(music("F01/ZXWV.mp3"), mp3("Low Hum", "Octave", 3));  // another song, the same tags
    tree.write(music("F02/PLMN.mp3"), mp3("Low Hum", "Octave"));     // the first song again
    tree.link(music("F03/LINK.mp3"), "../F00/KQRT.mp3");              // and again, through a link
    tree.write(music("F04/BOOK.m4b"), tagbytes::mp4File("Chapter One", "", std::string(4000, '\x11')));
    tree.write(music("F05/LONG.mp3"), mp3(longTitle, "Octaves"));
    tree.write(music("F06/LONH.mp3"), mp3(longTitle, "Octaves", 3));
    tree.write(output("Chapter One.m4b"), "left by the user");

    const RecoverySummary first = RecoveryWorker::run(sandbox.host(), "Pod", progress, {}, afterTags);
    EXPECT_TRUE(first.failed.empty());
    EXPECT_EQ(first.copied, 5U);
    EXPECT_EQ(first.alreadyThere, 2U);
    std::string longStem = "Octaves - ";
    for (int i = 0; i < 120; ++i)
        longStem += "\xC3\xA9";
    const std::string longName = longStem + ".mp3";
    const std::string longVariant = longStem.substr(0, longStem.size() - 2) + " 2.mp3";
    ASSERT_LE(longName.size(), 255U);
    ASSERT_LE(longVariant.size(), 255U);
    const Names expected{"Chapter One 2.m4b", "Chapter One.m4b", "Octave - Low Hum 2.mp3", "Octave - Low Hum.mp3",
                         longVariant, longName};
    EXPECT_EQ(tree.list(output()), expected);
    // The tag read leaves the copy whole: it starts at the beginning of the file.
    EXPECT_EQ(tree.read(output("Octave - Low Hum.mp3")), mp3("Low Hum", "Octave"));
    EXPECT_EQ(tree.read(output("Octave - Low Hum 2.mp3")), mp3("Low Hum", "Octave", 3));
    EXPECT_EQ(tree.read(output(longVariant)), mp3(longTitle, "Octaves", 3));
    EXPECT_EQ(tree.read(output("Chapter One.m4b")), "left by the user");

    RecordingProgress again;
    const RecoverySummary second = RecoveryWorker::run(sandbox.host(), "Pod", again, {}, afterTags);
    EXPECT_EQ(second.copied, 0U);
    EXPECT_EQ(second.alreadyThere, 7U);
    EXPECT_TRUE(second.failed.empty());
    EXPECT_EQ(tree.list(output()), expected);
}

TEST_F(RecoveryWorkerTest, AFileWhoseTagsCannotBeReadKeepsItsOwnName)
{
    const std::string id3 = tagbytes::id3v2("Low Hum", "Octave");
    const std::string mp4 = tagbytes::mp4File("Soft Rain", "Octave", std::string(4000, '\x11'));
    const struct {
        const char* name;
        std::string content;
    } cases[] = {
        {"NOTG.mp3", tagbytes::mpegFrames(4)},                   // no tag at all
        {"NOTI.mp3", mp3("", "An Artist Alone")},                // no title
        {"GARB.mp3", std::string(5000, '\x5A')},                 // no MP3
        {"HALF.m4a", mp4.substr(0, 120)},                        // cut short inside its atoms
        {"EMPT.m4a", ""},
        {"NAME.ogg", id3 + tagbytes::mpegFrames(2)},             // a kind that is not read
        {"NOEXT", id3 + tagbytes::mpegFrames(2)},
        {"DOTS.mp3", mp3("...", "")},                            // a title that leaves nothing
    };
    Names ownNames;
    for (const auto& c : cases) {
        tree.write(music("F00/") + c.name, c.content);
        ownNames.push_back(c.name);
    }
    std::sort(ownNames.begin(), ownNames.end());
    const RecoverySummary summary = RecoveryWorker::run(sandbox.host(), "Pod", progress, {}, afterTags);
    EXPECT_EQ(summary.copied, std::size(cases));
    EXPECT_TRUE(summary.failed.empty());
    EXPECT_EQ(tree.list(output()), ownNames);
    for (const auto& c : cases)
        EXPECT_EQ(tree.read(output(c.name)), c.content) << c.name;
}

std::size_t threadsOfThisProcess()
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

std::string threeDigits(int i) { return (i < 10 ? "00" : "0") + std::to_string(i); }

// Notes which files of some folders are closed after reading, from its making on.
class ReadWatch {
public:
    explicit ReadWatch(const std::vector<std::string>& folders) : fd_(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK))
    {
        for (const std::string& folder : folders)
            folders_[::inotify_add_watch(fd_, folder.c_str(), IN_CLOSE_NOWRITE)] = folder;
    }
    ~ReadWatch() { ::close(fd_); }
    ReadWatch(const ReadWatch&) = delete;
    ReadWatch& operator=(const ReadWatch&) = delete;

    // Whether every one of `paths` has been read (within ten seconds).
    bool waitForReads(std::set<std::string> paths)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!paths.empty()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd ready{fd_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) != 1)
                return false;
            alignas(inotify_event) char buffer[4096];
            const ssize_t length = ::read(fd_, buffer, sizeof buffer);
            for (ssize_t offset = 0; offset < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                if (event->len > 0)
                    paths.erase(folders_[event->wd] + "/" + event->name);
                offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return true;
    }

private:
    int fd_;
    std::map<int, std::string> folders_;
};

// Waits until a file written now in `folder` gets a later modification time than `file` has,
// so that a rewrite of `file` shows in its times, however coarse the file system's clock.
bool clockPassed(const std::string& folder, const std::string& file)
{
    struct stat before {};
    if (::stat(file.c_str(), &before) != 0)
        return false;
    const std::string probe = folder + "/clock-probe";
    for (int i = 0; i < 10000; ++i) {
        testing_support::writeFile(probe, "");
        struct stat now {};
        if (::stat(probe.c_str(), &now) != 0)
            return false;
        if (now.st_mtim.tv_sec > before.st_mtim.tv_sec
            || (now.st_mtim.tv_sec == before.st_mtim.tv_sec && now.st_mtim.tv_nsec > before.st_mtim.tv_nsec)) {
            ::unlink(probe.c_str());
            return true;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
}

// More songs than the tags are read ahead of the copy: "S000.mp3" to "S099.mp3" in four folders,
// "Song 000" to "Song 099" by "Octave".
class ReadAheadTest : public RecoveryWorkerTest {
protected:
    void SetUp() override
    {
        for (int i = 0; i < 100; ++i)
            tree.write(song(i), mp3("Song " + threeDigits(i), "Octave"));
    }
    std::string song(int i) const { return music("F0" + std::to_string(i % 4) + "/S" + threeDigits(i) + ".mp3"); }
};

TEST_F(ReadAheadTest, TagsReadAheadNameOnlyTheFileTheCopyOpens)
{
    // Entries that are no song, among them.
    ::unlink((tree / song(45)).c_str());
    ASSERT_EQ(::mkfifo((tree / song(45)).c_str(), 0644), 0);
    tree.write("outside.mp3", mp3("Outside", "Octave"));
    ::unlink((tree / song(52)).c_str());
    tree.link(song(52), tree / "outside.mp3");
    ::unlink((tree / song(34)).c_str());
    tree.link(song(34), "../../LATER.mp3");

    // Before the first copy, once the tags of the songs it touches are read ahead as far as the
    // read-ahead reaches, the player changes: in each folder one song is replaced by another file
    // and one rewritten in place, the same size. The copy list goes folder by folder, each in
    // byte order: song i is entry (i % 4) * 25 + i / 4.
    std::set<std::string> readAhead;
    for (int i : {4, 5, 6, 7, 8, 9, 10, 11, 21})
        if ((i % 4) * 25 + i / 4 < static_cast<int>(TagNamer::lookAhead))
            readAhead.insert(tree / song(i));
    ReadWatch reads({tree / music("F00"), tree / music("F01"), tree / music("F02"), tree / music("F03")});
    progress.beforeCopy = [&](int step) {
        if (step != 0)
            return;
        ASSERT_TRUE(reads.waitForReads(readAhead)) << "the tags were not read ahead";
        ASSERT_TRUE(clockPassed(tree.path(), tree / song(11)));
        for (int i = 4; i < 8; ++i) {
            tree.write(song(i) + ".new", mp3("New " + threeDigits(i), "Octave"));
            ASSERT_EQ(::rename((tree / (song(i) + ".new")).c_str(), (tree / song(i)).c_str()), 0);
        }
        for (int i = 8; i < 12; ++i)
            tree.write(song(i), mp3("Song 9" + threeDigits(i).substr(1), "Octave"));
        ::unlink((tree / song(21)).c_str());
        // A link now leads to it.
        tree.write(Sandbox::onPlayer("Pod", std::string(PlayerLayout::controlFolder) + "/LATER.mp3"), mp3("Late Song", "Octave"));
    };
    const RecoverySummary summary = RecoveryWorker::run(sandbox.host(), "Pod", progress, {}, afterTags);

    EXPECT_EQ(progress.events.size(), 101U);
    EXPECT_EQ(summary.copied, 97U);
    std::vector<FailedCopy> failed = summary.failed;
    std::sort(failed.begin(), failed.end(), [](const FailedCopy& a, const FailedCopy& b) { return a.path < b.path; });
    EXPECT_EQ(failed, (std::vector<FailedCopy>{{"F00/S052.mp3", CopyFailure::LinkOutsidePlayer},
                                               {"F01/S021.mp3", CopyFailure::UnreadableOnPlayer},
                                               {"F01/S045.mp3", CopyFailure::NotARegularFile}}));
    Names expected{"Octave - Late Song.mp3"};
    for (int i = 0; i < 100; ++i) {
        if (i >= 4 && i < 8)
            expected.push_back("Octave - New " + threeDigits(i) + ".mp3");
        else if (i >= 8 && i < 12)
            expected.push_back("Octave - Song 9" + threeDigits(i).substr(1) + ".mp3");
        else if (i != 21 && i != 34 && i != 45 && i != 52)
            expected.push_back("Octave - Song " + threeDigits(i) + ".mp3");
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(tree.list(output()), expected);
    EXPECT_EQ(tree.read(output("Octave - Song 911.mp3")), mp3("Song 911", "Octave"));
}

TEST_F(ReadAheadTest, OnlyTheNamingAfterTagsReadsOnAThreadOfItsOwnAndAStopEndsIt)
{
    for (const auto naming : {RecoveryWorker::Naming::OwnNames, afterTags}) {
        SCOPED_TRACE(naming == afterTags ? "after tags" : "own names");
        std::stop_source stop;
        const std::size_t before = threadsOfThisProcess();
        std::size_t during = 0;
        RecordingProgress stopped;
        stopped.beforeCopy = [&](int step) {
            if (step == 0)
                during = threadsOfThisProcess();
            if (step == 9)
                stop.request_stop();
        };
        const RecoverySummary summary = RecoveryWorker::run(sandbox.host(), "Pod", stopped, stop.get_token(), naming);
        EXPECT_EQ(during, before + (naming == afterTags ? 1 : 0));
        EXPECT_EQ(threadsOfThisProcess(), before);
        EXPECT_EQ(stopped.steps, 10);
        EXPECT_EQ(summary.copied, 10U);
        const Names names = tree.list(output());
        EXPECT_EQ(names.size(), 10U);
        for (const std::string& name : names)
            EXPECT_EQ(name.rfind(naming == afterTags ? "Octave - Song 0" : "S0", 0), 0U) << name;
        std::filesystem::remove_all(tree / output());
    }
}

// The tags read ahead read each song before the copy opens it, which moves the player's access
// time (on a file system that keeps access times, as the temporary folder here does: an access
// time older than a day is moved by every read); each copy still carries the times the player
// had for it before the recovery.
TEST_F(ReadAheadTest, CopiesKeepThePlayersAccessTimesUnderEitherNaming)
{
    const timespec times[2] = {{1000000000, 123456789}, {1200000000, 987654321}};
    for (const auto naming : {RecoveryWorker::Naming::OwnNames, afterTags}) {
        SCOPED_TRACE(naming == afterTags ? "after tags" : "own names");
        for (int i = 0; i < 100; ++i)
            ASSERT_EQ(::utimensat(AT_FDCWD, (tree / song(i)).c_str(), times, 0), 0);
        // Named after the tags, the read-ahead has read as many songs as it reads ahead before the
        // first copy: the copy list's first entries (song i is entry (i % 4) * 25 + i / 4).
        std::set<std::string> readAhead;
        for (int i = 0; i < 100; ++i)
            if ((i % 4) * 25 + i / 4 < static_cast<int>(TagNamer::lookAhead))
                readAhead.insert(tree / song(i));
        ReadWatch reads({tree / music("F00"), tree / music("F01"), tree / music("F02"), tree / music("F03")});
        RecordingProgress steps;
        steps.beforeCopy = [&](int step) {
            if (step == 0 && naming == afterTags) {
                ASSERT_TRUE(reads.waitForReads(readAhead)) << "the tags were not read ahead";
            }
        };
        ASSERT_EQ(RecoveryWorker::run(sandbox.host(), "Pod", steps, {}, naming).copied, 100U);
        const Names names = tree.list(output());
        ASSERT_EQ(names.size(), 100U);
        int kept = 0;
        for (const std::string& name : names) {
            struct stat info {};
            ASSERT_EQ(::stat((tree / output(name)).c_str(), &info), 0);
            kept += info.st_atim.tv_sec == times[0].tv_sec && info.st_atim.tv_nsec == times[0].tv_nsec
                 && info.st_mtim.tv_sec == times[1].tv_sec && info.st_mtim.tv_nsec == times[1].tv_nsec;
        }
        EXPECT_EQ(kept, 100);
        std::filesystem::remove_all(tree / output());
    }
}

// Makes every start of a thread of the workers fail while it lasts.
using NoThreads = platform::WorkerThreads::Refusal;

TEST_F(ReadAheadTest, WithoutAThreadForTheReadAheadTheTagsAreReadAtTheCopy)
{
    const std::size_t before = threadsOfThisProcess();
    std::size_t during = 0;
    progress.beforeCopy = [&](int step) {
        if (step == 0)
            during = threadsOfThisProcess();
    };
    RecoverySummary summary;
    {
        const NoThreads noThreads;
        summary = RecoveryWorker::run(sandbox.host(), "Pod", progress, {}, afterTags);
    }
    EXPECT_EQ(during, before);
    EXPECT_EQ(summary.copied, 100U);
    EXPECT_TRUE(summary.failed.empty());
    Names expected;
    for (int i = 0; i < 100; ++i)
        expected.push_back("Octave - Song " + threeDigits(i) + ".mp3");
    EXPECT_EQ(tree.list(output()), expected);
}

TEST_F(RecoveryWorkerTest, WithoutTheChoiceTaggedSongsKeepTheirOwnNames)
{
    tree.write(music("F00/KQRT.mp3"), mp3("Low Hum", "Octave"));
    tree.write(music("F01/BOOK.m4b"), tagbytes::mp4File("Chapter One", "", std::string(4000, '\x11')));
    EXPECT_EQ(RecoveryWorker::run(sandbox.host(), "Pod", progress).copied, 2U);
    EXPECT_EQ(tree.list(output()), (Names{"BOOK.m4b", "KQRT.mp3"}));
}

// A player that fails as real ones do (tests/support/FaultyPlayer.h): the sandbox's player "Pod"
// holds seven songs, shown from the folder "source" through the faulty player.
class FailingPlayerTest : public RecoveryWorkerTest {
protected:
    using Faults = testing_support::FaultyPlayer::Faults;

    void SetUp() override
    {
        if (const std::string why = testing_support::FaultyPlayer::unavailable(); !why.empty())
            GTEST_SKIP() << why;
        for (int i = 0; i < 7; ++i)
            tree.write(source(i), std::string(1000 + 100 * i, char('a' + i)));
    }
    static std::string name(int i) { return "S" + std::to_string(i) + ".mp3"; }
    static std::string source(int i) { return "source/" + PlayerLayout::pathOfMusic("F0" + std::to_string(i % 2) + "/" + name(i)); }
    std::unique_ptr<testing_support::FaultyPlayer> mount(const Faults& faults = {}) const
    {
        auto player = std::make_unique<testing_support::FaultyPlayer>(tree / "source", tree / "Volumes/Pod", faults);
        EXPECT_EQ(player->failure(), "");
        return player;
    }
    // The names of `songs`, in byte order as the output folder lists them.
    static Names names(std::initializer_list<int> songs)
    {
        Names names;
        for (int i : songs)
            names.push_back(name(i));
        std::sort(names.begin(), names.end());
        return names;
    }
};

// A pulled cable (the mount going with the device, or whatever a device that is gone answers) or
// a file system that ends mid-read stops the copy at the file it struck; the songs before it are
// there. A cable pulled from a player that stays mounted and answers EIO is a silent player,
// given up only after the longest silence, here a short one.
TEST_F(FailingPlayerTest, APulledCableOrAVanishedPlayerEndsTheCopyAtTheFileItStruck)
{
    // The copy lists F00 (S0, S2, S4, S6) before F01 (S1, S3, S5).
    const struct {
        const char* what;
        Faults faults;
        std::size_t after;
        bool silent = false;  // the player stays mounted and answers EIO
    } cases[] = {
        {"three opens, then the mount goes", {.failAfterOpens = 3, .pulledUnmounts = true}, 3},
        {"three opens, then ENODEV", {.failAfterOpens = 3, .pulledError = "ENODEV"}, 3},
        {"three opens, then ENXIO", {.failAfterOpens = 3, .pulledError = "ENXIO"}, 3},
        {"three opens, then ENOTCONN", {.failAfterOpens = 3, .pulledError = "ENOTCONN"}, 3},
        {"inside the second song's bytes, then the mount goes",
         {.failAfterBytes = 1000 + 600, .pulledUnmounts = true}, 1},
        {"gone inside the fifth song's bytes", {.vanishAfterBytes = 1000 + 1200 + 1400 + 1600 + 50}, 4},
        {"three opens, then EIO from a player that stays mounted", {.failAfterOpens = 3}, 3, true},
    };
    const Names order{name(0), name(2), name(4), name(6), name(1), name(3), name(5)};
    constexpr std::chrono::milliseconds silence{1000};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto player = mount(c.faults);
        RecordingProgress steps;
        const auto start = std::chrono::steady_clock::now();
        const RecoverySummary summary =
            RecoveryWorker::run(sandbox.host(), "Pod", steps, {}, RecoveryWorker::Naming::OwnNames,
                                RecoveryWorker::Playlists::Leave, RecoveryWorker::Folders::Flat,
                                RecoveryWorker::Ratings::Leave, silence);
        if (c.silent) {
            EXPECT_GE(std::chrono::steady_clock::now() - start, silence) << "the silent player was not waited for";
        }
        EXPECT_EQ(steps.steps, static_cast<int>(c.after) + 1);
        EXPECT_EQ(summary.stoppedAnsweringAfter, std::optional<std::size_t>(c.after));
        EXPECT_EQ(summary.files, 7U);
        EXPECT_EQ(summary.copied, c.after);
        EXPECT_TRUE(summary.failed.empty());
        Names copied(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(c.after));
        std::sort(copied.begin(), copied.end());
        EXPECT_EQ(tree.list(output()), copied);
        std::filesystem::remove_all(tree / output());
    }
}

// A player that resets itself, in the middle of a song or between two, is waited for: the copy
// goes on where it was once the player answers again, every song whole and none taken for
// damaged, and the wait is told while it lasts and left out of the pace of the copy.
TEST_F(FailingPlayerTest, APlayerThatResetsIsWaitedForAndTheCopyGoesOnWhereItWas)
{
    const struct {
        const char* what;
        std::uint64_t after;  // bytes
        bool uncached;
    } cases[] = {
        {"inside the third song's bytes", 1000 + 1200 + 700, false},
        {"inside the third song's bytes, read uncached", 1000 + 1200 + 700, true},
        {"at the end of the second song", 1000 + 1200, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Faults faults;
        faults.resetAfterBytes = c.after;
        faults.resetFor = std::chrono::seconds(2);
        faults.uncachedReads = c.uncached;
        const auto player = mount(faults);
        struct : ProgressListener {
            void setMaxValue(double) override {}
            void incrementBy(double) override {}
            void setCounts(const ProgressCounts& counts) override { sent.push_back(counts); }
            std::vector<ProgressCounts> sent;
        } counts;
        const RecoverySummary summary = RecoveryWorker::run(sandbox.host(), "Pod", counts);
        EXPECT_FALSE(summary.stoppedAnsweringAfter);
        EXPECT_EQ(summary.copied, 7U);
        EXPECT_TRUE(summary.failed.empty());
        EXPECT_TRUE(summary.damaged.empty());
        EXPECT_EQ(tree.list(output()), names({0, 1, 2, 3, 4, 5, 6}));
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(tree.read(output() + "/" + name(i)), std::string(1000 + 100 * i, char('a' + i))) << name(i);
        const auto waited = std::find_if(counts.sent.begin(), counts.sent.end(),
                                         [](const ProgressCounts& sent) { return sent.waitingForPlayer; });
        EXPECT_NE(waited, counts.sent.end()) << "the wait was not told";
        ASSERT_FALSE(counts.sent.empty());
        EXPECT_FALSE(counts.sent.back().waitingForPlayer);
        EXPECT_GE(counts.sent.back().waitedMilliseconds, 1500U) << "the wait counted as copying";
        std::filesystem::remove_all(tree / output());
    }
}

// Named after their tags, the tags are read ahead and so open files ahead of the copy: the cable
// is pulled earlier in the copy's terms, and the copy still ends at the first file it strikes.
TEST_F(FailingPlayerTest, APulledCableEndsTheCopyNamedAfterTagsToo)
{
    const auto player = mount({.failAfterOpens = 4, .pulledUnmounts = true});
    const RecoverySummary summary = RecoveryWorker::run(sandbox.host(), "Pod", progress, {}, afterTags);
    ASSERT_TRUE(summary.stoppedAnsweringAfter);
    EXPECT_LT(*summary.stoppedAnsweringAfter, 4U);
    EXPECT_EQ(summary.copied, *summary.stoppedAnsweringAfter);
    EXPECT_TRUE(summary.failed.empty());
    EXPECT_EQ(tree.list(output()).size(), summary.copied);
}

// A file that cannot be read on a player that still answers is that file's failure alone.
TEST_F(FailingPlayerTest, AnUnreadableFileOnAPlayerThatAnswersFailsAloneAndTheCopyGoesOn)
{
    for (const auto naming : {RecoveryWorker::Naming::OwnNames, afterTags}) {
        SCOPED_TRACE(naming == afterTags ? "after tags" : "own names");
        const auto player = mount({.failedReads = {PlayerLayout::pathOfMusic("F00/S2.mp3"), "*/S5.mp3"}});
        const RecoverySummary summary = RecoveryWorker::run(sandbox.host(), "Pod", progress, {}, naming);
        EXPECT_FALSE(summary.stoppedAnsweringAfter);
        EXPECT_EQ(summary.copied, 5U);
        EXPECT_EQ(summary.failed, (std::vector<FailedCopy>{{"F00/S2.mp3", CopyFailure::UnreadableOnPlayer},
                                                           {"F01/S5.mp3", CopyFailure::UnreadableOnPlayer}}));
        EXPECT_EQ(tree.list(output()), names({0, 1, 3, 4, 6}));
        std::filesystem::remove_all(tree / output());
    }
}

// A player unmounted (its mount point removed with it) or whose file system ended before the
// recovery is gone: nothing is made.
TEST_F(FailingPlayerTest, APlayerUnmountedOrVanishedBeforeTheRecoveryIsGone)
{
    for (const bool vanish : {false, true}) {
        SCOPED_TRACE(vanish ? "vanished" : "unmounted");
        const auto player = mount();
        ASSERT_TRUE(tree.exists(music("F00/S0.mp3")));
        if (vanish)
            player->vanish();
        else
            ASSERT_EQ(player->unmount(), "");
        RecordingProgress steps;
        const RecoverySummary summary = RecoveryWorker::run(sandbox.host(), "Pod", steps);
        EXPECT_TRUE(summary.playerGone);
        EXPECT_EQ(steps.events, (Names{"max 0"}));
        EXPECT_FALSE(summary.outputFolderMade);
        EXPECT_FALSE(tree.exists("home/Desktop"));
    }
}

TEST(FlatFolderNames, CandidatesKeepTheExtension)
{
    const struct {
        const char* name;
        unsigned index;
        const char* candidate;
    } cases[] = {{"ABCD.mp3", 1, "ABCD.mp3"}, {"ABCD.mp3", 2, "ABCD 2.mp3"}, {"a.b.c", 3, "a.b 3.c"},
                 {"NOEXT", 2, "NOEXT 2"},     {".hidden", 2, ".hidden 2"},   {"._x.m4a", 10, "._x 10.m4a"}};
    for (const auto& c : cases)
        EXPECT_EQ(FlatFolder::candidateName(c.name, c.index), c.candidate) << c.name << " " << c.index;
}

TEST(FlatFolderNames, VariantsFitTheNameLimitWithoutSplittingACharacter)
{
    const struct {
        const char* name;
        unsigned index;
        std::size_t limit;
        const char* candidate;
    } cases[] = {
        {"ABCDEFGH.mp3", 2, 12, "ABCDEF 2.mp3"},
        {"ABCDEFGH.mp3", 1, 10, "ABCDEF.mp3"},
        {"ABCDEFGH.mp3", 10, 12, "ABCDE 10.mp3"},
        {"AB\xC3\xA9\xC3\xA9.mp3", 2, 11, "AB\xC3\xA9 2.mp3"},        // "é" is not cut in two
        {"\xE2\x82\xAC\xE2\x82\xAC.mp3", 2, 11, "\xE2\x82\xAC 2.mp3"},  // nor the three bytes of "€"
        {"AB\x80\x80.mp3", 2, 9, "AB\x80 2.mp3"},                   // a byte of another encoding is one character
        {"A.longextension", 2, 12, "A.longexte 2"},                 // no room for the extension
        {"NOEXT", 2, 6, "NOEX 2"},
    };
    for (const auto& c : cases) {
        const std::string candidate = FlatFolder::candidateName(c.name, c.index, c.limit);
        EXPECT_EQ(candidate, c.candidate) << c.name << " " << c.index;
        EXPECT_LE(candidate.size(), c.limit);
    }
}

} // namespace
} // namespace recovery
