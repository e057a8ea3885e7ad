// SPDX-License-Identifier: GPL-3.0-or-later
#include "CommandLine.h"
#include "Controller.h"
#include "MainWindowFile.h"
#include "WindowedApplication.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

// Parses the command line and either answers it in the terminal or starts the windowed
// application. A request other than a run returns its answer's exit code at once, and a rescue map
// without an image to go with it ends in code 2; both happen before any window is made. Otherwise
// the operands and the map go to the controller of the new main window.
int main(int argc, char** argv)
{
    const platform::CommandLine commandLine({"songlift", PROGRAM_VERSION,
                                             "Copies every music file off an iPod-family player into one flat folder,\n"
                                             "Songlift in your desktop folder, and never replaces a file there.",
                                             "[--map FILE] [IMAGE]",
                                             "IMAGE, a disk image file or a disk such as /dev/sdb, is read (never\n"
                                             "written) and its iPod listed and chosen at start, as \"Open a disk\n"
                                             "image...\" does; a folder (a mounted player) is listed anyway.\n\n"
                                             "      --map FILE  the rescue map (mapfile) that GNU ddrescue wrote with the\n"
                                             "                  image; without it, IMAGE.map, IMAGE.mapfile or IMAGE.log,\n"
                                             "                  the first there. Songs over areas it did not rescue are\n"
                                             "                  copied as damaged.",
                                             {"map"}},
                                            argc, argv);
    if (commandLine.request() != platform::CommandLine::Request::run)
        return commandLine.answer();
    // A map is read with the images named beside it; a folder is no image.
    const auto& operands = commandLine.operands();
    // all_of is also true for an empty list, so `--map FILE` alone is refused like `--map FILE
    // FOLDER`. One operand that is no folder is enough to go on.
    if (commandLine.value("map") && std::all_of(operands.begin(), operands.end(), [](const std::string& operand) {
            // With an error_code, is_directory returns false instead of throwing, so a path that
            // cannot be examined counts as an image here and goes on to openAtStart.
            std::error_code error;
            return std::filesystem::is_directory(operand, error);
        })) {
        std::fputs("songlift: --map names the rescue map of an IMAGE, and no IMAGE is given\n", stderr);
        return 2;
    }
    // The reference stays valid because commandLine lives in main until applicationMain returns.
    return platform::WindowedApplication::applicationMain(argc, argv, APPLICATION_ID, [&commandLine] {
        auto file = std::make_unique<recovery::MainWindowFile>();
        file->controller().openAtStart(commandLine.operands(), commandLine.value("map"));
        return file;
    });
}
