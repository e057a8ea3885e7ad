// SPDX-License-Identifier: GPL-3.0-or-later
#include "EarlyWriteOut.h"

#include <fcntl.h>

namespace recovery {

// Hands descriptors from start to one worker thread through a queue that the mutex guards, oldest
// first; each is closed once its write-out has been asked for.
EarlyWriteOut::~EarlyWriteOut()
{
    if (thread_.joinable()) {
        thread_.request_stop();
        thread_.join();
    }
}

void EarlyWriteOut::start(platform::UniqueFd fd)
{
    if (!fd.valid())
        return;
    const std::lock_guard lock(mutex_);
    if (files_.size() >= mostWaiting)
        return;
    files_.push_back(std::move(fd));
    if (!thread_.joinable())
        thread_ = std::jthread([this](std::stop_token stop) { work(stop); });
    else
        waiting_.notify_one();
}

void EarlyWriteOut::work(const std::stop_token& stop)
{
    for (;;) {
        platform::UniqueFd file;
        {
            std::unique_lock lock(mutex_);
            // After a stop request this still returns true while files are queued, so the thread
            // empties the queue before it ends, and the destructor's join waits for that.
            if (!waiting_.wait(lock, stop, [this] { return !files_.empty(); }))
                return;
            file = std::move(files_.front());
            files_.pop_front();
        }
        // Every dirty page of the file not yet being written; a hint, whose failure changes
        // nothing.
        ::sync_file_range(file.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
    }
}

} // namespace recovery
