// SPDX-License-Identifier: GPL-3.0-or-later
#include "CommandLine.h"
#include "MainWindowFile.h"
#include "WindowedApplication.h"

// Settles the command line before any window exists: a request other than run is answered and its
// result becomes the exit status. Otherwise the application gets a function that makes the main
// window file, not the finished object, because Qt widgets can only be built once an application
// object exists.
int main(int argc, char** argv)
{
    const platform::CommandLine commandLine({"songlift", PROGRAM_VERSION,
                                             "Copies every music file off an iPod-family player into one flat folder,\n"
                                             "Songlift in your desktop folder, and never replaces a file there."},
                                            argc, argv);
    if (commandLine.request() != platform::CommandLine::Request::run)
        return commandLine.answer();
    return platform::WindowedApplication::applicationMain(argc, argv, APPLICATION_ID,
                                                          [] { return std::make_unique<recovery::MainWindowFile>(); });
}
