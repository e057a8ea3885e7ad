// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ProgressListener.h"

#include <sys/stat.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

namespace recovery {

// Keeps a recovery's counts as the worker goes through its copy list, file after file in its
// order, and tells the listener each time they change. A copy moves its file's bytes as it writes
// them, never beyond the size the listing found; once the file is dealt with, the rest of that
// size is done too, and in the folder when the file is there. It also keeps what the copy waits on
// and how long it waited, on `now`'s clock: a wait begins when the read that met the damage or
// the silence began, that is with the last thing that moved. Worker thread only.
class ProgressTally {
public:
    using Clock = std::chrono::steady_clock;

    // `sizes` holds one size per file of the copy list (sizesOf). Tells the listener the first
    // counts.
    ProgressTally(ProgressListener& listener, std::vector<std::uint64_t> sizes,
                  std::function<Clock::time_point()> now = &Clock::now);

    // The size of each file of a copy list by the look at it (PlayerFiles::lookAtMusic): that of a
    // regular file, 0 where the look found none.
    static std::vector<std::uint64_t> sizesOf(const std::vector<std::optional<struct stat>>& states);

    // The copy of the current file has written `bytes` more.
    void moved(std::size_t bytes);
    // The current file is dealt with, and in the output folder when `inFolder`; the next file of
    // the list becomes the current one. A damaged part being read is left with it.
    void fileDone(bool inFolder);
    // A read of the current file, `song` by its name on the player, failed on a player that
    // answers: its damaged part is being read, from the end of the last thing that moved on.
    void damageMet(const std::string& song);
    // The reading of the current file has passed every part that failed.
    void damageLeft();
    // The player stopped answering (from the end of the last thing that moved), or, with false,
    // answers again or is given up.
    void waitForPlayer(bool waiting);

    const ProgressCounts& counts() const { return counts_; }

private:
    std::uint64_t currentSize() const { return current_ < sizes_.size() ? sizes_[current_] : 0; }
    // Adds the time since `since` to the time waited.
    void addWait(Clock::time_point since, Clock::time_point until);

    ProgressListener& listener_;
    std::vector<std::uint64_t> sizes_;
    std::size_t current_ = 0;
    std::uint64_t moved_ = 0;  // of the current file
    ProgressCounts counts_;
    std::function<Clock::time_point()> now_;
    Clock::time_point lastMoved_;    // the end of the last piece, file or wait
    Clock::time_point damageSince_;  // while a damaged part is read
    Clock::time_point silenceSince_; // while the player is waited for
    bool silenceCounted_ = false;    // the wait for the player is no part of a damaged part's
};

} // namespace recovery
