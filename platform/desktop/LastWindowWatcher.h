// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ApplicationDelegate.h"

#include <QObject>

namespace platform {

// Notices when a window is hidden or closed and, once the current event has been handled, asks
// the delegate whether to quit when no window is visible any more. A handler that closes one
// window and shows another therefore does not end the program. The watch, and any question it
// has scheduled, ends with the watcher; the delegate must outlive it.
class LastWindowWatcher : public QObject {
    Q_OBJECT
public:
    explicit LastWindowWatcher(ApplicationDelegate& delegate);
    ~LastWindowWatcher() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void check();

    ApplicationDelegate& delegate_;
    bool pending_ = false;
};

} // namespace platform
