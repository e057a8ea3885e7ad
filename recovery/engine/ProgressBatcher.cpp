#include "ProgressBatcher.h"

namespace recovery {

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
    holding_ = true;
    const Clock::time_point now = now_();
    if (lastPassed_ == Clock::time_point::min() || now - lastPassed_ >= interval_) {
        flush();
        lastPassed_ = now;
    }
}

void ProgressBatcher::flush()
{
    if (!holding_)
        return;
    target_.incrementBy(held_);
    held_ = 0;
    holding_ = false;
}

} // namespace recovery
