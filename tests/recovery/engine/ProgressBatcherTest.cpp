// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProgressBatcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace recovery {
namespace {

using namespace std::chrono_literals;
using Clock = ProgressBatcher::Clock;

class Recorded final : public ProgressListener {
public:
    void setMaxValue(double maximum) override { events.push_back("max " + std::to_string(long(maximum))); }
    void incrementBy(double delta) override { events.push_back("+" + std::to_string(long(delta))); }
    // The counts by the files in the folder and the bytes done.
    void setCounts(const ProgressCounts& counts) override
    {
        events.push_back("in " + std::to_string(counts.filesInFolder) + " done " + std::to_string(counts.bytesDone));
    }
    std::vector<std::string> events;
};

ProgressCounts counts(std::uint64_t inFolder, std::uint64_t done)
{
    ProgressCounts counts;
    counts.files = 10;
    counts.filesInFolder = inFolder;
    counts.bytes = 1000;
    counts.bytesDone = done;
    return counts;
}

TEST(ProgressBatcher, StepsArriveInBatchesNoOftenerThanTheIntervalAndAddUpInOrder)
{
    Recorded target;
    Clock::time_point now{};
    ProgressBatcher batches(target, 33ms, [&] { return now; });
    batches.setMaxValue(10);
    // Steps at these times (ms): the first goes at once, the rest once 33 ms have passed since
    // the last that went.
    for (const int at : {0, 1, 2, 10, 33, 34, 50, 66, 90}) {
        now = Clock::time_point{} + std::chrono::milliseconds(at);
        batches.incrementBy(1);
    }
    EXPECT_EQ(target.events, (std::vector<std::string>{"max 10", "+1", "+4", "+3"}));
    batches.flush();
    batches.flush();
    EXPECT_EQ(target.events, (std::vector<std::string>{"max 10", "+1", "+4", "+3", "+1"}));
}

TEST(ProgressBatcher, AMaximumPassesTheHeldStepsOnFirst)
{
    Recorded target;
    Clock::time_point now{};
    ProgressBatcher batches(target, 1h, [&] { return now; });
    batches.incrementBy(1);
    batches.incrementBy(1);
    batches.incrementBy(1);
    batches.setMaxValue(5);
    EXPECT_EQ(target.events, (std::vector<std::string>{"+1", "+2", "max 5"}));
}

// Counts sent per piece of a copy come in far more often than steps: they share the steps'
// batches, the latest of them passed on with the steps, so that the window thread is woken no
// more often than for the steps alone.
TEST(ProgressBatcher, CountsShareTheBatchesOfTheStepsAndTheLatestGoesOn)
{
    Recorded target;
    Clock::time_point now{};
    ProgressBatcher batches(target, 33ms, [&] { return now; });
    const auto at = [&](int milliseconds) { now = Clock::time_point{} + std::chrono::milliseconds(milliseconds); };
    batches.setMaxValue(10);
    at(0);
    batches.setCounts(counts(0, 0));  // the first goes at once
    batches.incrementBy(1);
    // A long file: its pieces at 5 ms apart, then its end.
    for (int piece = 1; piece <= 12; ++piece) {
        at(piece * 5);
        batches.setCounts(counts(0, std::uint64_t(piece) * 10));
    }
    at(61);
    batches.setCounts(counts(1, 125));
    at(62);
    batches.incrementBy(1);
    EXPECT_EQ(target.events, (std::vector<std::string>{"max 10", "in 0 done 0", "+1", "in 0 done 70"}));
    // Nothing new arrives before the next piece: what is held waits for it, or for the flush.
    batches.flush();
    EXPECT_EQ(target.events,
              (std::vector<std::string>{"max 10", "in 0 done 0", "+1", "in 0 done 70", "+1", "in 1 done 125"}));
    batches.flush();
    batches.setMaxValue(20);
    EXPECT_EQ(target.events.size(), 7U) << "a flush passes on nothing twice";
}

// A wait may last long before anything else comes: counts that change what the copy waits on pass
// at once, with the steps held before them, and so do those that end the wait.
TEST(ProgressBatcher, CountsThatChangeWhatTheCopyWaitsOnPassAtOnce)
{
    Recorded target;
    Clock::time_point now{};
    ProgressBatcher batches(target, 1h, [&] { return now; });
    batches.setCounts(counts(0, 0));  // the first goes at once
    batches.incrementBy(1);
    batches.setCounts(counts(0, 10));  // held
    ProgressCounts damaged = counts(0, 20);
    damaged.damagedSong = "KEMU.mp3";
    batches.setCounts(damaged);
    batches.setCounts(damaged);  // nothing changed: held
    ProgressCounts silent = counts(0, 20);
    silent.waitingForPlayer = true;
    batches.setCounts(silent);
    batches.setCounts(counts(0, 30));
    EXPECT_EQ(target.events, (std::vector<std::string>{"in 0 done 0", "+1", "in 0 done 20", "in 0 done 20",
                                                       "in 0 done 30"}));
}

} // namespace
} // namespace recovery
