// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "UniqueFd.h"

#include <sys/types.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <stop_token>
#include <thread>

namespace recovery {

// Starts the write-out of finished copies to the disk at once, on a thread of its own, rather
// than when the dirty pages of many copies reach the kernel's threshold: the disk writes while
// the next copies are made, and the write-out that follows a recovery (a sync, the unmount of a
// stick) is short. The copy never waits for it: starting a write-out can wait for the disk,
// which would slow a copy that goes to memory down to the disk's speed. The thread starts with
// the first file and ends with the object; what it has not reached by then the kernel writes
// out in its own time, as it would have.
class EarlyWriteOut {
public:
    // Copies shorter than this are left to the kernel, which gathers their write-out better.
    static constexpr off_t shortest = off_t{2} << 20;
    // Files waiting beyond this many are left to the kernel too.
    static constexpr std::size_t mostWaiting = 64;

    EarlyWriteOut() = default;
    ~EarlyWriteOut();
    EarlyWriteOut(const EarlyWriteOut&) = delete;
    EarlyWriteOut& operator=(const EarlyWriteOut&) = delete;

    // Has the write-out of the file open at `fd`, a descriptor of its own, started; closes it.
    void start(platform::UniqueFd fd);

private:
    void work(const std::stop_token& stop);

    std::mutex mutex_;
    std::condition_variable_any waiting_;
    std::deque<platform::UniqueFd> files_;
    std::jthread thread_;  // last: it goes first
};

} // namespace recovery
