// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Status.h"

#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace platform {

// Writes chunks to an open file on a thread of its own, in the order given, so that making the
// next chunk overlaps writing the last one. One chunk waits at most; put blocks while it does.
// Chunks change hands without a copy: the writer and its caller swap buffers.
class BackgroundWriter {
public:
    // `name` names the file in a failure.
    BackgroundWriter(int fd, std::string_view name);
    ~BackgroundWriter();
    BackgroundWriter(const BackgroundWriter&) = delete;
    BackgroundWriter& operator=(const BackgroundWriter&) = delete;

    // Queues `chunk`, taking its bytes and leaving in their place the memory of a chunk written
    // before (its contents unspecified); false once a write has failed.
    bool put(std::string& chunk);
    // Waits until everything queued is written; the first failure, if any.
    Status finish();

private:
    void run();

    int fd_;
    std::string name_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string pending_;
    bool hasPending_ = false;
    bool stopping_ = false;
    Status status_;
    std::thread thread_;
};

} // namespace platform
