#pragma once

#include "ProgressListener.h"

#include <chrono>
#include <functional>

namespace recovery {

// Hands a recovery's progress on to `target` in batches, so that many quick steps wake the
// window thread a bounded number of times: the maximum at once, steps summed and passed on at
// most once per `interval` (the first step at once), the steps still held before a new maximum
// and on flush. The sum of what `target` receives equals the sum of the steps, in their order.
class ProgressBatcher final : public ProgressListener {
public:
    using Clock = std::chrono::steady_clock;

    ProgressBatcher(ProgressListener& target, Clock::duration interval,
                    std::function<Clock::time_point()> now = &Clock::now);

    void setMaxValue(double maximum) override;
    void incrementBy(double delta) override;
    // Passes on the steps still held, if any.
    void flush();

private:
    ProgressListener& target_;
    Clock::duration interval_;
    std::function<Clock::time_point()> now_;
    Clock::time_point lastPassed_ = Clock::time_point::min();
    double held_ = 0;
    bool holding_ = false;
};

} // namespace recovery
