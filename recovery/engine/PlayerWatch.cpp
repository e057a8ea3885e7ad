// SPDX-License-Identifier: GPL-3.0-or-later
#include "PlayerWatch.h"

#include "ProgressTally.h"

#include <fcntl.h>

#include <array>
#include <cerrno>
#include <thread>

namespace recovery {
namespace {

// The failures that mean the device holding the player is gone (unplugged, or its file system
// ended): no later operation on it can succeed.
bool meansDeviceGone(int code) { return code == ENOTCONN || code == ENODEV || code == ENXIO || code == ENOMEDIUM; }

} // namespace

PlayerWatch::PlayerWatch(const player::PlayerFiles& player, std::stop_token stop, ProgressTally* tally,
                         std::chrono::milliseconds silence)
    : player_(player), stop_(std::move(stop)), tally_(tally), silence_(silence)
{
    if (const auto mount = player_.fileSystem().mount)
        mountPoint_ = mount->mountPoint;
}

void PlayerWatch::readWell(const player::PlayerFiles::MusicEntry& entry, std::uint64_t offset)
{
    const std::lock_guard lock(mutex_);
    if (!knownGood_ || knownGood_->entry != entry)
        knownGood_ = KnownGood{entry, offset};
}

bool PlayerWatch::answers(int& goneCode) const
{
    goneCode = 0;
    // A mount that ended, or a folder that now lies on another file system, is no longer the player.
    if (mountPoint_) {
        const auto mount = player_.fileSystem().mount;
        if (!mount || mount->mountPoint != *mountPoint_) {
            goneCode = ENODEV;
            return false;
        }
    }
    const bool lists = player_.answers();
    std::optional<KnownGood> known;
    {
        const std::lock_guard lock(mutex_);
        known = knownGood_;
    }
    // The file is read again even where the top does not list: its failure tells a player gone.
    if (!known)
        return lists;
    platform::Status status;
    const std::unique_ptr<player::PlayerFile> file = player_.openMusic(known->entry, status);
    if (!file) {
        if (meansDeviceGone(status.code()))
            goneCode = status.code();
        return false;
    }
    // The page the kernel may hold of it would answer for a player that no longer does.
    if (file->descriptor() >= 0)
        ::posix_fadvise(file->descriptor(), 0, 0, POSIX_FADV_DONTNEED);
    std::array<std::byte, 512> sector;
    if (!file->readAt(known->offset, sector, status)) {
        if (meansDeviceGone(status.code()))
            goneCode = status.code();
        return false;
    }
    return lists;
}

PlayerWatch::Answer PlayerWatch::awaitAnswer(int code)
{
    if (meansDeviceGone(code))
        return Answer::Gone;
    int gone = 0;
    if (answers(gone))
        return Answer::Answers;
    if (gone != 0)
        return Answer::Gone;
    if (tally_)
        tally_->waitForPlayer(true);
    const auto end = std::chrono::steady_clock::now() + silence_;
    Answer answer = Answer::Gone;
    while (std::chrono::steady_clock::now() < end) {
        // Slept in short steps, so that a stop is heeded at once.
        const auto next = std::chrono::steady_clock::now() + askEvery;
        while (std::chrono::steady_clock::now() < next && !stop_.stop_requested())
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (stop_.stop_requested()) {
            answer = Answer::Stopped;
            break;
        }
        if (answers(gone)) {
            answer = Answer::Back;
            break;
        }
        if (gone != 0)
            break;
    }
    if (tally_)
        tally_->waitForPlayer(false);
    return answer;
}

} // namespace recovery
