// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProgressBatcher.h"

namespace recovery {

// Holds steps and counts back and passes them to the target when a call finds the interval over.
// No timer runs here, so whatever is held after the last call stays until flush is called.
ProgressBatcher::ProgressBatcher(ProgressListener& target, Clock::duration interval,
                                 std::function<Clock::time_point()> now)
    : target_(target), interval_(interval), now_(std::move(now))
{
}

void ProgressBatcher::setMaxValue(double maximum)
{
    flush();
    target_.setMaxValue(maximum);
}

void ProgressBatcher::incrementBy(double delta)
{
    held_ += delta;
    holdingSteps_ = true;
    passIfDue();
}

void ProgressBatcher::setCounts(const ProgressCounts& counts)
{
    // What the copy waits on is passed at once: the wait may last long before anything else comes.
    const bool waitChanged = counts.damagedSong != passedCounts_.damagedSong
                             || counts.waitingForPlayer != passedCounts_.waitingForPlayer;
    counts_ = counts;
    holdingCounts_ = true;
    // The flush also sends the steps held so far, and the interval starts afresh from here.
    if (waitChanged) {
        flush();
        lastPassed_ = now_();
    } else {
        passIfDue();
    }
}

void ProgressBatcher::passIfDue()
{
    const Clock::time_point now = now_();
    // The test for the first pass must come first, since subtracting the smallest time point would
    // overflow. With an interval of 100 ms, calls at 0, 40 and 100 pass, hold and pass.
    if (lastPassed_ == Clock::time_point::min() || now - lastPassed_ >= interval_) {
        flush();
        lastPassed_ = now;
    }
}

void ProgressBatcher::flush()
{
    if (holdingSteps_) {
        target_.incrementBy(held_);
        held_ = 0;
        holdingSteps_ = false;
    }
    if (holdingCounts_) {
        target_.setCounts(counts_);
        passedCounts_ = counts_;
        holdingCounts_ = false;
    }
}

} // namespace recovery
