// SPDX-License-Identifier: GPL-3.0-or-later
#include "CommandLine.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace platform {
namespace {

// Qt's options that take a value, as QCoreApplication, QGuiApplication, QApplication and the X11
// platform read them.
constexpr std::array<std::string_view, 16> qtOptionsWithValue = {
    "style", "stylesheet", "platform", "platformpluginpath", "platformtheme", "plugin",
    "qwindowgeometry", "qwindowicon", "qwindowtitle", "session", "display", "geometry", "title",
    "icon", "name", "qmljsdebugger",
};

// Qt's options that stand alone.
constexpr std::array<std::string_view, 6> qtFlags = {
    "reverse", "widgetcount", "testability", "sync", "nograb", "dograb",
};

bool contains(const auto& names, std::string_view name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// For a program named "songlift" with operands "[IMAGE]" this gives "Usage: songlift [OPTION]...
// [IMAGE]"; with no operands the line ends after "[OPTION]...".
std::string usage(const CommandLine::Program& program)
{
    std::string line = "Usage: " + std::string(program.name) + " [OPTION]...";
    if (!program.operands.empty())
        line += ' ' + std::string(program.operands);
    return line + '\n';
}

} // namespace

// Goes through the arguments once, from left to right, and stops at the first that settles the
// request, so "--help --bogus" is answered with the help and "--bogus --help" is a misuse.
// Operands and values read before that point stay stored.
CommandLine::CommandLine(const Program& program, int argc, const char* const* argv)
{
    const std::string name(program.name);
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        // Tested before the options, since "--" would otherwise pass for an option with an empty
        // name.
        if (argument == "--") {
            operands_.insert(operands_.end(), argv + i + 1, argv + argc);
            return;
        }
        if (argument == "-h" || argument == "--help") {
            request_ = Request::help;
            message_ = usage(program) + std::string(program.purpose) + "\n\n";
            if (!program.operandsHelp.empty())
                message_ += std::string(program.operandsHelp) + "\n\n";
            message_ += "  -h, --help     print this help and exit\n"
                       "      --version  print the version and exit\n\n"
                       "Qt's own options, such as -style NAME and -platform NAME, are passed on to Qt.\n"
                       "The manual page " + name + "(1) tells more.\n";
            return;
        }
        if (argument == "--version") {
            request_ = Request::version;
            message_ = name + ' ' + std::string(program.version) + '\n';
            return;
        }
        // The size test comes first because an empty argument has no first character to look at;
        // it too counts as an operand.
        if (argument.size() < 2 || argument[0] != '-') {
            operands_.emplace_back(argument); // an operand, or "-"
            continue;
        }
        // For "--map=a=b" the option is "map=a=b" and `equals` is 3, counted without the dashes.
        // Only the first "=" separates, so the name is "map" and the value, from index 2 + 3 + 1 =
        // 6 of the argument, is "a=b".
        std::string_view option = argument.substr(argument.starts_with("--") ? 2 : 1);
        const std::size_t equals = option.find('=');
        const bool valueAttached = equals != std::string_view::npos;
        option = option.substr(0, equals);
        // Comes before Qt's names, so a program's own option wins over one of Qt's when written
        // with two dashes. With a single dash, "-map" is looked up among Qt's names only.
        if (argument.starts_with("--") && contains(program.valueOptions, option)) {
            if (valueAttached) {
                values_[std::string(option)] = std::string(argument.substr(2 + equals + 1));
                continue;
            }
            if (i + 1 < argc) {
                // The next argument is taken whatever it looks like: "--map --help" stores
                // "--help" as the value and prints no help.
                values_[std::string(option)] = argv[++i];
                continue;
            }
            request_ = Request::misuse;
            message_ = name + ": option '" + std::string(argument) + "' needs a value\n" + usage(program) + "Try '" +
                       name + " --help' for more information.\n";
            return;
        }
        if (contains(qtOptionsWithValue, option)) {
            if (!valueAttached)
                ++i; // the value; Qt ignores an option left without one at the end
            continue;
        }
        // A flag with a value attached, such as "-sync=1", is not accepted here and ends as an
        // unknown option.
        if (!valueAttached && contains(qtFlags, option))
            continue;
        request_ = Request::misuse;
        message_ = name + ": unknown option '" + std::string(argument) + "'\n" + usage(program) + "Try '" + name +
                   " --help' for more information.\n";
        return;
    }
}

std::optional<std::string> CommandLine::value(std::string_view name) const
{
    // The map's std::less<> lets the string_view be looked up without making a std::string.
    const auto found = values_.find(name);
    if (found == values_.end())
        return std::nullopt;
    return found->second;
}

int CommandLine::answer() const
{
    std::fputs(message_.c_str(), request_ == Request::misuse ? stderr : stdout);
    std::fflush(nullptr);
    return exitStatus();
}

} // namespace platform
