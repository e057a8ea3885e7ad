// SPDX-License-Identifier: GPL-3.0-or-later
#include "WorkerThreads.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace platform {
namespace {

std::atomic<bool> startsFail{false};

unsigned cores() { return std::max(1U, std::thread::hardware_concurrency()); }

} // namespace

unsigned WorkerThreads::forFileLooks(std::size_t files, std::size_t folders)
{
    constexpr std::size_t filesPerThread = 256;
    constexpr std::size_t mostThreads = 4;
    return static_cast<unsigned>(std::max<std::size_t>(
        1, std::min<std::size_t>({mostThreads, cores(), files / filesPerThread, folders})));
}

unsigned WorkerThreads::forNameChecks(std::size_t names)
{
    constexpr std::size_t namesPerThread = 128;
    constexpr std::size_t mostThreads = 4;
    return static_cast<unsigned>(std::max<std::size_t>(
        1, std::min<std::size_t>({mostThreads, cores(), (names + namesPerThread - 1) / namesPerThread})));
}

unsigned WorkerThreads::forDecoding(std::uint64_t databaseLength)
{
    const unsigned available = cores() - 1;
    return static_cast<unsigned>(std::min<std::uint64_t>({databaseLength >> 20, 6, available}));
}

void WorkerThreads::run(unsigned threads, const std::function<void()>& work)
{
    std::vector<std::jthread> helpers;
    for (unsigned t = 1; t < threads && !startsFail.load(); ++t) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // the threads started, and this one, share what is left
        }
    }
    work();
}

std::jthread WorkerThreads::start(std::function<void(std::stop_token)> work)
{
    if (startsFail.load())
        return {};
    try {
        return std::jthread(std::move(work));
    } catch (const std::system_error&) {
        return {};
    }
}

void WorkerThreads::failStartsForTesting(bool fail) { startsFail = fail; }

} // namespace platform
