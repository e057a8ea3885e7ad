// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProgressTally.h"

#include <algorithm>
#include <numeric>

namespace recovery {

// Follows the copy list with one current file, whose credited bytes are kept apart so that
// finishing the file can add the rest or take them back. Every wait starts at the time of the last
// movement, which moves, finished files and ended waits renew. The clock member is declared before
// that time, so it is ready when the constructor first calls it.
ProgressTally::ProgressTally(ProgressListener& listener, std::vector<std::uint64_t> sizes,
                             std::function<Clock::time_point()> now)
    : listener_(listener), sizes_(std::move(sizes)), now_(std::move(now)), lastMoved_(now_())
{
    counts_.files = sizes_.size();
    counts_.bytes = std::accumulate(sizes_.begin(), sizes_.end(), std::uint64_t{0});
    listener_.setCounts(counts_);
}

void ProgressTally::moved(std::size_t bytes)
{
    lastMoved_ = now_();
    // Credit stops at the listed size: with 1000 listed and 900 moved, a piece of 300 adds 100.
    // The time above is renewed even when nothing is credited.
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
    const Clock::time_point now = now_();
    if (!counts_.damagedSong.empty()) {
        addWait(damageSince_, now);
        counts_.damagedSong.clear();
    }
    lastMoved_ = now;
    const std::uint64_t rest = currentSize() - moved_;
    counts_.bytesDone += rest;
    if (inFolder) {
        ++counts_.filesInFolder;
        counts_.bytesInFolder += rest;
    } else {
        // Takes back only what this file had credited. A file of 1000 that fails after 300 adds
        // its last 700 to the bytes done and removes 300 from those in the folder.
        counts_.bytesInFolder -= moved_;
    }
    moved_ = 0;
    ++current_;
    listener_.setCounts(counts_);
}

void ProgressTally::damageMet(const std::string& song)
{
    if (!counts_.damagedSong.empty())
        return;
    damageSince_ = lastMoved_;
    counts_.damagedSong = song.empty() ? std::string("?") : song;
    listener_.setCounts(counts_);
}

void ProgressTally::damageLeft()
{
    if (counts_.damagedSong.empty())
        return;
    const Clock::time_point now = now_();
    addWait(damageSince_, now);
    lastMoved_ = now;
    counts_.damagedSong.clear();
    listener_.setCounts(counts_);
}

void ProgressTally::waitForPlayer(bool waiting)
{
    if (waiting == counts_.waitingForPlayer)
        return;
    const Clock::time_point now = now_();
    if (waiting) {
        // Within a damaged part the wait for the player is counted as a part of that one.
        silenceCounted_ = counts_.damagedSong.empty();
        silenceSince_ = lastMoved_;
    } else {
        // Uses the choice made when the silence began, as the damaged part may have ended since.
        if (silenceCounted_)
            addWait(silenceSince_, now);
        // Renewed for an uncounted wait too, so that the next wait does not reach back over this
        // one.
        lastMoved_ = now;
    }
    counts_.waitingForPlayer = waiting;
    listener_.setCounts(counts_);
}

void ProgressTally::addWait(Clock::time_point since, Clock::time_point until)
{
    if (until > since)
        counts_.waitedMilliseconds += static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(until - since).count());
}

std::vector<std::uint64_t> ProgressTally::sizesOf(const std::vector<std::optional<struct stat>>& states)
{
    std::vector<std::uint64_t> sizes(states.size(), 0);
    // An entry without a state keeps size 0, so the indexes still match the copy list.
    for (std::size_t index = 0; index < states.size(); ++index)
        if (states[index])
            sizes[index] = static_cast<std::uint64_t>(states[index]->st_size);
    return sizes;
}

} // namespace recovery
