// SPDX-License-Identifier: GPL-3.0-or-later
#include "CopyNote.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdint>

// getxattrat (Linux 6.13) reads an attribute by a name inside an open folder; the C library and
// the kernel headers of older systems do not know it yet. Its number is the same on these
// architectures.
#if !defined(SYS_getxattrat) && (defined(__x86_64__) || defined(__i386__) || defined(__aarch64__) || defined(__arm__) || defined(__riscv))
#define SYS_getxattrat 464
#endif

namespace recovery {
namespace {

constexpr std::size_t longestNote = 4096;
constexpr char hexDigits[] = "0123456789ABCDEF";

// `text` with the bytes that would break a line or the escapes themselves written as %XX, and
// with `alsoSlash` the slash too.
void appendEscaped(std::string& out, std::string_view text, bool alsoSlash)
{
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == '%' || (alsoSlash && c == '/')) {
            out += '%';
            out += hexDigits[byte >> 4];
            out += hexDigits[byte & 0xF];
        } else {
            out += c;
        }
    }
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The bytes `text` stands for; none when it holds a byte that should have been escaped or an
// escape that is not one.
std::optional<std::string> unescaped(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F)
            return std::nullopt;
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size())
            return std::nullopt;
        const int high = hexValue(text[i + 1]);
        const int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        out += static_cast<char>(high << 4 | low);
        i += 2;
    }
    return out;
}

bool allDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A decimal number without sign or leading zero; none when `text` is not one or too large.
std::optional<long long> number(std::string_view text)
{
    if (!allDigits(text) || (text.size() > 1 && text[0] == '0'))
        return std::nullopt;
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Cuts `text` at the first `separator`: what stood before it; none without one.
std::optional<std::string_view> cut(std::string_view& text, char separator)
{
    const std::size_t at = text.find(separator);
    if (at == std::string_view::npos)
        return std::nullopt;
    const std::string_view before = text.substr(0, at);
    text.remove_prefix(at + 1);
    return before;
}

// The attribute of the entry `name` of the folder open at `folderFd` into `buffer`: its length,
// or -1 with errno set.
long attributeOf(int folderFd, const std::string& name, char* buffer, std::size_t size)
{
#ifdef SYS_getxattrat
    static std::atomic<bool> unknownCall{false};
    if (!unknownCall.load(std::memory_order_relaxed)) {
        struct {
            std::uint64_t value;
            std::uint32_t size;
            std::uint32_t flags;
        } arguments{reinterpret_cast<std::uintptr_t>(buffer), static_cast<std::uint32_t>(size), 0};
        const long length = ::syscall(SYS_getxattrat, folderFd, name.c_str(), AT_SYMLINK_NOFOLLOW,
                                      CopyNote::attributeName, &arguments, sizeof arguments);
        if (length >= 0 || errno != ENOSYS)
            return length;
        unknownCall.store(true, std::memory_order_relaxed);
    }
#endif
    // The folder's /proc entry leads to the very folder open at `folderFd`.
    const std::string path = "/proc/self/fd/" + std::to_string(folderFd) + "/" + name;
    return ::lgetxattr(path.c_str(), CopyNote::attributeName, buffer, size);
}

void appendTime(std::string& out, long long seconds, long nanoseconds)
{
    out += std::to_string(seconds);
    if (nanoseconds == 0)
        return;
    const std::string digits = std::to_string(nanoseconds);
    out += '.';
    out.append(9 - std::min<std::size_t>(digits.size(), 9), '0');
    out += digits;
}

// A TIME of the note; none when `text` is not one.
template <typename Time>
std::optional<Time> parseTime(std::string_view text)
{
    Time time;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative)
        text.remove_prefix(1);
    std::string_view fraction;
    if (const std::size_t dot = text.find('.'); dot != std::string_view::npos) {
        fraction = text.substr(dot + 1);
        text = text.substr(0, dot);
        // Nine digits, and only where they are not all zero.
        if (fraction.size() != 9 || !allDigits(fraction) || fraction == "000000000")
            return std::nullopt;
        time.nanoseconds = std::stol(std::string(fraction));
    }
    const std::optional<long long> seconds = number(text);
    if (!seconds || (negative && *seconds == 0))
        return std::nullopt;
    time.seconds = negative ? -*seconds : *seconds;
    return time;
}

