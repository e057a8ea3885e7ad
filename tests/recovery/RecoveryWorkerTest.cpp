/*
 * Checks that a recovery copies the files below a player's music folder into one flat folder,
 * reports its progress and accounts for every file. Each test first lays out a player under
 * Volumes in the sandbox's tree, then calls RecoveryWorker::run with the volume's name and a
 * recording listener, and last compares the events, the summary and the output folder. The
 * listener can also change the tree between two steps, which is how a file vanishes during a run.
 * The names proposed on a clash are tested without a tree.
 */
#include "FlatFolder.h"
#include "RecoveryWorker.h"
#include "Sandbox.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

namespace recovery {
namespace {

using Names = std::vector<std::string>;
using testing_support::Sandbox;

// Records the progress as the worker reports it; `beforeCopy` runs at each step.
class RecordingProgress final : public ProgressListener {
public:
    void setMaxValue(double maximum) override { events.push_back("max " + std::to_string(static_cast<long>(maximum))); }
    void incrementBy(double delta) override
    {
        // The event is recorded first, and the hook then gets the number of steps before this one,
        // so 0 means the first file. Since the step comes before its copy, what the hook does to
        // the tree still affects that file.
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
    std::string music(const std::string& relative) const { return "Volumes/Pod/iPod_Control/Music/" + relative; }
    // Without an argument this is the folder itself, with no slash at its end.
    std::string output(const std::string& relative = "") const
    {
        return "home/Desktop/Songlift" + (relative.empty() ? "" : "/" + relative);
    }

    Sandbox sandbox;
    // Bound to the sandbox's own tree, so the sandbox has to be declared above it.
    const testing_support::TempTree& tree = sandbox.tree();
    RecordingProgress progress;
};

// Hidden files and those beginning with "._" count as files, and empty folders don't, which gives
// 4. The names compare by their bytes: "._" sorts before ".h", and both before the capitals.
TEST_F(RecoveryWorkerTest, CopiesEveryFileFlatWithOneStepBeforeEach)
{
    tree.write(music("F00/AAAA.mp3"), "a");
    tree.write(music("F00/deeper/still/BBBB.m4a"), "b");
    tree.write(music(".hidden"), "h");
    tree.write(music("F01/._AAAA.mp3"), "resource");
    tree.makeFolder(music("F02"));
    tree.makeFolder(music("F03/empty"));

    const RecoverySummary summary = RecoveryWorker::run("Pod", progress);
    EXPECT_EQ(progress.events, (Names{"max 4", "+1", "+1", "+1", "+1"}));
    EXPECT_EQ(summary.copied, 4U);
    EXPECT_TRUE(summary.failed.empty());
    EXPECT_EQ(tree.list(output()), (Names{"._AAAA.mp3", ".hidden", "AAAA.mp3", "BBBB.m4a"}));
    EXPECT_EQ(tree.read(output("BBBB.m4a")), "b");
}

TEST_F(RecoveryWorkerTest, MissingMusicFolderStillMakesTheOutputFolderWithItsParents)
{
    tree.makeFolder("Volumes/Pod/iPod_Control");
    const RecoverySummary summary = RecoveryWorker::run("Pod", progress);
    EXPECT_EQ(progress.events, (Names{"max 0"}));
    // The counts are unsigned, so one comparison of their sum with zero covers all three.
    EXPECT_EQ(summary.copied + summary.alreadyThere + summary.failed.size(), 0U);
    EXPECT_TRUE(tree.list(output()).empty());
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

    // ABCD.mp3 takes "first". "second" differs and becomes ABCD 2, the repeated "first" is found
    // to be there already, and "third" finds 2 and 3 taken, the latter by the user's file, and
    // becomes ABCD 4. With the two NOEXT files that makes 5 copied and 1 already there.
    const RecoverySummary first = RecoveryWorker::run("Pod", progress);
    EXPECT_EQ(first.copied, 5U);
    EXPECT_EQ(first.alreadyThere, 1U);
    EXPECT_EQ(tree.read(output("ABCD.mp3")), "first");
    EXPECT_EQ(tree.read(output("ABCD 2.mp3")), "second");
    EXPECT_EQ(tree.read(output("ABCD 3.mp3")), "left by the user");
    EXPECT_EQ(tree.read(output("ABCD 4.mp3")), "third");
    EXPECT_EQ(tree.read(output("NOEXT 2")), "y");
    const Names afterFirst = tree.list(output());

    RecordingProgress again;
    const RecoverySummary second = RecoveryWorker::run("Pod", again);
    EXPECT_EQ(second.copied, 0U);
    // All six sources now find their content under one of their candidate names, including those
    // that were renamed.
    EXPECT_EQ(second.alreadyThere, 6U);
    EXPECT_EQ(tree.list(output()), afterFirst);
}

TEST_F(RecoveryWorkerTest, VanishedFileIsReportedAndLeavesNoPartialFile)
{
    tree.write(music("F00/AAAA.mp3"), "a");
    tree.write(music("F00/BBBB.mp3"), "b");
    tree.write(music("F00/CCCC.mp3"), "c");
    // Step 1 comes just before the second file, BBBB.mp3, which is deleted after it was counted
    // and before it is read.
    progress.beforeCopy = [&](int step) {
        if (step == 1)
            ::unlink((tree / music("F00/BBBB.mp3")).c_str());
    };
    const RecoverySummary summary = RecoveryWorker::run("Pod", progress);
    // One maximum and three steps: the file that fails still takes its step, so the bar reaches
    // its end.
    EXPECT_EQ(progress.events.size(), 4U);
    EXPECT_EQ(summary.copied, 2U);
    EXPECT_EQ(summary.failed, (std::vector<FailedCopy>{{"F00/BBBB.mp3", CopyFailure::UnreadableOnPlayer}}));
    EXPECT_EQ(tree.list(output()), (Names{"AAAA.mp3", "CCCC.mp3"}));
}

TEST_F(RecoveryWorkerTest, LeftoverTemporariesAreRemovedAndNeverTakenForSongs)
{
    tree.write(music("F00/AAAA.mp3"), "a");
    // A killed run's half-written copy: its writer (a process id that cannot exist) is gone.
    tree.write(output(std::string(FlatFolder::temporaryPrefix) + "999999999-0"), "half");
    const RecoverySummary summary = RecoveryWorker::run("Pod", progress);
    EXPECT_EQ(summary.copied, 1U);
    EXPECT_EQ(tree.list(output()), (Names{"AAAA.mp3"}));
}

// Index 1 is the name itself, and from 2 on the number goes before the last dot, as a.b.c turns
// into "a.b 3.c". A dot at the very front begins no extension, so .hidden gets its number at the
// end.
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

} // namespace
} // namespace recovery
