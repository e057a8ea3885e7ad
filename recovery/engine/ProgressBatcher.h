// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ProgressListener.h"

#include <chrono>
#include <functional>

namespace recovery {

// Hands a recovery's progress on to `target` in batches, so that many quick steps and counts wake
// the window thread a bounded number of times: the maximum at once; the steps summed and the
// latest counts passed on together at most once per `interval` (the first at once), and what is
// still held before a new maximum and on flush; counts that change what the copy waits on (a
// damaged part, a silent player) at once, with the steps held before them. The sum of the steps
// `target` receives equals the sum of the steps, in their order, and the last counts it receives
// are the last counts sent.
class ProgressBatcher final : public ProgressListener {
public:
    using Clock = std::chrono::steady_clock;

    ProgressBatcher(ProgressListener& target, Clock::duration interval,
                    std::function<Clock::time_point()> now = &Clock::now);

    void setMaxValue(double maximum) override;
    void incrementBy(double delta) override;
    void setCounts(const ProgressCounts& counts) override;
    // Passes on what is still held, if anything: the steps, then the counts.
    void flush();

private:
    // Passes on what is held when the interval has passed since the last time.
    void passIfDue();

    ProgressListener& target_;
    Clock::duration interval_;
    std::function<Clock::time_point()> now_;
    Clock::time_point lastPassed_ = Clock::time_point::min();
    double held_ = 0;
    bool holdingSteps_ = false;
    ProgressCounts counts_;
    bool holdingCounts_ = false;
    ProgressCounts passedCounts_;  // the last passed on
};

} // namespace recovery
