// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProgressTally.h"

#include <algorithm>
#include <numeric>

namespace recovery {

ProgressTally::ProgressTally(ProgressListener& listener, std::vector<std::uint64_t> sizes)
    : listener_(listener), sizes_(std::move(sizes))
{
    counts_.files = sizes_.size();
    counts_.bytes = std::accumulate(sizes_.begin(), sizes_.end(), std::uint64_t{0});
    listener_.setCounts(counts_);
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

std::vector<std::uint64_t> ProgressTally::sizesOf(const std::vector<std::optional<struct stat>>& states)
{
    std::vector<std::uint64_t> sizes(states.size(), 0);
    for (std::size_t index = 0; index < states.size(); ++index)
        if (states[index])
            sizes[index] = static_cast<std::uint64_t>(states[index]->st_size);
    return sizes;
}

} // namespace recovery
