// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ProgressListener.h"

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <vector>

namespace recovery {

// Keeps a recovery's counts as the worker goes through its copy list, file after file in its
// order, and tells the listener each time they change. A copy moves its file's bytes as it writes
// them, never beyond the size the listing found; once the file is dealt with, the rest of that
// size is done too, and in the folder when the file is there. Worker thread only.
class ProgressTally {
public:
    // `sizes` holds one size per file of the copy list (sizesOf). Tells the listener the first
    // counts.
    ProgressTally(ProgressListener& listener, std::vector<std::uint64_t> sizes);

    // The size of each file of a copy list by the look at it (PlayerFiles::lookAtMusic): that of a
    // regular file, 0 where the look found none.
    static std::vector<std::uint64_t> sizesOf(const std::vector<std::optional<struct stat>>& states);

    // The copy of the current file has written `bytes` more.
    void moved(std::size_t bytes);
    // The current file is dealt with, and in the output folder when `inFolder`; the next file of
    // the list becomes the current one.
    void fileDone(bool inFolder);

    const ProgressCounts& counts() const { return counts_; }

private:
    std::uint64_t currentSize() const { return current_ < sizes_.size() ? sizes_[current_] : 0; }

    ProgressListener& listener_;
    std::vector<std::uint64_t> sizes_;
    std::size_t current_ = 0;
    std::uint64_t moved_ = 0;  // of the current file
    ProgressCounts counts_;
};

} // namespace recovery
