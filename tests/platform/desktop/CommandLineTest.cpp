// SPDX-License-Identifier: GPL-3.0-or-later
// The programs' command line: what runs, what is answered and what is a misuse.
#include "CommandLine.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace platform {
namespace {

using Request = CommandLine::Request;

// Checks how CommandLine sorts a program's arguments into a run, an answer or a misuse, and what
// it then reports. A test builds an argv, hands it to the constructor with a Program that
// describes the program, and reads the outcome from request(), exitStatus(), message(), operands()
// and value(). The longer case lists stand in tables, one row for each command line. This Program
// sets the first three fields alone; tests of operand texts or of a program's own options build
// fuller ones.
const CommandLine::Program songlift{"songlift", "1.0", "Copies the music off a player."};

// Builds argv the way main receives it: the program's path, the arguments, then a null pointer
// that the count leaves out. The vector dies on return, so what is later asked of the returned
// object must not depend on that array.
CommandLine read(std::initializer_list<const char*> arguments)
{
    std::vector<const char*> argv{"/usr/bin/songlift"};
    argv.insert(argv.end(), arguments);
    argv.push_back(nullptr);
    return CommandLine(songlift, static_cast<int>(argv.size() - 1), argv.data());
}

// Quotes each argument so that failure output shows where one ends. An empty argument would still
// show as a pair of quotes, which leaves an empty text to mean no arguments at all.
std::string describe(std::initializer_list<const char*> arguments)
{
    std::string text;
    for (const char* argument : arguments)
        text += std::string(text.empty() ? "" : " ") + '"' + argument + '"';
    return text.empty() ? "no arguments" : text;
}

TEST(CommandLine, EachLineRunsOrIsAnsweredOrIsAMisuse)
{
    const struct {
        // An initializer_list does not own its elements. Initialising it in place inside this
        // aggregate makes its array live as long as the table; a copy of the list would not extend
        // that.
        std::initializer_list<const char*> arguments;
        Request request;
    } cases[] = {
        {{}, Request::run},
        {{"--help"}, Request::help},
        {{"-h"}, Request::help},
        {{"--version"}, Request::version},
        // Qt's own options run, with their values, whether apart, attached or after two dashes.
        {{"-style", "fusion"}, Request::run},
        {{"-style=fusion"}, Request::run},
        {{"--style", "fusion"}, Request::run},
        {{"-platform", "offscreen"}, Request::run},
        {{"-platform", "xcb:nograb", "-reverse", "-qwindowtitle", "Pod", "-display", ":1"}, Request::run},
        {{"-qmljsdebugger=port:3768"}, Request::run},
        {{"-widgetcount", "-sync"}, Request::run},
        {{"-style"}, Request::run},
        // A value is never taken for an option, even one that looks like ours.
        {{"-qwindowtitle", "--help"}, Request::run},
        {{"-platform", "--bogus"}, Request::run},
        // Operands run; after "--" everything is an operand.
        {{"/media/ann/Pod"}, Request::run},
        {{"-"}, Request::run},
        {{"--", "--help"}, Request::run},
        {{"--", "--bogus"}, Request::run},
        // The first of the answers and misuses decides.
        {{"--version", "--help"}, Request::version},
        {{"--help", "--bogus"}, Request::help},
        {{"--bogus", "--help"}, Request::misuse},
        {{"-style", "fusion", "--version"}, Request::version},
        // Unknown options, and ours in a form that is not ours.
        {{"--bogus"}, Request::misuse},
        {{"-x"}, Request::misuse},
        {{"-help"}, Request::misuse},
        {{"-version"}, Request::misuse},
        {{"-v"}, Request::misuse},
        {{"--help=all"}, Request::misuse},
        {{"--version=1"}, Request::misuse},
        {{"-reverse=yes"}, Request::misuse},
        {{"-Style", "fusion"}, Request::misuse},
        {{"---style", "fusion"}, Request::misuse},
        {{"/media/ann/Pod", "--bogus"}, Request::misuse},
    };
    for (const auto& c : cases) {
        const CommandLine commandLine = read(c.arguments);
        EXPECT_EQ(commandLine.request(), c.request) << describe(c.arguments);
        EXPECT_EQ(commandLine.exitStatus(), c.request == Request::misuse ? 2 : 0) << describe(c.arguments);
        // Compares two booleans: the message is empty exactly when the program is to run, so an
        // answer or a misuse without text fails too.
        EXPECT_EQ(commandLine.message().empty(), c.request == Request::run) << describe(c.arguments);
    }
}

TEST(CommandLine, MessagesNameTheProgramAndWhatWentWrong)
{
    // The name printed comes from the Program, not from argv[0], which read() sets to
    // /usr/bin/songlift.
    EXPECT_EQ(read({"--version"}).message(), "songlift 1.0\n");
    EXPECT_EQ(read({"--bogus=1"}).message(), "songlift: unknown option '--bogus=1'\n"
                                             "Usage: songlift [OPTION]...\n"
                                             "Try 'songlift --help' for more information.\n");
    const std::string help = read({"--help"}).message();
    // rfind from position 0 can match only at the start, so a result of 0 means that the text
    // begins with this.
    EXPECT_EQ(help.rfind("Usage: songlift [OPTION]...\nCopies the music off a player.\n\n", 0), 0U) << help;
    for (const char* text : {"--help", "--version", "-style", "-platform", "songlift(1)"})
        EXPECT_NE(help.find(text), std::string::npos) << text << " in\n" << help;
}

TEST(CommandLine, OperandsAreTheArgumentsThatAreNoOptionNorTheirValue)
{
    using Operands = std::vector<std::string>;
    const struct {
        std::initializer_list<const char*> arguments;
        Operands operands;
    } cases[] = {
        {{}, {}},
        {{"/home/ann/pod.img"}, {"/home/ann/pod.img"}},
        {{"/dev/sdb"}, {"/dev/sdb"}},
        {{"-"}, {"-"}},
        {{"-style", "fusion", "pod.img"}, {"pod.img"}},
        {{"-style=fusion", "pod.img", "-reverse"}, {"pod.img"}},
        {{"-qwindowtitle", "pod.img"}, {}},
        {{"a.img", "b.img"}, {"a.img", "b.img"}},
        {{"--", "--help", "-style"}, {"--help", "-style"}},
        {{"x.img", "--", "-y.img"}, {"x.img", "-y.img"}},
    };
    // "-qwindowtitle pod.img" leaves no operand because pod.img is the title's value, while "x.img
    // -- -y.img" leaves both files and drops the "--" itself.
    for (const auto& c : cases) {
        const CommandLine commandLine = read(c.arguments);
        EXPECT_EQ(commandLine.request(), Request::run) << describe(c.arguments);
        EXPECT_EQ(commandLine.operands(), c.operands) << describe(c.arguments);
    }
}

TEST(CommandLine, TheHelpAndTheUsageNameTheOperands)
{
    // The fourth field extends the usage line; the fifth becomes a paragraph of the help, after
    // the description.
    const CommandLine::Program program{"songlift", "1.0", "Copies the music off a player.", "[IMAGE]",
                                       "IMAGE, a disk image or a block device, is opened at start."};
    const char* help[] = {"songlift", "--help", nullptr};
    const std::string text = CommandLine(program, 2, help).message();
    EXPECT_EQ(text.rfind("Usage: songlift [OPTION]... [IMAGE]\nCopies the music off a player.\n\n"
                         "IMAGE, a disk image or a block device, is opened at start.\n\n", 0), 0U) << text;
    const char* misuse[] = {"songlift", "--bogus", nullptr};
    EXPECT_NE(CommandLine(program, 2, misuse).message().find("Usage: songlift [OPTION]... [IMAGE]\n"),
              std::string::npos);
}

TEST(CommandLine, TheProgramsOwnOptionsTakeTheirValue)
{
    // The sixth field lists the program's own options that take a value, without their dashes:
    // "map" is given as --map FILE or --map=FILE.
    const CommandLine::Program program{"songlift", "1.0", "Copies the music off a player.", "[--map FILE] [IMAGE]",
                                       "", {"map"}};
    using Operands = std::vector<std::string>;
    const struct {
        std::vector<const char*> arguments;
        Request request;
        // Tells an option that was not given (nullopt) from one given an empty value, as in
        // "--map=". When it is repeated the last value counts: a.map, then b.map, gives b.map.
        std::optional<std::string> map;
        Operands operands;
    } cases[] = {
        {{"pod.img"}, Request::run, std::nullopt, {"pod.img"}},
        {{"--map", "pod.map", "pod.img"}, Request::run, "pod.map", {"pod.img"}},
        {{"pod.img", "--map=pod.map"}, Request::run, "pod.map", {"pod.img"}},
        {{"--map=", "pod.img"}, Request::run, "", {"pod.img"}},
        // The value is taken as it is, even one that looks like an option.
        {{"--map", "--help", "pod.img"}, Request::run, "--help", {"pod.img"}},
        {{"--map", "a.map", "--map", "b.map"}, Request::run, "b.map", {}},
        {{"--", "--map", "a.map"}, Request::run, std::nullopt, {"--map", "a.map"}},
        // Ours have two dashes; one without its value is a misuse.
        {{"-map", "pod.map"}, Request::misuse, std::nullopt, {}},
        {{"pod.img", "--map"}, Request::misuse, std::nullopt, {"pod.img"}},
        {{"--mapfile", "pod.map"}, Request::misuse, std::nullopt, {}},
    };
    for (const auto& c : cases) {
        std::vector<const char*> argv{"songlift"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        argv.push_back(nullptr);
        const CommandLine commandLine(program, static_cast<int>(argv.size() - 1), argv.data());
        EXPECT_EQ(commandLine.request(), c.request) << c.arguments.size() << " arguments, the first " << c.arguments[0];
        // A misuse row checks the request alone; its map and operands are not compared.
        if (c.request != Request::run)
            continue;
        EXPECT_EQ(commandLine.value("map"), c.map) << c.arguments[0];
        EXPECT_EQ(commandLine.operands(), c.operands) << c.arguments[0];
    }
    const char* missing[] = {"songlift", "--map", nullptr};
    EXPECT_EQ(CommandLine(program, 2, missing).message(), "songlift: option '--map' needs a value\n"
                                                          "Usage: songlift [OPTION]... [--map FILE] [IMAGE]\n"
                                                          "Try 'songlift --help' for more information.\n");
}

TEST(CommandLine, ReadsOnlyTheCountedArguments)
{
    // No null pointer closes this array, and both counts below stop before "--bogus": reading past
    // the count would turn the run into a misuse. With a count of 0 not even the program's name is
    // counted.
    const char* argv[] = {"songlift", "--bogus"};
    EXPECT_EQ(CommandLine(songlift, 1, argv).request(), Request::run);
    EXPECT_EQ(CommandLine(songlift, 0, argv).request(), Request::run);
}

TEST(CommandLine, OperandsAreKeptInTheirOrderWithoutOptionsOrTheirValues)
{
    const struct {
        std::vector<const char*> argv;
        std::vector<std::string> operands;
    } cases[] = {
        {{"tracebox"}, {}},
        {{"tracebox", "pod.img"}, {"pod.img"}},
        {{"tracebox", "-platform", "offscreen", "pod.img"}, {"pod.img"}},
        {{"tracebox", "--style=fusion", "a", "-reverse", "b"}, {"a", "b"}},
        {{"tracebox", "-", "a"}, {"-", "a"}},
        {{"tracebox", "a", "--", "-platform", "--help"}, {"a", "-platform", "--help"}},
    };
    for (const auto& each : cases) {
        // The count is the array's full size and no null pointer follows, so the count alone marks
        // the end.
        const CommandLine line(songlift, static_cast<int>(each.argv.size()), each.argv.data());
        EXPECT_EQ(line.request(), Request::run) << each.argv.back();
        EXPECT_EQ(line.operands(), each.operands) << each.argv.back();
    }
}

TEST(CommandLine, TheUsageNamesTheOperandAProgramTakes)
{
    const char* argv[] = {"tracebox", "--help"};
    // The Program is a temporary that is gone by the next line, so message() must not reach back
    // to it.
    const CommandLine line({"tracebox", "1.0", "Reports.", "[IMAGE]"}, 2, argv);
    EXPECT_TRUE(line.message().starts_with("Usage: tracebox [OPTION]... [IMAGE]\n")) << line.message();
    // The same argv with another Program: the usage says songlift although argv[0] is tracebox.
    EXPECT_TRUE(CommandLine(songlift, 2, argv).message().starts_with("Usage: songlift [OPTION]...\n"));
}

} // namespace
} // namespace platform
