// SPDX-License-Identifier: GPL-3.0-or-later
#include "RescueMap.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>

namespace image {
namespace {

// Turns the text of a rescue map into a sorted list of rescued areas, and counts the bytes of a
// range that lie outside them. `load` reads the file and hands its text to `parse`, which splits
// each line into fields and stops at the first fault, leaving its kind and line in the Failure for
// `describe` to word. Since each block must begin where the last one ended, areas can be appended
// in order, and `unrescuedIn` relies on that order for its binary search.
constexpr std::uint64_t largestPosition = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// The fields of `line` before its comment: '#' at its start or after whitespace begins one.
std::vector<std::string_view> fieldsOf(std::string_view line)
{
    std::vector<std::string_view> fields;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && isSpace(line[at]))
            ++at;
        if (at == line.size() || line[at] == '#')
            break;
        const std::size_t start = at;
        while (at < line.size() && !isSpace(line[at]))
            ++at;
        fields.push_back(line.substr(start, at - start));
    }
    return fields;
}

int digitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // Larger than any base in use, so `numberOf` rejects the character with the same test that
    // rejects an 8 in an octal number.
    return 99;
}

// `field` as a non-negative integer constant of C++ (no suffix, no separator), at most 2^63 - 1;
// decimal only where `decimalOnly`.
std::optional<std::uint64_t> numberOf(std::string_view field, bool decimalOnly = false)
{
    unsigned base = 10;
    // A lone "0" stays decimal, as stripping its prefix would leave nothing; "010" gives 8, and
    // "0x" is left empty and refused below.
    if (!decimalOnly && field.size() > 1 && field[0] == '0') {
        if (field[1] == 'x' || field[1] == 'X') {
            base = 16;
            field.remove_prefix(2);
        } else {
            base = 8;
            field.remove_prefix(1);
        }
    }
    if (field.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : field) {
        const unsigned digit = static_cast<unsigned>(digitValue(c));
        // Tested by division before multiplying, so that nothing can wrap: after
        // 922337203685477580 a decimal 7 still fits and gives 2^63 - 1, while an 8 is refused.
        if (digit >= base || value > (largestPosition - digit) / base)
            return std::nullopt;
        value = value * base + digit;
    }
    return value;
}

bool isOneOf(std::string_view field, std::string_view characters)
{
    return field.size() == 1 && characters.find(field[0]) != std::string_view::npos;
}

} // namespace

std::string RescueMap::Failure::describe() const
{
    std::string text;
    switch (fault) {
    case Fault::Unreadable: text = "it cannot be read: " + std::string(std::strerror(code)); break;
    case Fault::TooLarge: text = "it is too large to be a rescue map"; break;
    case Fault::NoStatusLine: text = "it holds no status line, only comments"; break;
    case Fault::BadNumber: text = "a position or size is not a non-negative integer below 2^63"; break;
    case Fault::BadStatus: text = "the status character is none of the map's"; break;
    case Fault::WrongFieldCount: text = "the line holds the wrong number of fields"; break;
    case Fault::NotContiguous: text = "a block must begin where the one before it ends"; break;
    case Fault::PastTheEnd: text = "a block ends past 2^63 - 1"; break;
    }
    return line == 0 ? text : "line " + std::to_string(line) + ": " + text;
}

