// SPDX-License-Identifier: GPL-3.0-or-later
#include "ThreadStarter.h"

#include <atomic>
#include <system_error>

namespace itunesdb {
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

} // namespace

std::thread ThreadStarter::start(std::function<void()> work)
{
    if (refused())
        return {};
    try {
        return std::thread(std::move(work));
    } catch (const std::system_error&) {
        return {};
    }
}

ThreadStarter::Refusal::Refusal(int allowed) { startsAllowed = allowed; }

ThreadStarter::Refusal::~Refusal() { startsAllowed = -1; }

} // namespace itunesdb
