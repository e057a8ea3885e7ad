#include "ProgressBatcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace recovery {
namespace {

using namespace std::chrono_literals;
using Clock = ProgressBatcher::Clock;

class Recorded final : public ProgressListener {
public:
    void setMaxValue(double maximum) override { events.push_back("max " + std::to_string(long(maximum))); }
    void incrementBy(double delta) override { events.push_back("+" + std::to_string(long(delta))); }
    std::vector<std::string> events;
};

TEST(ProgressBatcher, StepsArriveInBatchesNoOftenerThanTheIntervalAndAddUpInOrder)
{
    Recorded target;
    Clock::time_point now{};
    ProgressBatcher batches(target, 33ms, [&] { return now; });
    batches.setMaxValue(10);
    // Steps at these times (ms): the first goes at once, the rest once 33 ms have passed since
    // the last that went.
    for (const int at : {0, 1, 2, 10, 33, 34, 50, 66, 90}) {
        now = Clock::time_point{} + std::chrono::milliseconds(at);
        batches.incrementBy(1);
    }
    EXPECT_EQ(target.events, (std::vector<std::string>{"max 10", "+1", "+4", "+3"}));
    batches.flush();
    batches.flush();
    EXPECT_EQ(target.events, (std::vector<std::string>{"max 10", "+1", "+4", "+3", "+1"}));
}

TEST(ProgressBatcher, AMaximumPassesTheHeldStepsOnFirst)
{
    Recorded target;
    Clock::time_point now{};
    ProgressBatcher batches(target, 1h, [&] { return now; });
    batches.incrementBy(1);
    batches.incrementBy(1);
    batches.incrementBy(1);
    batches.setMaxValue(5);
    EXPECT_EQ(target.events, (std::vector<std::string>{"+1", "+2", "max 5"}));
}

} // namespace
} // namespace recovery
