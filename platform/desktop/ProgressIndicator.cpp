// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProgressIndicator.h"

#include <QProgressBar>

#include <algorithm>
#include <cmath>

namespace platform {
namespace {

// The bar's own range is an int; larger ranges are shown scaled down to this many steps.
constexpr double largestBarRange = 1'000'000'000.0;

} // namespace

ProgressIndicator::ProgressIndicator(QProgressBar* bar)
    : QObject(bar), bar_(bar), minimum_(bar->minimum()), maximum_(bar->maximum()), value_(bar->value())
{
    if (value_ < minimum_)
        value_ = minimum_;
}

void ProgressIndicator::setMaxValue(double maximum)
{
    maximum_ = maximum;
    show();
}

void ProgressIndicator::incrementBy(double delta)
{
    value_ += delta;
    show();
}

void ProgressIndicator::show()
{
    const double range = std::max(0.0, maximum_ - minimum_);
    const double steps = std::min(range, largestBarRange);
    const double done = range > 0 ? std::clamp((value_ - minimum_) / range, 0.0, 1.0) : 0.0;
    // A range of 0 would turn the bar into a busy indicator: an empty list shows an empty bar.
    bar_->setRange(0, std::max(1, static_cast<int>(steps)));
    bar_->setValue(static_cast<int>(std::floor(done * steps)));
}

} // namespace platform
