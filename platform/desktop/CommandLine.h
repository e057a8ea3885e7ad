// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A program's command line, read before its Qt application is made, so that answering it needs
// no display and waits for nothing. "-h"/"--help" and "--version" are answered, the first of
// them to come; an option that neither the program nor Qt knows is a misuse. Anything else lets
// the program run with its arguments as they are: no arguments, Qt's own options (-style NAME,
// -platform NAME, with one dash or two, a value after "=" or in the next argument), the
// program's own options that take a value (two dashes, "--map FILE" or "--map=FILE"; the last one
// given counts) and operands, which the program reads as it says in its help (every argument after
// "--" is one).
class CommandLine {
public:
    // What a program tells about itself.
    struct Program {
        std::string_view name;    // the command: "songlift"
        std::string_view version; // "1.0"
        std::string_view purpose; // one sentence for the help
        // The operands in the usage line ("[--map FILE] [IMAGE]") and what they and the
        // program's own options are, for the help; empty for a program that reads none.
        std::string_view operands = {};
        std::string_view operandsHelp = {};
        // The program's own options that take a value, without their dashes: "map".
        std::vector<std::string_view> valueOptions = {};
    };

    enum class Request { run, help, version, misuse };

    CommandLine(const Program& program, int argc, const char* const* argv);

    [[nodiscard]] Request request() const { return request_; }

    // The arguments that are neither options nor an option's value, in their order.
    [[nodiscard]] const std::vector<std::string>& operands() const { return operands_; }

    // The value of the program's own option `name` ("map"); none when it was not given.
    [[nodiscard]] std::optional<std::string> value(std::string_view name) const;

    // What the program prints instead of running: the help or the version for standard output,
    // the misuse with the usage for standard error; empty for a run.
    [[nodiscard]] const std::string& message() const { return message_; }

    // The exit status of a program that does not run: 0 after the help or the version, 2 after a
    // misuse.
    [[nodiscard]] int exitStatus() const { return request_ == Request::misuse ? 2 : 0; }

    // Prints the message on the stream it belongs to and returns the exit status.
    int answer() const;

private:
    Request request_ = Request::run;
    std::string message_;
    std::vector<std::string> operands_;
    std::map<std::string, std::string, std::less<>> values_;
};

} // namespace platform
