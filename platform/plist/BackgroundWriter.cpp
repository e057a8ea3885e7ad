// SPDX-License-Identifier: GPL-3.0-or-later
#include "BackgroundWriter.h"

#include "MachineFiles.h"

namespace platform {

// Hands chunks from the caller to a writing thread through one pending slot, guarded by mutex_ and
// signalled by changed_. The thread starts in the constructor, which works because thread_ is
// declared last and the other members already exist by then.
BackgroundWriter::BackgroundWriter(int fd, std::string_view name) : fd_(fd), name_(name), thread_([this] { run(); }) {}

BackgroundWriter::~BackgroundWriter() { finish(); }

bool BackgroundWriter::put(std::string& chunk)
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !hasPending_ || !status_.ok(); });
    if (!status_.ok())
        return false;
    pending_.swap(chunk);
    hasPending_ = true;
    changed_.notify_all();
    return true;
}

Status BackgroundWriter::finish()
{
    {
        std::unique_lock lock(mutex_);
        stopping_ = true;
        changed_.notify_all();
    }
    // The destructor calls finish() again after an explicit call, and a joined thread must not be
    // joined twice.
    if (thread_.joinable())
        thread_.join();
    return status_;
}

void BackgroundWriter::run()
{
    std::string chunk;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return hasPending_ || stopping_; });
            // Testing the slot rather than stopping_ lets a chunk queued before finish() still be
            // written.
            if (!hasPending_)
                return;
            chunk.swap(pending_);
            hasPending_ = false;
            changed_.notify_all();
        }
        // Writing happens outside the lock, so put() can queue the next chunk meanwhile.
        const Status status = MachineFiles::writeAll(fd_, chunk, "write", name_);
        if (!status.ok()) {
            // Nothing more is written: what waits is dropped, and put stops waiting.
            std::lock_guard lock(mutex_);
            status_ = status;
            hasPending_ = false;
            changed_.notify_all();
            return;
        }
    }
}

} // namespace platform
