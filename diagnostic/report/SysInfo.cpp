// SPDX-License-Identifier: GPL-3.0-or-later
#include "SysInfo.h"

namespace diagnostic {
namespace {

// A SysInfo value is a short line: one longer than this is junk, not a fact.
constexpr std::size_t longestValue = 256;

// Returns a view into the same characters, so nothing is copied. The carriage return is stripped
// only at the back, which is what makes CRLF lines work; text of nothing but blanks comes back
// empty.
std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

} // namespace

SysInfo SysInfo::parse(std::string_view text)
{
    SysInfo info;
    const struct {
        std::string_view key;
        std::optional<std::string> SysInfo::*field;
    } keys[] = {{"ModelNumStr", &SysInfo::modelNumber},
                {"pszSerialNumber", &SysInfo::serialNumber},
                {"visibleBuildID", &SysInfo::visibleBuildID},
                {"buildID", &SysInfo::buildID},
                {"FirewireGuid", &SysInfo::firewireGuid}};
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        // A last line without LF gives npos: the whole rest is dropped, so that the loop ends.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        const std::string_view key = trimmed(line.substr(0, colon));
        // The split is at the first colon, so a value may hold more: "buildID: a:b" gives "a:b".
        const std::string_view value = trimmed(line.substr(colon + 1));
        if (value.empty() || value.size() > longestValue)
            continue;
        // A field already set is left alone. A line skipped above for an empty or overlong value
        // set nothing, so a later line can still fill its field.
        for (const auto& known : keys)
            if (key == known.key && !(info.*known.field))
                info.*known.field = std::string(value);
    }
    return info;
}

} // namespace diagnostic
