// SPDX-License-Identifier: GPL-3.0-or-later
// The progress indicator over a Qt progress bar, whose range is an int.
#include "ProgressIndicator.h"

#include <QProgressBar>

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(ProgressIndicator, CountsAboveTheBarsRangeDoNotWrap)
{
    QProgressBar bar;
    bar.setRange(0, 1);
    ProgressIndicator progress(&bar);
    progress.setMaxValue(4294967295.0);
    EXPECT_GT(bar.maximum(), 0);
    progress.incrementBy(2147483648.0);
    EXPECT_EQ(progress.doubleValue(), 2147483648.0);
    EXPECT_NEAR(double(bar.value()) / bar.maximum(), 0.5, 1e-6);
    progress.incrementBy(2147483647.0);
    EXPECT_EQ(bar.value(), bar.maximum());

    progress.setMaxValue(0);
    EXPECT_EQ(bar.value(), 0);
    EXPECT_GT(bar.maximum(), bar.minimum()) << "an empty list must not turn the bar into a busy indicator";
}

} // namespace
} // namespace platform
