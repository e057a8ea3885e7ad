// SPDX-License-Identifier: GPL-3.0-or-later
#include "Ddrescue.h"

#include "ChildProcess.h"
#include "TempTree.h"

#include <exception>
#include <filesystem>
#include <sstream>
#include <string_view>

namespace testing_support {
namespace {

namespace fs = std::filesystem;

constexpr int timedOut = 124;  // timeout(1)'s status for a command it stopped

// Only newlines and spaces at the end go, so that the text closes a failure message neatly;
// carriage returns and leading blanks stay.
std::string trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

// A number of the mapfile ("0x00040000", or decimal), all of `field`.
std::optional<std::uint64_t> number(const std::string& field)
{
    // std::stoull takes a sign and wraps "-10" round to a huge unsigned value, so a sign is
    // refused before it is called.
    if (field.empty() || field[0] == '-' || field[0] == '+')
        return std::nullopt;
    try {
        std::size_t used = 0;
        // Base 0 lets the prefix choose: "0x00040000" gives 262144 and "10" gives 10, but a
        // leading zero alone means octal, so "010" gives 8.
        const unsigned long long value = std::stoull(field, &used, 0);
        // stoull stops at the first character it cannot use; without this check "10x" would pass
        // as 10.
        if (used != field.size())
            return std::nullopt;
        return value;
    } catch (const std::exception&) {
        // Thrown for a field without digits, such as "ten", and for a value beyond 64 bits.
        return std::nullopt;
    }
}

bool knownStatus(const std::string& field)
{
    return field.size() == 1 && std::string_view("+-*/?").find(field[0]) != std::string_view::npos;
}

} // namespace

std::uint64_t Ddrescue::Result::bytesWith(char status) const
{
    // For areas of 0x40000 '+', 0x1000 '-' and 0xBF000 '+', the status '+' gives 0xFF000; a status
    // that no area has gives 0.
    std::uint64_t total = 0;
    for (const Area& area : areas)
        if (area.status == status)
            total += area.size;
    return total;
}

std::string Ddrescue::unavailable()
{
    // The static is set by the first call, and later calls return the same answer. Both programs
    // are looked up before ddrescue is run, so that an empty path is not executed.
    static const std::string why = [] {
        if (ChildProcess::programPath("ddrescue").empty())
            return std::string("no GNU ddrescue on PATH (Debian's gddrescue)");
        if (ChildProcess::programPath("timeout").empty())
            return std::string("no timeout on PATH to bound a run of ddrescue (Debian's coreutils)");
        if (ChildProcess::run({ChildProcess::programPath("ddrescue"), "--version"}) != 0)
            return std::string("ddrescue --version fails: not GNU ddrescue?");
        return std::string();
    }();
    return why;
}

Ddrescue::Result Ddrescue::rescue(const std::string& input, const std::string& folder)
{
    Result result;
    std::error_code error;
    fs::create_directories(folder, error);
    const std::string output = folder + "/output";
    const std::string mapfile = folder + "/mapfile";
    const std::string log = folder + "/log";
    // A mapfile left from before would make this run go on from where that one stopped.
    for (const std::string& file : {output, mapfile, log})
        fs::remove(file, error);
    // timeout takes seconds: 5 minutes become 300. It sends SIGTERM then, and SIGKILL 10 seconds
    // later to a ddrescue that has not ended.
    result.exitStatus = ChildProcess::run({ChildProcess::programPath("timeout"), "--kill-after=10",
                                           std::to_string(runLimit.count() * 60), ChildProcess::programPath("ddrescue"),
                                           "-d", "-b", "512", "-r3", input, output, mapfile},
                                          log);
    // Read before the status is judged, so that a failed run still hands back its log and the
    // bytes it got.
    result.log = trimmed(readFile(log));
    result.bytes = readFile(output);
    if (result.exitStatus == timedOut) {
        result.failure = "ddrescue did not end within " + std::to_string(runLimit.count()) + " minutes: " + result.log;
        return result;
    }
    if (result.exitStatus != 0) {
        result.failure = "ddrescue ended with status " + std::to_string(result.exitStatus) + ": " + result.log;
        return result;
    }
    if (std::optional<std::vector<Area>> areas = readMap(readFile(mapfile)))
        result.areas = std::move(*areas);
    else
        result.failure = "ddrescue's mapfile cannot be read: " + readFile(mapfile);
    return result;
}

std::optional<std::vector<Ddrescue::Area>> Ddrescue::readMap(const std::string& text)
{
    std::vector<Area> areas;
    bool statusLine = false;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::vector<std::string> words;
        for (std::string word; fields >> word;)
            words.push_back(word);
        if (words.empty())
            continue;
        // The first line is where ddrescue stood: "POSITION STATUS [PASS]".
        if (!statusLine) {
            // "0x00040E00 + 3" and "100 ?" both pass. The status here may be any single character;
            // knownStatus() holds for the area lines only.
            if (words.size() < 2 || words.size() > 3 || !number(words[0]) || words[1].size() != 1)
                return std::nullopt;
            statusLine = true;
            continue;
        }
        if (words.size() != 3 || !knownStatus(words[2]))
            return std::nullopt;
        const std::optional<std::uint64_t> position = number(words[0]);
        const std::optional<std::uint64_t> size = number(words[1]);
        if (!position || !size)
            return std::nullopt;
        // Each area must start where the one before ended: after "0 10 +" only position 10 is
        // taken, so 20 (a gap) and 5 (an overlap) are both refused.
        const std::uint64_t expected = areas.empty() ? 0 : areas.back().position + areas.back().size;
        if (*position != expected)
            return std::nullopt;
        areas.push_back({*position, *size, words[2][0]});
    }
    // Text with only comments, or none at all, is no mapfile, while a status line without areas
    // gives an empty list.
    if (!statusLine)
        return std::nullopt;
    return areas;
}

} // namespace testing_support
