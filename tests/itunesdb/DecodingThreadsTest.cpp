// SPDX-License-Identifier: GPL-3.0-or-later
#include "DecodingThreads.h"

#include <gtest/gtest.h>

#include <thread>

namespace itunesdb {
namespace {

constexpr std::uint64_t mib = std::uint64_t{1} << 20;

TEST(DecodingThreads, OneForEachMebibyteAtMostSixAndOneCoreLeft)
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
        EXPECT_EQ(DecodingThreads::forDatabase(c.length, c.cores), c.threads) << c.length << " bytes, " << c.cores << " cores";
}

TEST(DecodingThreads, ThisMachineCountsAsItsCores)
{
    EXPECT_EQ(DecodingThreads::forDatabase(70 * mib), DecodingThreads::forDatabase(70 * mib, std::thread::hardware_concurrency()));
}

} // namespace
} // namespace itunesdb
