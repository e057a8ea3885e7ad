// SPDX-License-Identifier: GPL-3.0-or-later
#include "WorkerThreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace platform {
namespace {

// Checks how many threads WorkerThreads picks for a job, and that work is finished when the system
// gives fewer. A Refusal object limits the starts for as long as it lives, which lets the tests
// act out a system short of threads.
constexpr std::uint64_t mib = std::uint64_t{1} << 20;

// The count is the least of whole mebibytes, six, and cores less one: 70 MiB on 4 cores gives
// min(70, 6, 3) = 3. Zero cores must give 0 and not wrap round to a huge number.
TEST(WorkerThreads, DecodingOneForEachMebibyteAtMostSixAndOneCoreLeft)
{
    const struct {
        std::uint64_t length;
        unsigned cores;
        unsigned threads;
    } cases[] = {
        {0, 16, 0},
        {mib - 1, 16, 0},        // under 1 MiB: the caller's thread alone
        {mib, 16, 1},
        {3 * mib - 1, 16, 2},
        {6 * mib, 16, 6},
        {70 * mib, 16, 6},       // the largest players' databases
        {UINT64_MAX, 16, 6},
        {70 * mib, 4, 3},        // one core left
        {70 * mib, 2, 1},
        {70 * mib, 1, 0},
        {70 * mib, 0, 0},        // the system does not say
        {2 * mib, 4, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WorkerThreads::forDecoding(c.length, c.cores), c.threads) << c.length << " bytes, " << c.cores << " cores";
}

TEST(WorkerThreads, DecodingThisMachineCountsAsItsCores)
{
    EXPECT_EQ(WorkerThreads::forDecoding(70 * mib), WorkerThreads::forDecoding(70 * mib, std::thread::hardware_concurrency()));
}

TEST(WorkerThreads, FileLooksTakeAThreadForEach256FilesAtMostFourAndOneForEachFolder)
{
    EXPECT_EQ(WorkerThreads::forFileLooks(0, 0), 1U);
    EXPECT_EQ(WorkerThreads::forFileLooks(255, 10), 1U);
    EXPECT_EQ(WorkerThreads::forFileLooks(40000, 1), 1U);
    EXPECT_LE(WorkerThreads::forFileLooks(40000, 100), 4U);
}

TEST(WorkerThreads, WorkIsDoneWhateverNumberOfThreadsCanBeStarted)
{
    for (const int allowed : {0, 1, 2, 10}) {
        const WorkerThreads::Refusal refusal(allowed);
        std::atomic<int> next{0};
        std::atomic<int> done{0};
        std::atomic<int> workers{0};
        WorkerThreads::run(4, [&] {
            ++workers;
            // Each worker draws one number past the end before it stops, so done is counted apart
            // from next.
            while (next.fetch_add(1) < 1000)
                ++done;
        });
        EXPECT_EQ(done, 1000) << allowed << " starts allowed";
        // The caller works too, so run(4) starts at most three threads: 0 allowed gives 1 worker,
        // 2 give 3, and 10 give 4.
        EXPECT_EQ(workers, std::min(allowed, 3) + 1) << allowed << " starts allowed";
    }
}

TEST(WorkerThreads, ARefusedStartGivesAThreadThatIsNotJoinable)
{
    bool ran = false;
    {
        const WorkerThreads::Refusal refusal;
        std::thread none = WorkerThreads::start([&] { ran = true; });
        EXPECT_FALSE(none.joinable());
    }
    std::thread one = WorkerThreads::start([&] { ran = true; });
    ASSERT_TRUE(one.joinable());
    // The join also makes the plain bool fit to read here.
    one.join();
    EXPECT_TRUE(ran);
}

} // namespace
} // namespace platform
