// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ApplicationDelegate.h"

#include <functional>
#include <memory>

namespace platform {

// Start-up and end of a program without windows, and the end of every program.
class Application {
public:
    // Builds a program's windows (if any) and its controller, with outlets and actions connected.
    using MainWindowFile = std::function<std::unique_ptr<ApplicationDelegate>()>;

    // Makes the application, loads the main window file, sends awakeFromNib and runs the event
    // loop until the program ends. Needs no display or windowing system.
    static int applicationMain(int argc, char** argv, const MainWindowFile& mainWindowFile);

    // Ends the program at once with `status`, other threads with it, and does not return; a
    // handler installed by setTerminateHandler (tests) is called instead, and then it returns.
    static void terminate(int status = 0);
    static void setTerminateHandler(std::function<void(int status)> handler);
};

} // namespace platform
