// SPDX-License-Identifier: GPL-3.0-or-later
#include "DecodingThreads.h"

#include <algorithm>
#include <thread>

namespace itunesdb {
namespace {

constexpr std::uint64_t mostThreads = 6;

} // namespace

unsigned DecodingThreads::forDatabase(std::uint64_t databaseLength)
{
    return forDatabase(databaseLength, std::thread::hardware_concurrency());
}

unsigned DecodingThreads::forDatabase(std::uint64_t databaseLength, unsigned cores)
{
    // Without the test, 0 cores would wrap round to a huge unsigned number and lift this limit.
    const std::uint64_t spare = cores > 1 ? cores - 1 : 0;
    // A database of 5.5 MiB on 4 cores gives min(5, 6, 3), so 3 threads.
    return static_cast<unsigned>(std::min({databaseLength >> 20, mostThreads, spare}));
}

} // namespace itunesdb
