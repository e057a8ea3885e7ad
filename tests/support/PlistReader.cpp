// SPDX-License-Identifier: GPL-3.0-or-later
#include "PlistReader.h"

#include <array>
#include <cstdio>

#ifndef PLIST_TO_JSON
#error "PLIST_TO_JSON must name the converter script"
#endif

namespace testing_support {

// Runs the converter script through a shell, gathers its output until the pipe closes, and lets
// the exit status decide whether that text is JSON or an error.
std::string plistAsJson(const std::string& path)
{
    // Standard error joins the pipe, so a Python traceback becomes the text after "ERROR: ".
    const std::string command = "python3 '" PLIST_TO_JSON "' '" + path + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return "ERROR: cannot run python3";
    std::string output;
    std::array<char, 65536> buffer{};
    while (const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), pipe))
        output.append(buffer.data(), got);
    if (::pclose(pipe) != 0)
        return "ERROR: " + output;
    return output;
}

} // namespace testing_support
