// SPDX-License-Identifier: GPL-3.0-or-later
#include "PlayerWatch.h"

#include "ProgressTally.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <thread>

namespace recovery {

PlayerWatch::PlayerWatch(const player::PlayerFiles& player, std::stop_token stop, ProgressTally* tally,
                         std::string folder, std::chrono::milliseconds silence)
    : player_(player), stop_(std::move(stop)), tally_(tally), silence_(silence), folder_(std::move(folder))
{
    if (const auto mount = player_.fileSystem().mount)
        mountPoint_ = mount->mountPoint;
    struct stat info {};
    if (!folder_.empty() && ::stat(folder_.c_str(), &info) == 0)
        folderIdentity_ = std::pair{info.st_dev, info.st_ino};
}

bool PlayerWatch::answers(int& goneCode, ReadBefore current) const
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
    // A folder removed, or a mount point left bare, is no longer the player; one that cannot be
    // looked at for another reason (EIO) may be a silent one's.
    if (folderIdentity_) {
        struct stat info {};
        if (::stat(folder_.c_str(), &info) != 0 ? errno == ENOENT || errno == ENOTDIR || meansDeviceGone(errno)
                                                : std::pair{info.st_dev, info.st_ino} != *folderIdentity_) {
            goneCode = ENODEV;
            return false;
        }
    }
    const bool lists = player_.answers();
    const ReadBefore before = kept_ ? ReadBefore{kept_.get(), 0} : current;
    // The file is read again even where the top does not list: its failure tells a player gone.
    if (!before.file)
        return lists;
    // The page the kernel may hold of it would answer for a player that no longer does.
    if (before.file->descriptor() >= 0)
        ::posix_fadvise(before.file->descriptor(), 0, 0, POSIX_FADV_DONTNEED);
    std::array<std::byte, 512> sector;
    platform::Status status;
    if (!before.file->readAt(before.offset, sector, status)) {
        if (meansDeviceGone(status.code()))
            goneCode = status.code();
        return false;
    }
    return lists;
}

PlayerWatch::Answer PlayerWatch::awaitAnswer(int code, ReadBefore current)
{
    if (meansDeviceGone(code))
        return Answer::Gone;
    int gone = 0;
    if (answers(gone, current))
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
        if (answers(gone, current)) {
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
