// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProgressTally.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <numeric>

namespace recovery {
namespace {

// The failures of a look at a file that mean the player no longer answers.
bool playerGone(int code) { return code == EIO || code == ENOTCONN || code == ENODEV || code == ENXIO; }

} // namespace

ProgressTally::ProgressTally(ProgressListener& listener, std::vector<std::uint64_t> sizes)
    : listener_(listener), sizes_(std::move(sizes))
{
    counts_.files = sizes_.size();
    counts_.bytes = std::accumulate(sizes_.begin(), sizes_.end(), std::uint64_t{0});
    listener_.setCounts(counts_);
}

std::vector<std::uint64_t> ProgressTally::sizesOnPlayer(const std::optional<platform::OpenFolder>& player,
                                                        const CopyList& list, std::stop_token stop)
{
    std::vector<std::uint64_t> sizes(list.size(), 0);
    platform::Status status;
    const auto music = player ? player->openFolderBeneath("iPod_Control/Music", status) : std::nullopt;
    if (!music)
        return sizes;
    for (std::size_t index = 0; index < list.size() && !stop.stop_requested(); ++index) {
        if (list[index].kind != platform::FileManager::EntryKind::File)
            continue;
        struct stat info {};
        if (::fstatat(music->fd(), list[index].path.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISREG(info.st_mode))
                sizes[index] = static_cast<std::uint64_t>(info.st_size);
        } else if (playerGone(errno)) {
            break;  // the copy finds out for itself; no look more waits for a device that is gone
        }
    }
    return sizes;
}

void ProgressTally::moved(std::size_t bytes)
{
    const std::uint64_t credit = std::min<std::uint64_t>(bytes, currentSize() - moved_);
    if (credit == 0)
        return;
    moved_ += credit;
    counts_.bytesInFolder += credit;
    counts_.bytesDone += credit;
    listener_.setCounts(counts_);
}

void ProgressTally::fileDone(bool inFolder)
{
    const std::uint64_t rest = currentSize() - moved_;
    counts_.bytesDone += rest;
    if (inFolder) {
        ++counts_.filesInFolder;
        counts_.bytesInFolder += rest;
    } else {
        counts_.bytesInFolder -= moved_;
    }
    moved_ = 0;
    ++current_;
    listener_.setCounts(counts_);
}

} // namespace recovery
