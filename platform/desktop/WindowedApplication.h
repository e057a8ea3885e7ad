// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Application.h"
#include "LastWindowWatcher.h"

#include <memory>

namespace platform {

// Start-up of a program with windows: the Qt widget application, and the rule that the program
// asks its controller whether to quit once its last window has closed.
class WindowedApplication {
public:
    // Makes the widget application as the desktop application `applicationId` (the name of its
    // desktop entry and of its icon), loads the main window file, sends awakeFromNib and runs the
    // event loop until the program ends. Without a display it says so on standard error and
    // returns 1.
    static int applicationMain(int argc, char** argv, const char* applicationId,
                               const Application::MainWindowFile& mainWindowFile);

    // Watches the windows of `delegate`'s program: when, once the current event has been handled,
    // no window is visible, asks the delegate whether to quit, and terminates on yes. The watch
    // lasts as long as the watcher returned, which its owner keeps no longer than the delegate.
    [[nodiscard]] static std::unique_ptr<LastWindowWatcher> watchLastWindow(ApplicationDelegate& delegate);
};

} // namespace platform
