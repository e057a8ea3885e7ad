// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ProgressListener.h"

#include <stop_token>

namespace testing_support {

// A listener of a recovery (for the engine's tests and benchmarks) that stops it once it has
// taken on `files` files: the stop is requested at that file's step, before its copy.
class StopAfter final : public recovery::ProgressListener {
public:
    StopAfter(std::stop_source& stop, int files) : stop_(stop), left_(files) {}
    void setMaxValue(double) override {}
    void incrementBy(double) override
    {
        if (--left_ == 0)
            stop_.request_stop();
    }

private:
    std::stop_source& stop_;
    int left_;
};

} // namespace testing_support