std::optional<RescueMap> RescueMap::parse(std::string_view text, Failure& failure)
{
    if (text.size() > largestMap) {
        failure = {Fault::TooLarge};
        return std::nullopt;
    }
    RescueMap map;
    bool statusRead = false;
    std::optional<std::uint64_t> nextBlock;  // where the next block must begin
    std::size_t number = 0;
    // Takes `number` by reference, so the failure names the line being read; comments and blank
    // lines count too.
    const auto fail = [&](Fault fault) {
        failure = {fault, number};
        return std::nullopt;
    };
    while (!text.empty()) {
        ++number;
        const std::size_t newline = text.find('\n');
        const std::string_view line = text.substr(0, newline);
        // A last line without a newline empties the text, which ends the loop.
        text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
        const std::vector<std::string_view> fields = fieldsOf(line);
        if (fields.empty())
            continue;
        if (!statusRead) {
            // Position, status, pass; maps written before the pass was kept lack it.
            if (fields.size() != 2 && fields.size() != 3)
                return fail(Fault::WrongFieldCount);
            // The pass is read as decimal even with a leading zero, and must be at least 1:
            // `value_or(0)` lets one test refuse both a malformed pass and a zero.
            if (!numberOf(fields[0]) || (fields.size() == 3 && numberOf(fields[2], true).value_or(0) == 0))
                return fail(Fault::BadNumber);
            if (!isOneOf(fields[1], "?*/-FG+"))
                return fail(Fault::BadStatus);
            statusRead = true;
            continue;
        }
        if (fields.size() != 3)
            return fail(Fault::WrongFieldCount);
        const std::optional<std::uint64_t> begin = numberOf(fields[0]);
        const std::optional<std::uint64_t> size = numberOf(fields[1]);
        if (!begin || !size)
            return fail(Fault::BadNumber);
        if (!isOneOf(fields[2], "?*/-+"))
            return fail(Fault::BadStatus);
        // The first block may begin anywhere, as `nextBlock` is still unset; what lies before it
        // counts as not rescued.
        if (nextBlock && *begin != *nextBlock)
            return fail(Fault::NotContiguous);
        // Checked before the sum below is formed, with a subtraction that cannot wrap because
        // `begin` is itself at most `largestPosition`.
        if (*size > largestPosition - *begin)
            return fail(Fault::PastTheEnd);
        // Set before unrescued and empty blocks are skipped, since the block after them must still
        // begin at their end.
        nextBlock = *begin + *size;
        if (fields[2][0] != '+' || *size == 0)
            continue;
        // Adjoining rescued blocks become one area: 0 to 100 and then 100 to 150 are kept as [0,
        // 150). This keeps the areas from touching one another.
        if (!map.rescued_.empty() && map.rescued_.back().end == *begin)
            map.rescued_.back().end = *nextBlock;
        else
            map.rescued_.push_back({*begin, *nextBlock});
    }
    // A status line with no blocks after it is still a valid map: it has no rescued areas, so
    // every byte counts as unrescued.
    if (!statusRead) {
        failure = {Fault::NoStatusLine};
        return std::nullopt;
    }
    return map;
}

std::optional<RescueMap> RescueMap::load(const std::string& path, Failure& failure)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        failure = {Fault::Unreadable, 0, errno};
        return std::nullopt;
    }
    std::string text;
    std::array<char, 65536> buffer;
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            // `errno` is saved before the close, which may overwrite it.
            failure = {Fault::Unreadable, 0, errno};
            ::close(fd);
            return std::nullopt;
        }
        if (got == 0)
            break;
        text.append(buffer.data(), static_cast<std::size_t>(got));
        // Checked after each piece, so a file of any length, even one that never ends, is given up
        // at most one buffer past the limit.
        if (text.size() > largestMap) {
            failure = {Fault::TooLarge};
            ::close(fd);
            return std::nullopt;
        }
    }
    ::close(fd);
    return parse(text, failure);
}

std::optional<std::string> RescueMap::besideImage(const std::string& imagePath)
{
    // The suffix follows the whole name, extension included: disk.img is looked for as
    // disk.img.map first. `stat` follows symbolic links, so a link to a regular file will do.
    for (const char* suffix : {".map", ".mapfile", ".log"}) {
        std::string candidate = imagePath + suffix;
        struct stat state {};
        if (::stat(candidate.c_str(), &state) == 0 && S_ISREG(state.st_mode))
            return candidate;
    }
    return std::nullopt;
}

std::uint64_t RescueMap::unrescuedIn(std::uint64_t begin, std::uint64_t end) const
{
    // An empty or reversed range holds no bytes; without this test the unsigned subtraction at the
    // end would wrap for a reversed one.
    if (end <= begin)
        return 0;
    std::uint64_t rescued = 0;
    // The first rescued area that ends past `begin`.
    auto area = std::upper_bound(rescued_.begin(), rescued_.end(), begin,
                                 [](std::uint64_t at, const Area& a) { return at < a.end; });
    // Each area is clipped to the range before it is counted. With areas [0, 100) and [200, 300),
    // the range [50, 250) meets 50 bytes of each, so 100 of its 200 bytes are unrescued.
    for (; area != rescued_.end() && area->begin < end; ++area)
        rescued += std::min(end, area->end) - std::max(begin, area->begin);
    return (end - begin) - rescued;
}

} // namespace image