// The line of `ranges`, in at most `room` bytes where they fit so: a copy with more ranges
// than its note can hold keeps fewer, wider ones, the nearest merged first across the bytes
// between them, which read well. A later recovery then reads those bytes again too, and keeps
// the copy it has unless every byte reads: wider ranges cost reads, never bytes.
std::string unreadableLine(std::vector<RescueCopy::Range> ranges, std::size_t room)
{
    const auto lineOf = [](const std::vector<RescueCopy::Range>& kept) {
        std::string line = "unreadable";
        for (const RescueCopy::Range& range : kept)
            line += ' ' + std::to_string(range.offset) + '+' + std::to_string(range.length);
        return line + '\n';
    };
    std::string line = lineOf(ranges);
    while (line.size() > room && ranges.size() > 1) {
        // Half of the gaps at a time, the narrowest, keeps this to a few rounds.
        std::vector<std::uint64_t> gaps;
        for (std::size_t i = 1; i < ranges.size(); ++i)
            gaps.push_back(ranges[i].offset - (ranges[i - 1].offset + ranges[i - 1].length));
        std::nth_element(gaps.begin(), gaps.begin() + static_cast<std::ptrdiff_t>(gaps.size() / 2), gaps.end());
        const std::uint64_t widest = gaps[gaps.size() / 2];
        std::vector<RescueCopy::Range> merged{ranges.front()};
        for (std::size_t i = 1; i < ranges.size(); ++i) {
            RescueCopy::Range& last = merged.back();
            if (ranges[i].offset - (last.offset + last.length) <= widest)
                last.length = ranges[i].offset + ranges[i].length - last.offset;
            else
                merged.push_back(ranges[i]);
        }
        ranges = std::move(merged);
        line = lineOf(ranges);
    }
    return line;
}

} // namespace

CopyNote CopyNote::of(const struct stat& copy, const Source& from, const struct stat& source, Naming naming)
{
    CopyNote note;
    note.size_ = copy.st_size;
    note.time_ = timeOf(copy.st_mtim);
    note.sources_.push_back({timeOf(source.st_mtim), {naming, from}});
    return note;
}

std::string CopyNote::text() const
{
    std::string out = "1 " + std::to_string(size_) + " ";
    appendTime(out, time_.seconds, time_.nanoseconds);
    out += '\n';
    std::string rest;
    // The common rated copy, whose tag's padding took the new frames, keeps the player file's
    // size and says so with the mark alone.
    if (ratedFrom_)
        rest += *ratedFrom_ == size_ ? std::string("rated\n") : "rated " + std::to_string(*ratedFrom_) + '\n';
    for (const Line& line : sources_) {
        rest += line.entry.naming == Naming::AfterTags ? "tags " : "own ";
        if (line.time == time_)
            rest += '=';
        else
            appendTime(rest, line.time.seconds, line.time.nanoseconds);
        rest += ' ';
        appendEscaped(rest, line.entry.source.volume, true);
        rest += '/';
        appendEscaped(rest, line.entry.source.path, false);
        rest += '\n';
    }
    if (!unreadable_.empty()) {
        const std::size_t room = longestNote - std::min(longestNote, out.size() + rest.size());
        out += unreadableLine(unreadable_, room);
    }
    return out + rest;
}

