// SPDX-License-Identifier: GPL-3.0-or-later
#include "Application.h"
#include "CommandLine.h"
#include "First.h"
#include "ImageSubject.h"

#include <cstdio>
#include <filesystem>
#include <memory>

namespace {

// The image named on the command line: the first operand that is no folder (a desktop may hand
// over the folder where it has just mounted the player, which Tracebox finds by itself).
const std::string* imageOperand(const platform::CommandLine& commandLine)
{
    // The check takes an error_code, so a path that cannot be examined counts as no folder and
    // does not throw. A misspelled image name is therefore returned here, and ImageSubject::open
    // then reports it by name. Given the operands "/media/pod" (a folder) and "a.img", the result
    // points to "a.img"; operands after it are not looked at.
    for (const std::string& operand : commandLine.operands()) {
        std::error_code error;
        if (!std::filesystem::is_directory(operand, error))
            return &operand;
    }
    return nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    const platform::CommandLine commandLine({"tracebox", PROGRAM_VERSION,
                                             "Waits until an iPod-family player is mounted, writes a diagnostic report on it\n"
                                             "into the folder /Tracebox, shows the folder and quits. Given IMAGE, a disk image\n"
                                             "or a player's block device, it reports at once on the player it holds, read\n"
                                             "without mounting it and never written.",
                                             "[--map FILE] [IMAGE]",
                                             "      --map FILE  the rescue map (mapfile) that GNU ddrescue wrote with IMAGE;\n"
                                             "                  without it, IMAGE.map, IMAGE.mapfile or IMAGE.log, the first\n"
                                             "                  there. The report's Checks name the tracks over areas it did\n"
                                             "                  not rescue.",
                                             {"map"}},
                                            argc, argv);
    // Anything but a run is answered before an image is opened.
    if (commandLine.request() != platform::CommandLine::Request::run)
        return commandLine.answer();
    std::shared_ptr<const diagnostic::ImageSubject> image;
    // Tested before opening, because open is reached only with an image operand: without this test
    // a map given alone, or with nothing but folders, would be ignored silently.
    if (commandLine.value("map") && !imageOperand(commandLine)) {
        std::fputs("tracebox: --map names the rescue map of an IMAGE, and no IMAGE is given\n", stderr);
        return 2;
    }
    if (const std::string* path = imageOperand(commandLine)) {
        std::string failure;
        image = diagnostic::ImageSubject::open(*path, failure, commandLine.value("map"));
        if (!image) {
            std::fputs(failure.c_str(), stderr);
            return 2;
        }
    }
    // The lambda holds its own share of the image, which is null when no image was named. A failed
    // open has already ended the program with status 2, so null here means that no image was asked
    // for.
    return platform::Application::applicationMain(argc, argv,
                                                   [image] { return std::make_unique<diagnostic::First>(image); });
}
