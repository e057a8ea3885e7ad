// SPDX-License-Identifier: GPL-3.0-or-later
#include "PathString.h"

#include <cstdlib>

namespace platform {

std::string stringByAppendingPathComponent(std::string_view path, std::string_view component)
{
    // A component that starts with a slash is still appended, not taken as a new root: "/a" and
    // "/b" give "/a/b".
    while (!component.empty() && component.front() == '/')
        component.remove_prefix(1);
    std::string joined(path);
    // Stops at one character so that the root "/" survives; it then needs no further slash, and
    // "/" with "b" gives "/b". An empty path gives just "b".
    while (joined.size() > 1 && joined.back() == '/')
        joined.pop_back();
    if (!joined.empty() && joined.back() != '/')
        joined += '/';
    joined += component;
    return joined;
}

std::vector<std::string> pathComponents(std::string_view path)
{
    std::vector<std::string> components;
    if (!path.empty() && path.front() == '/')
        components.emplace_back("/");
    // Empty parts come from leading, doubled and trailing slashes: "/a//b/" gives "/", "a" and
    // "b".
    for (std::string& part : componentsSeparatedByString(path, "/"))
        if (!part.empty())
            components.push_back(std::move(part));
    return components;
}

std::vector<std::string> componentsSeparatedByString(std::string_view text, std::string_view separator)
{
    std::vector<std::string> parts;
    // An empty separator would be found at 0 forever without shortening the text.
    if (separator.empty())
        return {std::string(text)};
    for (;;) {
        const std::size_t at = text.find(separator);
        // With no separator left, `at` is npos and substr takes the whole rest. "a,b," split at
        // "," therefore ends in an empty part, and empty text gives one empty part.
        parts.emplace_back(text.substr(0, at));
        if (at == std::string_view::npos)
            return parts;
        text.remove_prefix(at + separator.size());
    }
}

std::string lastPathComponent(std::string_view path)
{
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    const std::size_t slash = path.rfind('/');
    // The root is its own last component; cutting after its slash would leave nothing.
    if (slash == std::string_view::npos || path == "/")
        return std::string(path);
    return std::string(path.substr(slash + 1));
}

std::string stringByDeletingLastPathComponent(std::string_view path)
{
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return ".";
    // A slash at 0 is the root itself and is kept: "/usr" gives "/", while "/usr/lib/" gives
    // "/usr".
    return slash == 0 ? "/" : std::string(path.substr(0, slash));
}

std::optional<std::string_view> pathWithinFolder(std::string_view path, std::string_view folder)
{
    // The root becomes empty here, so every absolute path lies within it.
    while (!folder.empty() && folder.back() == '/')
        folder.remove_suffix(1);
    if (path.empty() || !path.starts_with(folder))
        return std::nullopt;
    const std::string_view rest = path.substr(folder.size());
    // The match must end at a component's border: "/ab" is not within "/a". The folder itself
    // gives an empty rest, which differs from none. The result views the characters of `path`, so
    // these must outlive it.
    if (!rest.empty() && rest.front() != '/')
        return std::nullopt;
    return rest;
}

std::string stringByExpandingTildeInPath(std::string_view path)
{
    // Only "~" alone or before a slash is expanded; "~name" comes back unchanged.
    if (path.empty() || path.front() != '~' || (path.size() > 1 && path[1] != '/'))
        return std::string(path);
    const char* home = std::getenv("HOME");
    std::string expanded = home != nullptr ? home : "";
    // The rest of the path brings its own slash, so "/home/u/" is cut to "/home/u" first.
    while (expanded.size() > 1 && expanded.back() == '/')
        expanded.pop_back();
    expanded += path.substr(1);
    return expanded;
}

std::string stringWithFormat(std::string_view format, const std::vector<std::string_view>& arguments)
{
    std::string text;
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == '@') {
            // A placeholder without an argument vanishes, and surplus arguments are ignored: "%@
            // of %@" with only "3" gives "3 of ". Inserted text is not searched for placeholders,
            // and any other "%" is copied as it is.
            if (next < arguments.size())
                text += arguments[next++];
            ++i;
        } else {
            text += format[i];
        }
    }
    return text;
}

} // namespace platform