std::optional<CopyNote> CopyNote::parse(std::string_view text)
{
    CopyNote note;
    const auto first = cut(text, '\n');
    if (!first)
        return std::nullopt;
    std::string_view head = *first;
    const auto format = cut(head, ' ');
    const auto size = format ? cut(head, ' ') : std::nullopt;
    const auto sizeValue = size ? number(*size) : std::nullopt;
    const auto time = parseTime<Time>(head);
    if (!format || *format != "1" || !sizeValue || !time)
        return std::nullopt;
    note.size_ = *sizeValue;
    note.time_ = *time;
    constexpr std::string_view unreadableMark = "unreadable ";
    if (text.starts_with(unreadableMark)) {
        text.remove_prefix(unreadableMark.size());
        const auto ranges = cut(text, '\n');
        if (!ranges)
            return std::nullopt;
        std::string_view rest = *ranges;
        while (!rest.empty()) {
            std::string_view range = rest;
            if (const std::size_t space = rest.find(' '); space != std::string_view::npos) {
                range = rest.substr(0, space);
                rest.remove_prefix(space + 1);
                if (rest.empty())
                    return std::nullopt;
            } else {
                rest = {};
            }
            const std::size_t plus = range.find('+');
            if (plus == std::string_view::npos)
                return std::nullopt;
            const long long offset = number(range.substr(0, plus)).value_or(-1);
            const long long length = number(range.substr(plus + 1)).value_or(0);
            // In order, none touching another, none past the file's end.
            const long long after = note.unreadable_.empty()
                ? 0
                : static_cast<long long>(note.unreadable_.back().offset + note.unreadable_.back().length) + 1;
            if (offset < after || length <= 0 || offset > note.size_ || length > note.size_ - offset)
                return std::nullopt;
            note.unreadable_.push_back({static_cast<std::uint64_t>(offset), static_cast<std::uint64_t>(length)});
        }
        if (note.unreadable_.empty())
            return std::nullopt;
    }
    constexpr std::string_view ratedAlone = "rated\n";
    constexpr std::string_view ratedWithSize = "rated ";
    if (text.starts_with(ratedAlone)) {
        text.remove_prefix(ratedAlone.size());
        note.ratedFrom_ = note.size_;
    } else if (text.starts_with(ratedWithSize)) {
        text.remove_prefix(ratedWithSize.size());
        const auto sizeText = cut(text, '\n');
        const auto from = sizeText ? number(*sizeText) : std::nullopt;
        if (!from)
            return std::nullopt;
        note.ratedFrom_ = *from;
    }
    while (!text.empty()) {
        const auto lineText = cut(text, '\n');
        if (!lineText)
            return std::nullopt;
        std::string_view rest = *lineText;
        const auto naming = cut(rest, ' ');
        if (!naming || (*naming != "own" && *naming != "tags"))
            return std::nullopt;
        const auto lineTime = cut(rest, ' ');
        // "=" stands for the file's own time, which is never written out on these lines.
        std::optional<Time> parsedTime;
        if (lineTime && *lineTime == "=")
            parsedTime = note.time_;
        else if (lineTime && (parsedTime = parseTime<Time>(*lineTime)) && *parsedTime == note.time_)
            return std::nullopt;
        const auto volume = parsedTime ? cut(rest, '/') : std::nullopt;
        auto volumeBytes = volume ? unescaped(*volume) : std::nullopt;
        auto pathBytes = volumeBytes ? unescaped(rest) : std::nullopt;
        if (!pathBytes || volumeBytes->empty() || pathBytes->empty())
            return std::nullopt;
        note.sources_.push_back({*parsedTime,
                                   {*naming == "tags" ? Naming::AfterTags : Naming::OwnNames,
                                    {std::move(*volumeBytes), std::move(*pathBytes)}}});
    }
    if (note.sources_.empty())
        return std::nullopt;
    return note;
}

std::optional<CopyNote> CopyNote::readOf(int folderFd, const std::string& name)
{
    char buffer[longestNote];
    const long length = attributeOf(folderFd, name, buffer, sizeof buffer);
    if (length <= 0)
        return std::nullopt;
    return parse(std::string_view(buffer, static_cast<std::size_t>(length)));
}

std::optional<CopyNote> CopyNote::readFrom(int fd)
{
    char buffer[longestNote];
    const long length = ::fgetxattr(fd, attributeName, buffer, sizeof buffer);
    if (length <= 0)
        return std::nullopt;
    return parse(std::string_view(buffer, static_cast<std::size_t>(length)));
}

bool CopyNote::writeTo(int fd) const
{
    const std::string value = text();
    return value.size() <= longestNote && ::fsetxattr(fd, attributeName, value.data(), value.size(), 0) == 0;
}

bool CopyNote::holds(const struct stat& copy, const Source& from, const struct stat& source, bool rated) const
{
    if (rated && !ratedFrom_)
        return false;
    if (!S_ISREG(copy.st_mode) || copy.st_size != size_ || timeOf(copy.st_mtim) != time_
        || source.st_size != ratedFrom_.value_or(size_))
        return false;
    const Time sourceTime = timeOf(source.st_mtim);
    return std::any_of(sources_.begin(), sources_.end(),
                       [&](const Line& line) { return line.time == sourceTime && line.entry.source == from; });
}

CopyNote CopyNote::with(const struct stat& copy, const Source& from, const struct stat& source, Naming naming) const
{
    CopyNote note = of(copy, from, source, naming);
    if (copy.st_size != size_ || timeOf(copy.st_mtim) != time_)
        return note;
    note.unreadable_ = unreadable_;
    note.ratedFrom_ = ratedFrom_;
    const Line line = note.sources_.front();
    note.sources_ = sources_;
    std::erase_if(note.sources_, [&](const Line& old) { return old.entry == line.entry; });
    note.sources_.push_back(line);
    if (note.sources_.size() > mostSources)
        note.sources_.erase(note.sources_.begin(),
                              note.sources_.end() - static_cast<std::ptrdiff_t>(mostSources));
    return note;
}

CopyNote CopyNote::withUnreadable(std::vector<RescueCopy::Range> ranges) const
{
    CopyNote note = *this;
    note.unreadable_ = std::move(ranges);
    return note;
}

CopyNote CopyNote::withRatedFrom(long long sourceSize) const
{
    CopyNote note = *this;
    note.ratedFrom_ = sourceSize;
    return note;
}

std::vector<CopyNote::Entry> CopyNote::entries() const
{
    std::vector<Entry> out;
    out.reserve(sources_.size());
    for (const Line& line : sources_)
        out.push_back(line.entry);
    return out;
}

} // namespace recovery
