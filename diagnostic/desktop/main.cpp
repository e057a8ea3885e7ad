// SPDX-License-Identifier: GPL-3.0-or-later
#include "Application.h"
#include "CommandLine.h"
#include "First.h"

// Lets the command line decide first: a request other than run is answered, and that answer is the
// exit status. Otherwise applicationMain gets a function that makes the controller, and its result
// becomes the exit status.
int main(int argc, char** argv)
{
    const platform::CommandLine commandLine({"tracebox", PROGRAM_VERSION,
                                             "Waits until an iPod-family player is mounted, writes a diagnostic report on it\n"
                                             "into the folder /Tracebox, shows the folder and quits."},
                                            argc, argv);
    if (commandLine.request() != platform::CommandLine::Request::run)
        return commandLine.answer();
    return platform::Application::applicationMain(argc, argv, [] { return std::make_unique<diagnostic::First>(); });
}
