// SPDX-License-Identifier: GPL-3.0-or-later
#include "WorkerThreads.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <vector>

namespace platform {
namespace {

// The starts that a Refusal still allows; -1 while none is held.
std::atomic<int> startsAllowed{-1};

// Whether a Refusal turns this start down; a start it allows is counted.
bool refused()
{
    int allowed = startsAllowed.load();
    while (allowed > 0 && !startsAllowed.compare_exchange_weak(allowed, allowed - 1)) {
    }
    return allowed == 0;
}

unsigned cores() { return std::max(1U, std::thread::hardware_concurrency()); }

// A thread of the kind `Thread` running `work`; one that is not joinable, `work` not run, when a
// Refusal or the system turns the start down.
template <typename Thread, typename Work>
Thread started(Work work)
{
    if (refused())
        return {};
    try {
        return Thread(std::move(work));
    } catch (const std::system_error&) {
        return {};
    }
}

} // namespace

unsigned WorkerThreads::forFileLooks(std::size_t files, std::size_t folders)
{
    constexpr std::size_t filesPerThread = 256;
    constexpr std::size_t mostThreads = 4;
    return static_cast<unsigned>(
        std::max<std::size_t>(1, std::min<std::size_t>({mostThreads, cores(), files / filesPerThread, folders})));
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
    return forDecoding(databaseLength, std::thread::hardware_concurrency());
}

unsigned WorkerThreads::forDecoding(std::uint64_t databaseLength, unsigned cores)
{
    constexpr std::uint64_t mostThreads = 6;
    const std::uint64_t spare = cores > 1 ? cores - 1 : 0;
    return static_cast<unsigned>(std::min({databaseLength >> 20, mostThreads, spare}));
}

std::thread WorkerThreads::start(std::function<void()> work) { return started<std::thread>(std::move(work)); }

std::jthread WorkerThreads::startStoppable(std::function<void(std::stop_token)> work)
{
    return started<std::jthread>(std::move(work));
}

void WorkerThreads::run(unsigned threads, const std::function<void()>& work)
{
    std::vector<std::jthread> helpers;  // joined as they go, after the caller's share
    for (unsigned t = 1; t < threads; ++t) {
        std::jthread helper = startStoppable([&work](std::stop_token) { work(); });
        if (!helper.joinable())
            break;  // the threads started, and this one, share what is left
        helpers.push_back(std::move(helper));
    }
    work();
}

WorkerThreads::Refusal::Refusal(int allowed) { startsAllowed = allowed; }

WorkerThreads::Refusal::~Refusal() { startsAllowed = -1; }

} // namespace platform
