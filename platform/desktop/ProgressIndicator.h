// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

class QProgressBar;

namespace platform {

// A determinate progress indicator over a bar: a maximum and a value as doubles, shown on a bar
// whose integer range they may exceed without wrapping. Main thread only.
class ProgressIndicator : public QObject {
    Q_OBJECT
public:
    explicit ProgressIndicator(QProgressBar* bar);

    void setMaxValue(double maximum);
    void incrementBy(double delta);
    double maxValue() const { return maximum_; }
    double doubleValue() const { return value_; }

private:
    void show();

    QProgressBar* bar_;
    double minimum_;
    double maximum_;
    double value_;
};

} // namespace platform
