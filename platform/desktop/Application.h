#pragma once

#include "ApplicationDelegate.h"

#include <functional>
#include <memory>

class QObject;

namespace platform {

// Start-up and end of a desktop program.
class Application {
public:
    // Builds a program's windows and its controller, with outlets and actions connected.
    using MainWindowFile = std::function<std::unique_ptr<ApplicationDelegate>()>;

    enum class Windows { Shown, None };

    // Makes the Qt application, loads the main window file, sends awakeFromNib and runs the event
    // loop until the program ends. A program that shows windows says so on standard error and
    // returns 1 when there is no display; one without windows runs without a display.
    static int applicationMain(int argc, char** argv, const MainWindowFile& mainWindowFile,
                               Windows windows = Windows::Shown);

    // Ends the program at once with `status`, other threads with it, and does not return; a
    // handler installed by setTerminateHandler (tests) is called instead, and then it returns.
    static void terminate(int status = 0);
    static void setTerminateHandler(std::function<void(int status)> handler);

    // Watches the windows of `delegate`'s program: when, once the current event has been handled,
    // no window is visible, asks the delegate whether to quit, and terminates on yes. The
    // delegate must outlive the application object.
    static void watchLastWindow(ApplicationDelegate& delegate);
};

} // namespace platform
